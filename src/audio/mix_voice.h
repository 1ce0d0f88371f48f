#pragma once
// One mixer voice and the routine that mixes it. A voice reads 8-bit or
// 16-bit, mono or stereo sample data at a 16.16 fixed-point step and adds
// its output into its effect group's buffer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace sx {

struct MixVoice;
class VolumeTable;

// Adds `frames` output frames of the voice into `out` (1 value per frame for
// mono output, 2 interleaved for stereo) and leaves position and
// positionFrac stepped past them. Never reads outside the voice's data.
using MixRoutine = void (*)(MixVoice& voice, std::uint32_t frames, std::int32_t* out);

// The volume tables of an 8-bit voice merged into one 32-bit word per
// sample byte for its layout: left in the low and right in the high 16 bits
// when both channels have their own volume, else the one value. The
// routines rebuild it when the tables, their contents or the layout change.
struct VolumeLookup {
    std::uint8_t layout = 0xFF; // MixLayout; none yet
    const VolumeTable* first = nullptr;
    const VolumeTable* second = nullptr;
    std::uint32_t firstVersion = 0;
    std::uint32_t secondVersion = 0;
    alignas(16) std::array<std::uint32_t, 256> words{};
};

namespace voiceflag {
inline constexpr std::uint8_t PingPong = 0x01;
inline constexpr std::uint8_t StereoSample = 0x04;
inline constexpr std::uint8_t Backwards = 0x08;
inline constexpr std::uint8_t SixteenBit = 0x10;
inline constexpr std::uint8_t WaveformArmed = 0x20;
inline constexpr std::uint8_t Looping = 0x40;
inline constexpr std::uint8_t Stopped = 0x80;
} // namespace voiceflag

struct MixVoice {
    const std::byte* data = nullptr;      // left (or only) channel
    const std::byte* dataRight = nullptr; // right channel of a stereo sample
    std::int32_t position = 0;            // integer frames from data
    std::uint32_t stepInt = 0;
    std::uint16_t positionFrac = 0; // 1/65536 frame
    std::uint16_t stepFrac = 0;
    std::uint8_t flags = 0;
    std::uint8_t shiftLeft = 0; // coarse 16-bit volume
    std::uint8_t shiftRight = 0;
    MixRoutine routine = nullptr;
    // Forwards: the frame at which the pass ends (exclusive). Backwards: one
    // below the first frame of the pass.
    std::int32_t bound = 0;
    std::uint32_t loopLength = 0; // 0: not looping
    const std::int8_t* pendingWaveform = nullptr;
    std::uint32_t pendingWaveformLength = 0; // bytes
    const VolumeTable* tableLeft = nullptr;  // 8-bit samples
    const VolumeTable* tableRight = nullptr;
    MixRoutine otherRoutine = nullptr; // the opposite direction's routine
    float gainLeft = 0.0f;             // precise 16-bit volume and smoothing
    float gainRight = 0.0f;
    std::array<std::int16_t, 3> historyLeft{}; // smoothing s0, s1, s2, scaled
    std::array<std::int16_t, 3> historyRight{};
    std::int32_t* groupCursor = nullptr; // next frame in the group buffer
    // The track the voice plays for: its effect group, its meter and its
    // switch. Foreground voice t plays for track t; a background voice keeps
    // the track of the note it was moved from.
    std::uint8_t track = 0;

    // Frames readable from data (and dataRight): every read is kept inside
    // 0..length-1 whatever the loop settings say.
    std::uint32_t length = 0;
    // The last volume and pan given, so that a change of width or direction
    // picks the matching routine at once.
    std::uint8_t volume = 0;
    std::int8_t pan = 0;
    // The voice has come round its loop at least once since it started: what
    // lies before the loop (or, backwards, after it) is no longer what it
    // played last. The windowed-sinc routines read their taps by it.
    bool wrapped = false;
    VolumeLookup lookup;

    [[nodiscard]] bool stopped() const { return (flags & voiceflag::Stopped) != 0; }
    [[nodiscard]] bool backwards() const { return (flags & voiceflag::Backwards) != 0; }
    [[nodiscard]] bool sixteenBit() const { return (flags & voiceflag::SixteenBit) != 0; }
    [[nodiscard]] bool stereoSample() const { return (flags & voiceflag::StereoSample) != 0; }
};

} // namespace sx
