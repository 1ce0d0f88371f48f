#pragma once
// The rate the player plays a line note at: transposed (by the song and the
// instrument), wrapped into 1..127 and folded by whole octaves into the
// pitch table's 72 notes; the fixed-rate codes keep their rates.

#include <cstdint>

namespace sx {

class Instrument;

// 0 for codes that have no rate (0, note-off).
[[nodiscard]] std::uint32_t playbackRateForNote(int note, int transpose,
                                                const Instrument& instrument);

} // namespace sx
