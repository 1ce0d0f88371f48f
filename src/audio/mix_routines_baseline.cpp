// The engine's inner loops for the x86-64 baseline (SSE2).

#include "audio/audio_kernels.h"
#include "audio/mix_voice.h"
#include "audio/sinc_table.h"
#include "audio/volume_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

namespace sx {
namespace kernels_baseline {

#include "audio/simd_ops_sse2.inc"

#include "audio/effect_kernels.inc"
#include "audio/mix_kernels.inc"
#include "audio/sinc_kernels.inc"

} // namespace kernels_baseline

// The SSE2 kernel set, which audioKernels returns for every path other than Avx2.
const AudioKernels& baselineKernels() {
    using namespace kernels_baseline;
    // Built at compile time and returned by reference on every call. Its members are this
    // namespace's routine tables and effect runs, in the order AudioKernels declares them.
    static constexpr AudioKernels kernels = {kPlainRoutines, kSmoothRoutines, kSincRoutines,
                                             filterRun,      echoRun,         separateRun,
                                             accumulateRun,  voiceFilterRun};
    return kernels;
}

} // namespace sx
