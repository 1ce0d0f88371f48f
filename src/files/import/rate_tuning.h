#pragma once
// Trackers give a sample's pitch as the rate in Hz at which it plays a
// reference note; our instruments give it as transpose and finetune against
// the pitch table. This finds the pair that comes closest.

#include <cstdint>

namespace sx {

struct RateTuning {
    int transpose = 0; // semitones, for the instrument's transpose
    int finetune = 0;  // −8..7
};

// The note n of the pitch table (all 127 notes) nearest to the rate, then
// the finetune whose rate for that note is closest; transpose = n + 1 − 37,
// so that note 37 ("C-4") plays the sample at about the given rate.
[[nodiscard]] RateTuning tuningForRate(std::uint32_t hz);

} // namespace sx
