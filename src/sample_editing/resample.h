#pragma once
// Resampling a sample at a fixed ratio (averaging when it gets shorter,
// interpolating when it gets longer), and the two commands built on it:
// Change Pitch and Create Chord.

#include "sample_editing/progress.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sx {

class SampleData;

enum class ResampleMode { Write, Add };

// Reads `source` at b / a source frames per destination frame into
// `destination`, dividing every result by `divisor`. Both channels when both
// samples are stereo, otherwise channel 0 only. False when aborted through
// `progress` (the destination is then partly written).
bool resample(const SampleData& source, SampleData& destination, std::uint32_t a, std::uint32_t b,
              std::uint32_t divisor, ResampleMode mode, const Progress& progress = {});

// The sample written again from pitch a to pitch b (rates in Hz): its
// length becomes length × a / b. Null when nothing happens (no sample, a
// rate of 0, or aborted). Throws SX_Error_Nomem when the new length is too
// large.
[[nodiscard]] std::uint64_t changePitchFrames(std::uint32_t length, std::uint32_t a,
                                              std::uint32_t b);
[[nodiscard]] std::unique_ptr<SampleData> changePitch(const SampleData& data, std::uint32_t a,
                                                      std::uint32_t b,
                                                      const Progress& progress = {});

// A chord: the root note and up to three further notes (1..72, 0 for none),
// each played at its pitch-table rate at finetune 0.
struct ChordRequest {
    int root = 0;
    std::array<int, 3> notes{};
    bool eraseTrailingNotes = false; // cut at the end of the highest note
    bool fullVolume = false;         // no division by the number of notes
};
inline constexpr int kLastChordNote = 72;

// The sample mixed with copies of itself at the further notes' pitches
// relative to the root. Null when nothing happens (no sample, no root, or
// no further note, or aborted). Throws SX_Error_Nomem when the chord would
// be too long.
[[nodiscard]] std::unique_ptr<SampleData>
createChord(const SampleData& data, const ChordRequest& request, const Progress& progress = {});
// The frames a chord of a sample of `length` frames takes (0 when there is
// no chord).
[[nodiscard]] std::uint64_t chordFrames(std::uint32_t length, const ChordRequest& request);

} // namespace sx
