#pragma once
// Making a sample longer without changing its pitch: whole periods are
// repeated with a cross-fade at each repeat. The period length is the
// "block size"; estimatePeriod finds a good one by autocorrelation.

#include "sample_editing/progress.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace sx {

class SampleData;

struct TimeStretchRequest {
    int stretchByPercent = 110;   // "Stretch by", 100..200: the new length in per cent
    std::uint32_t blockSize = 32; // the period repeated, in frames (2..2048)
};

// The frames a stretch of `length` frames gives.
[[nodiscard]] std::uint64_t timeStretchFrames(std::uint32_t length,
                                              const TimeStretchRequest& request);

// The stretched sample (whole sample, every channel), or null when nothing
// is added (an empty sample, or less than one frame to add) or when aborted.
// Throws SX_Error_Nomem when the result would be too large.
[[nodiscard]] std::unique_ptr<SampleData> timeStretch(const SampleData& data,
                                                      const TimeStretchRequest& request,
                                                      const Progress& progress = {});

// The lag 4..n/16 with the largest mean autocorrelation on channel 0 (a
// later lag wins a tie), 0 when there is none. Progress carries the best lag
// so far; nullopt when aborted.
[[nodiscard]] std::optional<std::uint32_t> estimatePeriod(const SampleData& data,
                                                          const Progress& progress = {});

// The estimate becomes the block size only inside the block size's range.
[[nodiscard]] inline bool usableBlockSize(std::uint32_t period) {
    return period >= 2 && period <= 2048;
}

} // namespace sx
