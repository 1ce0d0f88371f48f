#pragma once
// The mixing routines, one per output layout, sample width and direction,
// and the two tables the mixer picks them from (without and with
// smoothing).

#include "audio/mix_voice.h"

#include <cstdint>

namespace sx {

// The routine groups, by what the voice's volume and pan ask of the output.
enum class MixLayout : std::uint8_t {
    Silent = 0,       // volume 0: only the position advances
    Mono = 1,         // mono output
    Both = 2,         // stereo output, both channels at pan-dependent volumes
    LeftOnly = 3,     // pan -16
    RightOnly = 4,    // pan +16
    Centre = 5,       // pan 0: the same value to both channels
    StereoSample = 6, // a stereo sample on stereo output
};

enum class MixWidth : std::uint8_t { Bits8 = 0, Coarse16 = 1, Precise16 = 2 };

// The routine of a group, width and direction. With smoothing, forward and
// backward are one routine and the coarse 16-bit entries are the precise
// (gain-multiplying) ones.
MixRoutine mixRoutine(MixLayout layout, MixWidth width, bool backwards, bool smoothing);

// Rounds to the nearest integer, ties to even (the processor's default
// rounding), as the precise and smoothing paths do.
std::int32_t roundToNearest(double value);

} // namespace sx
