#pragma once
// The mixing routines, one per output layout, sample width and direction,
// and the two tables the mixer picks them from (without and with
// smoothing). The routines come in one copy per instruction set
// (simd_path.h); all give the same results bit for bit.

#include "audio/mix_voice.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How voices read between sample frames.
enum class Interpolation : std::uint8_t {
    Classic = 0, // the table's routines: plain, or with smoothing
    Sinc = 1,    // the 8-point windowed sinc (sinc_table.h)
};

// The routine of a group, width and direction, for the instruction set in
// force. With smoothing, forward and backward are one routine and the
// coarse 16-bit entries are the precise (gain-multiplying) ones.
MixRoutine mixRoutine(MixLayout layout, MixWidth width, bool backwards, bool smoothing);
// The windowed-sinc routine of a group and width (one for both directions;
// volumes are always the gains). Silent voices take the plain silent
// routine of their direction.
MixRoutine sincRoutine(MixLayout layout, bool sixteenBit, bool backwards);

// Rounds to the nearest integer, ties to even (the processor's default
// rounding), as the precise and smoothing paths do.
inline std::int32_t roundToNearest(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return static_cast<std::int32_t>(std::nearbyint(value));
#endif
}

} // namespace sx
