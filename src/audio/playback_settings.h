#pragma once
// The "Playback:" options the device output reads, as plain values. The
// options table fills this in; tests and tools set it directly.

#include <cstdint>
#include <optional>

namespace sx {

// The output rate a "Playback: Frequency" choice stands for (0 11025,
// 1 22050, 2 44100, 3 48000, 4 96000 Hz; the last two were added after the
// first three, so older options files keep their meaning); nothing for a
// choice that names no rate.
[[nodiscard]] constexpr std::optional<std::uint32_t> outputRateOfChoice(std::uint32_t choice) {
    switch (choice) {
    case 0:
        return 11025;
    case 1:
        return 22050;
    case 2:
        return 44100;
    case 3:
        return 48000;
    case 4:
        return 96000;
    default:
        return std::nullopt;
    }
}

// The "Playback: Frequency" choice of an output rate (the inverse of
// outputRateOfChoice); nothing for a rate that has no choice.
[[nodiscard]] constexpr std::optional<std::uint32_t> choiceOfOutputRate(std::uint32_t rate) {
    for (std::uint32_t choice = 0; choice < 5; ++choice)
        if (outputRateOfChoice(choice) == rate) return choice;
    return std::nullopt;
}

struct PlaybackSettings {
    std::uint32_t device = 0;               // "Playback: Output Device" (list index)
    std::uint32_t resolution = 1;           // "Playback: Resolution": 0 8-bit, 1 16-bit
    std::uint32_t clippingMode = 1;         // "Playback: Clipping Mode": 0 none, 1 normal, 2 soft
    std::uint32_t fillSizeSolid = 2048;     // "Playback: Fill Size Solid" (frames)
    std::uint32_t fillSizeResponsive = 768; // "Playback: Fill Size Responsive" (frames)
    bool switchWhenInactive = true;         // "Playback: Switch to Solid Mode when Inactive"
    bool responsive = true;                 // "Playback: Responsive" (menu: Responsive/Solid)
    std::uint32_t updateInterval = 2;       // "Playback: Update Interval" (ms)
    std::uint32_t initialFillSize = 3;      // "Playback: Initial Fill Size" (regions)
    bool mixToPrimary = false;              // "Playback: Mix to Primary Buffer"
    std::uint32_t priority = 1;             // "Playback: Priority": 0 normal, 1 high, 2 realtime
    std::uint32_t bufferSize = 32768;       // "Playback: Buffer Size" (frames; given to start)
};

} // namespace sx
