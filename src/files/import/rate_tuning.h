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

// The note of the pitch table nearest to the rate (as the default pitch of
// an instrument is found), then the finetune whose rate for that note is
// closest; transpose = that note + 1 − 37, so that note 37 ("C-4") plays
// the sample at about the given rate.
[[nodiscard]] RateTuning tuningForRate(std::uint32_t hz);

// The pitch table: note 0..71 at finetune −8..7 in Hz.
[[nodiscard]] std::uint16_t pitchTableRate(int note, int finetune);

} // namespace sx
