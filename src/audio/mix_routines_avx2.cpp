// The engine's inner loops for processors with AVX2. Only the code between
// the target pragmas is compiled for AVX2 (the standard library's templates
// instantiated here keep the baseline target), and it lives in its own
// namespace, so nothing of it can stand in for baseline code at link time.

#include "audio/audio_kernels.h"
#include "audio/mix_voice.h"
#include "audio/sinc_table.h"
#include "audio/volume_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace sx {
namespace kernels_avx2 {

#include "audio/simd_ops_avx2.inc"

#include "audio/effect_kernels.inc"
#include "audio/mix_kernels.inc"
#include "audio/sinc_kernels.inc"

} // namespace kernels_avx2
} // namespace sx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace sx {

const AudioKernels& avx2Kernels() {
    using namespace kernels_avx2;
    static constexpr AudioKernels kernels = {kPlainRoutines, kSmoothRoutines, kSincRoutines,
                                             filterRun,      echoRun,         separateRun,
                                             accumulateRun,  voiceFilterRun};
    return kernels;
}

} // namespace sx
