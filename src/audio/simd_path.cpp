/*
 * Chooses which instruction-set path the mixing loops run, and lets tests override it. The path in
 * force sits in one relaxed atomic that stays unset until simdPath first reads it and stores the
 * detected path. useSimdPath overwrites it only with a path simdPathAvailable accepts. Detection
 * runs once per process: AVX2 when the processor has it, unless SONORIX_SIMD names the baseline.
 */
#include "audio/simd_path.h"

#include <array>
#include <atomic>
#include <cstdlib>

namespace sx {

namespace {

bool processorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

SimdPath detectedPath() {
    static const SimdPath detected = [] {
        const char* forced = std::getenv("SONORIX_SIMD");
        // Any other value of SONORIX_SIMD, "avx2" included, leaves the choice to the processor.
        if (forced != nullptr && std::string_view(forced) == simdPathName(SimdPath::Baseline))
            return SimdPath::Baseline;
        return processorHasAvx2() ? SimdPath::Avx2 : SimdPath::Baseline;
    }();
    return detected;
}

constexpr int kNotChosen = -1;
std::atomic<int> chosen{kNotChosen};

} // namespace

SimdPath simdPath() {
    const int path = chosen.load(std::memory_order_relaxed);
    // Two threads that both find it unset store the same detected value.
    if (path != kNotChosen) return static_cast<SimdPath>(path);
    const SimdPath detected = detectedPath();
    chosen.store(static_cast<int>(detected), std::memory_order_relaxed);
    return detected;
}

bool simdPathAvailable(SimdPath path) {
    static const bool avx2 = processorHasAvx2();
    return path == SimdPath::Baseline || (path == SimdPath::Avx2 && avx2);
}

std::span<const SimdPath> availableSimdPaths() {
    static const std::array<SimdPath, 2> all = {SimdPath::Baseline, SimdPath::Avx2};
    // The span covers one or two entries of the static array, so it stays valid.
    return std::span(all.data(), simdPathAvailable(SimdPath::Avx2) ? 2 : 1);
}

std::string_view simdPathName(SimdPath path) {
    return path == SimdPath::Avx2 ? "avx2" : "baseline";
}

bool useSimdPath(SimdPath path) {
    if (!simdPathAvailable(path)) return false;
    chosen.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

} // namespace sx
