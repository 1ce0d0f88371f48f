#pragma once
// How an instrument's notes behave beyond their envelopes, as Impulse
// Tracker's instruments ask: what becomes of a sounding note when the next
// note starts on its track (the new-note action), which earlier notes of
// the track a new note ends (the duplicate check and its action), and the
// resonant filter a note starts with. Our own instruments keep the
// defaults: a new note cuts the old one, nothing is checked, no filter.

#include <cstdint>

namespace sx {

// What happens to the sounding note when a new note starts on its track.
// Every action but Cut moves it to a background voice, where it plays on
// (Continue), is released as by a note-off (NoteOff) or fades out by its
// instrument's fade-out (NoteFade), until it ends.
enum class NewNoteAction : std::uint8_t { Cut = 0, Continue = 1, NoteOff = 2, NoteFade = 3 };
inline constexpr int kNewNoteActions = 4;

// Which of the track's background notes count as the new note's duplicates:
// those of the same instrument (see NoteBehaviour::group) that play the same
// note, the same sample (slot), or any.
enum class DuplicateCheck : std::uint8_t { Off = 0, Note = 1, Sample = 2, Instrument = 3 };
inline constexpr int kDuplicateChecks = 4;

// What a duplicate gets.
enum class DuplicateAction : std::uint8_t { Cut = 0, NoteOff = 1, NoteFade = 2 };
inline constexpr int kDuplicateActions = 3;

struct NoteBehaviour {
    // The filter's cutoff and resonance run 0..127 (kFilterMax); a value of
    // kFilterUnset leaves the track's as it is.
    static constexpr std::uint8_t kFilterMax = 127;
    static constexpr std::uint8_t kFilterUnset = 0xFF;

    NewNoteAction newNote = NewNoteAction::Cut;
    DuplicateCheck duplicateCheck = DuplicateCheck::Off;
    DuplicateAction duplicateAction = DuplicateAction::Cut;
    // Slots of one group (1..255) count as one instrument for the duplicate
    // check (an imported instrument that plays several samples); 0: the
    // slot alone.
    std::uint8_t group = 0;
    std::uint8_t filterCutoff = kFilterUnset;
    std::uint8_t filterResonance = kFilterUnset;

    [[nodiscard]] bool isDefault() const { return *this == NoteBehaviour{}; }
    bool operator==(const NoteBehaviour&) const = default;
};

} // namespace sx
