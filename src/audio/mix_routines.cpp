/*
 * Picks mixing routines from the kernel set of the chosen instruction set. In a table, each width
 * has two columns, forward then backward.
 */
#include "audio/mix_routines.h"

#include "audio/audio_kernels.h"

namespace sx {

const AudioKernels& audioKernels(SimdPath path) {
    return path == SimdPath::Avx2 ? avx2Kernels() : baselineKernels();
}

MixRoutine mixRoutine(MixLayout layout, MixWidth width, bool backwards, bool smoothing) {
    const AudioKernels& kernels = audioKernels();
    const MixRoutineTable& table = smoothing ? kernels.smooth : kernels.plain;
    // Coarse16 backwards gives column 1*2+1 = 3; Precise16 forwards gives column 4.
    const std::size_t column = static_cast<std::size_t>(width) * 2 + (backwards ? 1 : 0);
    return table[static_cast<std::size_t>(layout)][column];
}

MixRoutine sincRoutine(MixLayout layout, bool sixteenBit, bool backwards) {
    if (layout == MixLayout::Silent)
        return mixRoutine(MixLayout::Silent, MixWidth::Bits8, backwards, false);
    return audioKernels().sinc[static_cast<std::size_t>(layout)][sixteenBit ? 1 : 0];
}

} // namespace sx
