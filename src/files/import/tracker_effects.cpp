#include "files/import/tracker_effects.h"

#include "files/import/import_support.h"

#include <array>

namespace sx {

namespace {

constexpr std::array<std::uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

constexpr int kFirstPeriodNote = 25; // 856 is "C-3"

} // namespace

std::optional<CommandCell> convertExtendedEffect(std::uint8_t argument) {
    const std::uint8_t y = argument & 15;
    switch (argument >> 4) {
    case 0x1:
        return makeCommand(0x11, y);
    case 0x2:
        return makeCommand(0x12, y);
    case 0x5:
        return makeCommand(0x15, signedNibble(y));
    case 0x6:
        return makeCommand(0x16, y);
    case 0x9:
        if (y == 0) return std::nullopt;
        return makeCommand(0x1F, y);
    case 0xA:
        return makeCommand(0x1A, y);
    case 0xB:
        return makeCommand(0x1B, y);
    case 0xC:
        return makeCommand(0x18, y);
    case 0xD:
        if (y == 0) return std::nullopt;
        return makeCommand(0x1F, static_cast<std::uint8_t>(y * 16));
    case 0xE:
        return makeCommand(0x1E, y);
    default: // 0, 3, 4, 7, 8, F
        return std::nullopt;
    }
}

std::optional<CommandCell> convertModEffect(std::uint8_t effect, std::uint8_t argument) {
    switch (effect & 15) {
    case 0x0:
        if (argument == 0) return std::nullopt;
        return makeCommand(0x00, 0, argument);
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8:
    case 0xB:
        return makeCommand(effect, argument);
    case 0x4:
        return makeCommand(0x14, argument);
    case 0x9:
        return makeCommand(0x19, 0, argument);
    case 0xA:
        return makeCommand(0x0D, argument);
    case 0xC:
        return makeCommand(0x0C, trackerVolumeLevel(argument));
    case 0xD:
        if (argument == 0) return makeCommand(0x0F, 0);
        return makeCommand(0x1D, static_cast<std::uint8_t>(10 * (argument >> 4) + (argument & 15)));
    case 0xE:
        return convertExtendedEffect(argument);
    default: // F
        return makeCommand(argument <= 32 ? 0x09 : 0x0F, argument);
    }
}

std::uint8_t noteFromPeriod(unsigned period) {
    if (period < kPeriods.back()) return 0;
    for (std::size_t i = 0; i < kPeriods.size(); ++i)
        if (kPeriods[i] <= period) return static_cast<std::uint8_t>(i + kFirstPeriodNote);
    return 0;
}

} // namespace sx
