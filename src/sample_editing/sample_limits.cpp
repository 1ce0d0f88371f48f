/*
 * Sizes samples before they are allocated and refuses any shape beyond kMaxSampleFrames or
 * kMaxSampleBytes by throwing SX_Error_Nomem. makeSample and makeSampleLike run checkSampleSize
 * first, so callers can pass 64-bit lengths freely.
 */
#include "sample_editing/sample_limits.h"

#include "app/errors.h"

#include <algorithm>
#include <limits>

namespace sx {

std::uint64_t sampleBytes(std::uint64_t frames, bool stereo, bool sixteenBit) {
    const std::uint64_t perFrame = (stereo ? 2u : 1u) * (sixteenBit ? 2u : 1u);
    // Saturates instead of wrapping, so an overflowing size still fails the byte limit.
    if (frames > std::numeric_limits<std::uint64_t>::max() / perFrame)
        return std::numeric_limits<std::uint64_t>::max();
    return frames * perFrame;
}

void checkSampleSize(std::uint64_t frames, bool stereo, bool sixteenBit) {
    const std::uint64_t bytes = sampleBytes(frames, stereo, sixteenBit);
    if (frames > kMaxSampleFrames || bytes > kMaxSampleBytes)
        throw SX_Error_Nomem(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max())));
}

std::unique_ptr<SampleData> makeSample(std::uint64_t frames, bool stereo, bool sixteenBit) {
    checkSampleSize(frames, stereo, sixteenBit);
    // The narrowing fits because checkSampleSize has refused anything over 0x7FFFFFFF frames.
    return std::make_unique<SampleData>(static_cast<std::uint32_t>(frames), stereo, sixteenBit);
}

std::unique_ptr<SampleData> makeSampleLike(const SampleData& like, std::uint64_t frames) {
    return makeSample(frames, like.stereo(), like.sixteenBit());
}

} // namespace sx
