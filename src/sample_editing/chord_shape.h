#pragma once
// The Chord dialog's helper: the further notes of a chord built on a root
// note from its third, its fifth (the basic interval), an added note and
// an inversion. An inversion keeps the root where it is (the sample keeps
// its pitch) and moves the chord notes above the new bass down an octave,
// so 1st inversion of C-E-G gives E,-G,-C and 2nd gives G,-C-E.

#include <array>
#include <span>
#include <string_view>

namespace sx {

// The choices of the four lists, in list order: "Sample Editor: Chords /
// Third", "Basic", "Fourth" and "Inversion".
struct ChordInterval {
    std::string_view name;
    int semitones; // above the root; 0 for none
};
[[nodiscard]] std::span<const ChordInterval> chordThirds();
[[nodiscard]] std::span<const ChordInterval> chordFifths();
[[nodiscard]] std::span<const ChordInterval> chordAddedNotes();
[[nodiscard]] std::span<const std::string_view> chordInversions();

struct ChordShape {
    int third = 2;     // index into chordThirds() (the Major 3rd)
    int fifth = 0;     // index into chordFifths() (the Perfect 5th)
    int added = 0;     // index into chordAddedNotes() (none)
    int inversion = 0; // 0 root position .. 3
};

// The three further notes (1..72, 0 where there is none, lowest first) of
// the chord on `root` (1..72). An index beyond its list counts as its
// first choice; notes that would fall outside 1..72 are left out.
[[nodiscard]] std::array<int, 3> chordNotes(int root, const ChordShape& shape);

} // namespace sx
