#pragma once
// Playback rates of the notes 1..127 (note indices 0..126, from 1046 Hz at
// index 0 up by equal-tempered semitones) at the 16 finetunes -8..+7.
//
// The first 72 notes are the classic six-octave table that note entry, the
// default pitch of the module format and `nearestNote` work with; the notes
// above it continue the same series, so a note plays at its own pitch
// however high it goes (the top, note 127 at finetune +7, near 1.6 MHz).
// Rates are whole Hz, truncated.

#include <array>
#include <cstdint>

namespace sx {

class PitchTable {
public:
    static constexpr int kNotes = 127;       // note indices 0..126 (notes 1..127)
    static constexpr int kClassicNotes = 72; // the six octaves of note entry and files
    static constexpr int kFinetunes = 16;

    // The table in force (built once).
    static const PitchTable& instance();

    // Note index 0..126, finetune -8..+7 (both clamped).
    [[nodiscard]] std::uint32_t rate(int note, int finetune) const;

private:
    PitchTable();
    std::array<std::array<std::uint32_t, kNotes>, kFinetunes> rows_{};
};

// The 1-based note 1..72 nearest to the rate, and optionally the best
// finetune for it.
[[nodiscard]] int nearestNote(std::uint32_t rate, int* finetune = nullptr);

} // namespace sx
