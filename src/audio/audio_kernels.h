#pragma once
// The engine's inner loops, one set per instruction set (simd_path.h): the
// mixing routines and the effect groups' filter, echo, separation and sum.
// Every set gives the same results bit for bit. Internal to sx_audio.

#include "audio/mix_routines.h"
#include "audio/simd_path.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sx {

// Rows by MixLayout, columns: 8-bit forwards, backwards, 16-bit coarse
// forwards, backwards, 16-bit precise forwards, backwards.
using MixRoutineTable = std::array<std::array<MixRoutine, 6>, 7>;
// The windowed-sinc routines: rows by MixLayout (none for Silent), columns
// 8-bit and 16-bit; each plays either direction.
using SincRoutineRow = std::array<MixRoutine, 2>;
using SincRoutineTable = std::array<SincRoutineRow, 7>;

// The resonant filter: coefficients (na1 = -a1, na2 = -a2) and, per channel,
// the previous inputs and outputs.
struct BiquadFilter {
    double b0 = 0, b1 = 0, b2 = 0, na1 = 0, na2 = 0;
    std::int32_t x1[2] = {0, 0};
    std::int32_t x2[2] = {0, 0};
    double y1[2] = {0, 0};
    double y2[2] = {0, 0};
};

struct AudioKernels {
    MixRoutineTable plain;
    MixRoutineTable smooth; // with smoothing
    SincRoutineTable sinc;  // the high-quality mode
    // Filters `frames` frames of `values` (interleaved when stereo) in place.
    // The history never holds a subnormal number: those are taken as zero.
    void (*filter)(BiquadFilter& filter, std::int32_t* values, std::uint32_t frames, bool stereo);
    // For each of `count` values: value += line >> depth (the line's left and
    // right exchanged when `cross`), then line = value.
    void (*echo)(std::int32_t* values, std::int32_t* line, std::size_t count, int depth,
                 bool cross);
    // Stereo separation of strength -4..4 (not 0) over `frames` frames.
    void (*separate)(std::int32_t* values, std::uint32_t frames, int strength);
    // out += in, value by value.
    void (*accumulate)(std::int32_t* out, const std::int32_t* in, std::size_t count);
    // Voices' own filters: as `filter`, the sum in the order that is
    // quickest (voice_filters.h), two voices at a time (`second` may be
    // null).
    void (*voiceFilter)(BiquadFilter& filter, std::int32_t* values, BiquadFilter* second,
                        std::int32_t* secondValues, std::uint32_t frames, bool stereo);
};

const AudioKernels& audioKernels(SimdPath path);
inline const AudioKernels& audioKernels() {
    return audioKernels(simdPath());
}

// The sets themselves (mix_routines_baseline.cpp, mix_routines_avx2.cpp).
const AudioKernels& baselineKernels();
const AudioKernels& avx2Kernels();

// Rounds to the nearest integer, saturating to the 32-bit range (NaN gives 0).
inline std::int32_t saturateToInt(double value) {
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return roundToNearest(value);
}

} // namespace sx
