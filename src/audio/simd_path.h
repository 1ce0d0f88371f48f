#pragma once
// Which instruction set the engine's inner loops use. Every path gives the
// same results bit for bit; the choice only changes speed. The path is
// chosen once, on first use, from what the processor offers: AVX2 when it
// has it, else the x86-64 baseline (SSE2). Setting the environment variable
// SONORIX_SIMD to "baseline" forces the baseline, for comparisons.

#include <cstdint>
#include <span>
#include <string_view>

namespace sx {

enum class SimdPath : std::uint8_t { Baseline = 0, Avx2 = 1 };

// The path in force.
[[nodiscard]] SimdPath simdPath();
// Whether this processor can run the path.
[[nodiscard]] bool simdPathAvailable(SimdPath path);
// Every path this processor can run, baseline first.
[[nodiscard]] std::span<const SimdPath> availableSimdPaths();
// "baseline" or "avx2".
[[nodiscard]] std::string_view simdPathName(SimdPath path);
// Tests and benchmarks: runs later mixing on `path`. Voices pick their
// routines when started or changed, so switch before starting the mixer.
// Returns false, and changes nothing, when the processor lacks the path.
bool useSimdPath(SimdPath path);

} // namespace sx
