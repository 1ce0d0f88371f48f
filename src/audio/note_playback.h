#pragma once
// The rate the player plays a line note at: transposed (by the song and the
// instrument) and wrapped by whole octaves into 1..127, each of which the
// pitch table holds; the fixed-rate codes keep their rates.

#include <cstdint>

namespace sx {

class Instrument;

// 0 for codes that have no rate (0, note-off).
[[nodiscard]] std::uint32_t playbackRateForNote(int note, int transpose,
                                                const Instrument& instrument);

} // namespace sx
