#pragma once
// How large a sample the editors build. Lengths are worked out in 64 bits
// (a rate ratio times a length overflows 32 bits easily); anything beyond
// these limits is refused as out of memory before a byte is allocated.

#include "model/sample_data.h"

#include <cstdint>
#include <memory>

namespace sx {

// Frame positions are signed 32-bit numbers in the mixer.
inline constexpr std::uint64_t kMaxSampleFrames = 0x7FFFFFFF;
// Sample memory is kept resident; no single sample may take more than this.
inline constexpr std::uint64_t kMaxSampleBytes = 2ull * 1024 * 1024 * 1024;

// The bytes a sample of that shape takes.
[[nodiscard]] std::uint64_t sampleBytes(std::uint64_t frames, bool stereo, bool sixteenBit);

// Throws SX_Error_Nomem when a sample of that shape is beyond the limits.
void checkSampleSize(std::uint64_t frames, bool stereo, bool sixteenBit);

// A zero-filled sample of that shape, checked first; throws SX_Error_Nomem.
[[nodiscard]] std::unique_ptr<SampleData> makeSample(std::uint64_t frames, bool stereo,
                                                     bool sixteenBit);

// An empty sample of the same width and channels as `like`, `frames` long.
[[nodiscard]] std::unique_ptr<SampleData> makeSampleLike(const SampleData& like,
                                                         std::uint64_t frames);

} // namespace sx
