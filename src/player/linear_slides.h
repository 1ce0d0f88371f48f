#pragma once
// Pitch slides of songs with linear slides (the song flag the importers set
// for XM and IT songs that slide by semitones): the slide commands 01, 02,
// 11, 12 and the portamento of 03 and 05 move the pitch by a fixed share of
// a semitone per unit of their 16-bit amount, whatever the pitch, instead
// of moving the Amiga period (which slides high notes by far more
// semitones than low ones).
//
// One unit of the amount is 1/4096 semitone, so the first data byte counts
// sixteenths of a semitone (the trackers' "four 1/64 semitone steps" of a
// slide's parameter) and the second byte's 64 units one 1/64 semitone step
// (their extra fine slides).

#include <cstdint>

namespace sx {

struct TrackState;

namespace command {

inline constexpr std::int64_t kLinearUnitsPerSemitone = 4096;

// The frequency moved `units` up (positive) or down. A frequency of 0 stays;
// the result is at least 1 Hz away from where it was (so that a slide never
// stalls on rounding) and stays within 1 Hz .. the mixer's highest rate.
[[nodiscard]] std::int32_t slideLinear(std::int32_t frequency, std::int64_t units);

// One portamento step of the track towards its target, by its speed in
// units; the target is cleared when reached.
void linearPortamentoStep(TrackState& state);

} // namespace command
} // namespace sx
