/*
 * Computes the pitches of a chord's further notes on a root, from three interval choices and an
 * inversion, using the fixed tables the accessors hand to the dialog. chordNotes turns the choices
 * into offsets above the root and lowers some of them an octave for an inversion. It keeps the
 * notes that land inside the note range.
 */
#include "sample_editing/chord_shape.h"

#include "sample_editing/resample.h"

#include <algorithm>
#include <vector>

namespace sx {

namespace {

constexpr int kOctave = 12;

constexpr ChordInterval kThirds[] = {
    {"Suspended 2nd", 2}, {"Minor 3rd", 3}, {"Major 3rd", 4}, {"Suspended 4th", 5}, {"None", 0}};
constexpr ChordInterval kFifths[] = {
    {"Perfect 5th", 7}, {"Diminished 5th", 6}, {"Augmented 5th", 8}, {"None", 0}};
constexpr ChordInterval kAdded[] = {{"None", 0},       {"Major 6th", 9}, {"Minor 7th", 10},
                                    {"Major 7th", 11}, {"Octave", 12},   {"Major 9th", 14}};
constexpr std::string_view kInversions[] = {"Root Position", "1st Inversion", "2nd Inversion",
                                            "3rd Inversion"};

// An index outside the list falls back to the list's first entry.
int semitonesOf(std::span<const ChordInterval> list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) index = 0;
    return list[static_cast<std::size_t>(index)].semitones;
}

} // namespace

std::span<const ChordInterval> chordThirds() {
    return kThirds;
}
std::span<const ChordInterval> chordFifths() {
    return kFifths;
}
std::span<const ChordInterval> chordAddedNotes() {
    return kAdded;
}
std::span<const std::string_view> chordInversions() {
    return kInversions;
}

std::array<int, 3> chordNotes(int root, const ChordShape& shape) {
    std::array<int, 3> notes{};
    // A root outside 1..kLastChordNote yields three zeros.
    if (root < 1 || root > kLastChordNote) return notes;
    std::vector<int> above;
    for (const int semitones :
         {semitonesOf(kThirds, shape.third), semitonesOf(kFifths, shape.fifth),
          semitonesOf(kAdded, shape.added)})
        if (semitones > 0) above.push_back(semitones);
    std::sort(above.begin(), above.end());
    // Sorted and without repeats, `above` lists the chord's notes over the root from low to high;
    // the inversion counts by this order.
    above.erase(std::unique(above.begin(), above.end()), above.end());
    // The inversion's bass is the chord's n-th note: it and the notes above
    // it go down an octave.
    const int inversion = std::clamp(shape.inversion, 0, static_cast<int>(above.size()));
    for (std::size_t i = 0; i < above.size(); ++i)
        if (inversion > 0 && static_cast<int>(i) >= inversion - 1) above[i] -= kOctave;
    std::sort(above.begin(), above.end());
    std::size_t out = 0;
    for (const int semitones : above) {
        const int note = root + semitones;
        // Notes out of range are skipped, so the kept notes move forward and the zeros stay at the
        // end.
        if (note >= 1 && note <= kLastChordNote && out < notes.size()) notes[out++] = note;
    }
    return notes;
}

} // namespace sx
