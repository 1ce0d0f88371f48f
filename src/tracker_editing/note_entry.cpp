// What a key or a MIDI note does: the keyboard command table comes first
// (note_entry_keys.cpp), then a note or digit is entered into the cursor
// cell (note_entry_cells.cpp) and the cursor moves (note_entry_cursor.cpp).
// Here: the entry points, chords and previews.

#include "tracker_editing/note_entry.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/pitch_table.h"
#include "edit/compound_edit.h"
#include "edit/module_editor.h"
#include "model/block.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

NoteEntry::NoteEntry(ModuleEditor& editor, Options& options, NotePlayer& player,
                     TrackerCommands& commands)
    : editor_(editor), options_(options), player_(player), commands_(commands) {}

const Song& NoteEntry::song() const {
    return editor_.module().currentSong();
}

std::size_t NoteEntry::blockIndex() const {
    return song().position().block();
}

const Block* NoteEntry::block() const {
    return song().block(blockIndex());
}

int NoteEntry::line() const {
    return song().position().line();
}

bool NoteEntry::option(std::uint32_t key) const {
    return options_.get(key) != 0;
}

std::uint8_t NoteEntry::defaultPitchNote() const {
    const Instrument& instrument =
        editor_.module().instrument(editor_.module().currentInstrument());
    const int note = nearestNote(instrument.effectiveRate());
    // Shifted up by one and kept within 1..127, so the default pitch is never 0 and fits a MIDI
    // note value.
    return static_cast<std::uint8_t>(std::clamp(note + 1, 1, 127));
}

// ------------------------------------------------------------------ keys

bool NoteEntry::keyDown(const KeyEvent& key) {
    // Track and page are brought back into the block first, since the block may have shrunk since
    // the last key.
    clampToBlock();
    // The command table gets the key first. Only keys it does not take are treated as notes.
    if (keyCommand(key)) return true;

    std::optional<std::uint8_t> note;
    // Ctrl or Alt combinations and keys with no scan code never become notes. They reach enterNote
    // with no note, as Delete, Enter or digits do.
    if (key.scanCode != 0 && !key.modifiers.ctrl && !key.modifiers.alt)
        note = noteForKey({key.scanCode, key.modifiers.shift},
                          options_.get(optkey::KeyboardOctaves), defaultPitchNote());
    return enterNote(key, note);
}

bool NoteEntry::noteInput(std::uint8_t note, std::optional<CommandCell> volume) {
    clampToBlock();
    // 0 and anything above note::LastPitch are refused before inputVolume_ is set.
    if (note == 0 || note > note::LastPitch) return false;
    inputVolume_ = volume;
    // Cleared however the entry ends, so no later key writes it.
    struct Clear {
        std::optional<CommandCell>& volume;
        ~Clear() { volume.reset(); }
    } clear{inputVolume_};
    // An empty KeyEvent has no modifiers and no auto-repeat, so the MIDI note follows the path of
    // a plain typed note key.
    return enterNote(KeyEvent{}, note);
}

bool NoteEntry::auditionKey(const KeyEvent& key) {
    if (key.scanCode == 0 || key.modifiers.ctrl || key.modifiers.alt) return false;
    const std::optional<std::uint8_t> note =
        noteForKey({key.scanCode, key.modifiers.shift}, options_.get(optkey::KeyboardOctaves),
                   defaultPitchNote());
    // Note-offs and non-note keys return false so the caller passes them on. Auto-repeats are
    // still claimed but not heard again.
    if (!note || *note == note::Off) return false;
    if (!key.autoRepeat) preview(*note);
    return true;
}

void NoteEntry::noteInputReleased() {
    if (option(optkey::ToolbarChord)) endChord();
}

bool NoteEntry::enterNote(const KeyEvent& key, std::optional<std::uint8_t> note) {
    const bool chordOn = option(optkey::ToolbarChord);
    // The first non-repeating note while Chord is on starts a chord. It keeps the start track for
    // endChord and clears the track mask.
    if (chordOn && note) {
        // A held key repeats, and each repeat would otherwise put another chord note on the next
        // track.
        if (key.autoRepeat) return true;
        if (!chordActive_) {
            chordActive_ = true;
            chordEntered_ = false;
            chordStartTrack_ = track_;
            chordTracks_.fill(false);
        }
    }
    const bool editOn = option(optkey::ToolbarEdit);
    // With Edit off nothing is written, and every key counts as a preview.
    const EntryResult result = editOn ? entryStep(key, note) : EntryResult::Preview;
    if (note && result == EntryResult::Preview) {
        preview(*note);
        // With Edit off the chord still walks the tracks. Passing false leaves chordEntered_
        // unset, so endChord will not advance.
        if (!editOn && chordOn) chordStep(false);
    }
    // NotHandled comes only from entryStep, that is with Edit on, so this returns false and the
    // key passes on.
    if (result == EntryResult::NotHandled) return note.has_value() && !editOn;
    return true;
}

void NoteEntry::keyUp(const KeyEvent& key) {
    // Qt repeats releases with the presses of a held key: those do not
    // end a held chord. A modifier's release does.
    if (key.autoRepeat || !option(optkey::ToolbarChord)) return;
    endChord();
}

// ----------------------------------------------------------------- chords

void NoteEntry::chordStep(bool entered) {
    if (!chordActive_) return;
    // Marks the track for endChord's clearing and for Shift+Enter. It then moves on, wrapping to
    // track 0 past the block's last track or kTracks.
    chordTracks_[static_cast<std::size_t>(track_)] = true;
    const Block* current = block();
    const int tracks = current != nullptr ? std::min(current->tracks(), kTracks) : 1;
    track_ = (track_ + 1) % tracks;
    if (entered) chordEntered_ = true;
}

void NoteEntry::endChord() {
    if (!chordActive_) return;
    chordActive_ = false;
    // The cursor goes back to the chord's first track. clampToBlock covers a block that shrank
    // meanwhile.
    track_ = chordStartTrack_;
    clampToBlock();
    // The line advances once per chord, after its last note, and only if a note was written.
    if (!chordEntered_ || !option(optkey::KeyboardAdvanceDownNotes)) return;
    auto edit = std::make_unique<CompoundEdit>("Note Entry");
    const int step = advanceDown(
        option(optkey::KeyboardClearSkippedNotesSpacing), chordTracks_,
        [](NoteCell& cell, CommandCell&) { cell = NoteCell{}; }, *edit);
    perform(std::move(edit));
    moveDown(step);
}

// ---------------------------------------------------------------- preview

void NoteEntry::preview(std::uint8_t note) {
    if (note == note::Off) return;
    const Module& module = editor_.module();
    const int slot = module.currentInstrument();
    // No preview for an instrument slot that is not in use.
    if (!module.slotInUse(slot)) return;
    int track = track_;
    // Successive previews rotate over the tracks. With 4 tracks they go to tracks 0, 1, 2, 3, 0,
    // and so on.
    if (option(optkey::KeyboardPolyphonicPlay) && !option(optkey::ToolbarEdit) &&
        !player_.playingSong()) {
        const Block* current = block();
        const int tracks = current != nullptr ? std::max(current->tracks(), 1) : 1;
        // Keeps the rotating counter in range after the block loses tracks.
        polyphonicTrack_ %= tracks;
        track = polyphonicTrack_++;
    }
    player_.playNote(note, track, slot);
}

} // namespace sx
