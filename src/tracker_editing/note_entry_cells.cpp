// Writing cells: notes, note-offs and deletions in the note column, hex
// digits in the instrument and command columns, programmable keys, each one
// undo step with the advance's clearing of skipped lines.

#include "tracker_editing/note_entry.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/block_edits.h"
#include "edit/cell_edit.h"
#include "edit/compound_edit.h"
#include "edit/module_editor.h"
#include "model/block.h"
#include "model/module.h"

#include <algorithm>
#include <string>

namespace sx {

namespace {

// Which byte a column's digit changes and whether it is the high nibble.
struct Nibble {
    enum class Field { Instrument, Command, LevelHigh, LevelLow } field;
    bool high;
};

// Columns pair up into bytes: 1-2 instrument, 3-4 command, 5-6 levelHigh, 7-8 levelLow. Odd
// columns are the high nibble. Column 6 gives (6-1)/2 = 2, which is LevelHigh, low nibble.
Nibble nibbleOf(int column) {
    const bool high = column % 2 == 1;
    switch ((column - 1) / 2) {
    case 0:
        return {Nibble::Field::Instrument, high};
    case 1:
        return {Nibble::Field::Command, high};
    case 2:
        return {Nibble::Field::LevelHigh, high};
    default:
        return {Nibble::Field::LevelLow, high};
    }
}

// Replaces one hex digit and keeps the other: withNibble(0x3A, true, 5) gives 0x5A.
std::uint8_t withNibble(std::uint8_t byte, bool high, int digit) {
    return high ? static_cast<std::uint8_t>((byte & 0x0F) | (digit << 4))
                : static_cast<std::uint8_t>((byte & 0xF0) | digit);
}

void writeDigit(NoteCell& note, CommandCell& command, int column, int digit) {
    const Nibble nibble = nibbleOf(column);
    switch (nibble.field) {
    case Nibble::Field::Instrument:
        // Instrument numbers are 0..63: a digit that would go beyond is cut.
        note.instrument =
            std::min<std::uint8_t>(withNibble(note.instrument, nibble.high, digit), 63);
        break;
    case Nibble::Field::Command:
        command.command = withNibble(command.command, nibble.high, digit);
        break;
    case Nibble::Field::LevelHigh:
        command.levelHigh = withNibble(command.levelHigh, nibble.high, digit);
        break;
    case Nibble::Field::LevelLow:
        command.levelLow = withNibble(command.levelLow, nibble.high, digit);
        break;
    }
}

std::optional<int> hexDigit(const KeyEvent& key) {
    // Delete in a digit column writes the digit 0.
    if (key.key == Key::Delete) return 0;
    // character is upper case, so 'a'..'f' never arrive here.
    if (key.character >= '0' && key.character <= '9') return key.character - '0';
    if (key.character >= 'A' && key.character <= 'F') return key.character - 'A' + 10;
    return std::nullopt;
}

} // namespace

std::unique_ptr<EditOperation> NoteEntry::linesEdit(const std::string& name, int first, int count,
                                                    const TrackMask& tracks,
                                                    const CellChange& change) const {
    const Block* current = block();
    // Returns null when there is no block or no lines to change.
    if (current == nullptr || count <= 0) return nullptr;
    const int lines = current->lines();
    // Capped at the block's length, so the two runs never write a line twice.
    count = std::min(count, lines);
    // Wraps negative starts too: -1 in a 64-line block gives 63.
    first = ((first % lines) + lines) % lines;
    // The edit's rectangle spans the lowest to the highest masked track. Tracks in between that
    // are not in the mask are skipped by the check inside the change.
    int low = kTracks;
    int high = -1;
    for (int t = 0; t < std::min(current->tracks(), kTracks); ++t) {
        if (!tracks[static_cast<std::size_t>(t)]) continue;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    // No masked track lies within the block, so there is nothing to edit.
    if (high < 0) return nullptr;
    auto edit = std::make_unique<CompoundEdit>(name);
    const auto run = [&](int start, int length) {
        edit->add(
            makeCellEdit(name, editor_.module(), editor_.module().currentSongIndex(), blockIndex(),
                         {start, low, length, high - low + 1, page_, 1}, [&](CellGrid& cells) {
                             // cells is indexed from the rectangle's corner, so the mask is read
                             // at the absolute track, cells.rect().track + t.
                             for (int l = 0; l < cells.rect().lines; ++l)
                                 for (int t = 0; t < cells.rect().tracks; ++t)
                                     if (tracks[static_cast<std::size_t>(cells.rect().track + t)])
                                         change(cells.note(l, t), cells.command(l, t, 0));
                         }));
    };
    const int firstRun = std::min(count, lines - first);
    run(first, firstRun);
    if (count > firstRun) run(0, count - firstRun); // past the last line: from the top
    // Null when neither run added anything.
    if (edit->empty()) return nullptr;
    return edit;
}

int NoteEntry::advanceDown(bool clearSkipped, const TrackMask& tracks, const CellChange& clear,
                           CompoundEdit& edit) {
    const Block* current = block();
    if (current == nullptr) return 0;
    const int from = line();
    // The step follows the spacing options: 1 with Spacing off, 0 with a spacing value of 0.
    const int step = stepFrom(from, true);
    // Never the line just written, even when the step reaches round the
    // whole block.
    const int skipped = std::min(step - 1, current->lines() - 1);
    if (clearSkipped && skipped > 0)
        edit.add(linesEdit(std::string(edit.name()), from + 1, skipped, tracks, clear));
    return step;
}

NoteEntry::EntryResult NoteEntry::entryStep(const KeyEvent& key, std::optional<std::uint8_t> note) {
    // Column 0 is the note column; every other column takes a hex digit.
    if (column() == 0) {
        // Only notes, Delete and Enter act in the note column. Any other key passes on.
        if (note || key.key == Key::Delete || key.key == Key::Enter)
            return noteColumnEntry(key, note);
        return EntryResult::NotHandled;
    }
    return digitEntry(key);
}

NoteEntry::EntryResult NoteEntry::noteColumnEntry(const KeyEvent& key,
                                                  std::optional<std::uint8_t> note) {
    const Block* current = block();
    // When the cursor cell is not in the block, the key is claimed but nothing is written.
    if (current == nullptr || !current->contains(line(), track_)) return EntryResult::Handled;
    const KeyModifiers& m = key.modifiers;
    const bool isDelete = key.key == Key::Delete;
    const bool isEnter = key.key == Key::Enter;
    const auto instrument =
        static_cast<std::uint8_t>(isDelete ? 0 : editor_.module().currentInstrument() + 1);

    TrackMask targets{};
    targets[static_cast<std::size_t>(track_)] = true;
    // Shift+Enter writes to every track marked by the last chord instead of the cursor's track
    // alone.
    if (isEnter && m.shift) targets = chordTracks_;
    const std::string name = isDelete ? "Delete" : "Note Entry";
    auto edit = std::make_unique<CompoundEdit>(name);
    edit->add(linesEdit(name, line(), 1, targets, [&](NoteCell& cell, CommandCell& command) {
        // Ctrl+Delete clears only the command. Shift+Delete clears both the command and the note
        // cell. A plain Delete clears only the note cell.
        if (isDelete) {
            if (m.ctrl || m.shift) command = CommandCell{};
            if (!m.ctrl) cell = NoteCell{};
        } else if (isEnter) {
            // Enter sets the instrument without a pitch.
            cell = NoteCell{note::Empty, instrument};
        } else {
            cell = NoteCell{*note, instrument};
            // A MIDI note's velocity volume goes into the command of the same cell.
            if (inputVolume_) command = *inputVolume_;
        }
    }));

    if (chordActive_) {
        // A chord writes across the tracks of one line: no advance.
        perform(std::move(edit));
        chordStep(true);
        return EntryResult::Preview;
    }
    // With advance-with-sound, the whole line is played below, and Handled stops enterNote
    // previewing the single note.
    const EntryResult result =
        option(optkey::KeyboardAdvanceWithSound) ? EntryResult::Handled : EntryResult::Preview;
    int step = 0;
    if (option(optkey::KeyboardAdvanceDownNotes))
        step = advanceDown(
            option(optkey::KeyboardClearSkippedNotesSpacing), targets,
            [](NoteCell& cell, CommandCell&) { cell = NoteCell{}; }, *edit);
    perform(std::move(edit));
    if (result == EntryResult::Handled) player_.playLine(blockIndex(), line());
    // A step of 0 leaves the line unchanged, which is the case with the advance off.
    moveDown(step);
    return result;
}

NoteEntry::EntryResult NoteEntry::digitEntry(const KeyEvent& key) {
    const std::optional<int> digit = hexDigit(key);
    // Non-hex keys and Ctrl or Alt combinations are NotHandled, so enterNote passes them on.
    if (!digit || key.modifiers.ctrl || key.modifiers.alt) return EntryResult::NotHandled;
    const Block* current = block();
    if (current == nullptr || !current->contains(line(), track_)) return EntryResult::Handled;
    const int column = this->column();
    TrackMask targets{};
    targets[static_cast<std::size_t>(track_)] = true;
    auto edit = std::make_unique<CompoundEdit>("Digit Entry");
    edit->add(linesEdit("Digit Entry", line(), 1, targets, [&](NoteCell& cell, CommandCell& cmd) {
        writeDigit(cell, cmd, column, *digit);
    }));

    // With right-advance, a digit in column 4 moves to column 5 and stays on the line. A digit in
    // column 8 goes back to column 3 and may move down.
    bool mayMoveDown = true;
    if (option(optkey::KeyboardAdvanceRightCmds)) {
        if (column < kLastColumn) {
            setColumn(column + 1);
            mayMoveDown = false;
        } else {
            setColumn(kFirstCommandColumn);
        }
    }
    int step = 0;
    // Skipped lines are cleared only in the column just written, by writing the digit 0 there.
    if (mayMoveDown && option(optkey::KeyboardAdvanceDownCmds))
        step = advanceDown(
            option(optkey::KeyboardClearSkippedNotesSpacing), targets,
            [column](NoteCell& cell, CommandCell& cmd) { writeDigit(cell, cmd, column, 0); },
            *edit);
    perform(std::move(edit));
    moveDown(step);
    return EntryResult::Handled;
}

void NoteEntry::perform(std::unique_ptr<CompoundEdit> edit) {
    // Writing what a cell already holds changes nothing: no undo step.
    if (!edit->empty()) editor_.perform(std::move(edit));
}

// ------------------------------------------------------- programmable keys

void NoteEntry::applyProgrammableKey(const ProgrammableKey& key, Selection& selection) {
    clampToBlock();
    const Block* current = block();
    if (current == nullptr || !current->contains(line(), track_)) return;
    const MaskedCell& cell = key.cell;
    const int slot = editor_.module().currentInstrument();
    const auto previewCell = [&](const NoteCell& note) {
        // An empty note plays nothing. A cell instrument of 0 means the current slot; other values
        // are the slot plus one.
        if (note.note == 0) return;
        const int instrument = note.instrument != 0 ? note.instrument - 1 : slot;
        if (note.note != note::Off && editor_.module().slotInUse(instrument))
            player_.playNote(note.note, track_, instrument);
    };
    if (!option(optkey::ToolbarEdit)) {
        constexpr std::uint16_t kNoteParts =
            cellmask::Note | cellmask::InstrumentHigh | cellmask::InstrumentLow;
        // With Edit off, only a key with no range and none of the note or instrument mask bits set
        // is heard.
        if (!key.range && (cell.mask & kNoteParts) == 0) previewCell(cell.note);
        return;
    }
    if (key.range) {
        const Block& range = *key.range;
        // A range with more than one page is copied with copyflag::AllPages; a single-page range
        // is copied with no flags.
        const std::uint32_t flags = range.pages() == 1 ? 0u : copyflag::AllPages;
        const int at = line();
        // The edit is built in a lambda that is called at once, so perform gets it as a temporary.
        perform([&] {
            auto edit = std::make_unique<CompoundEdit>("Programmable Key");
            edit->add(
                makeBlockChange("Programmable Key", editor_.module(),
                                editor_.module().currentSongIndex(), blockIndex(), [&](Block& b) {
                                    copyRect(range, b, {0, 0, 0, 0, at, track_, flags, page_});
                                }));
            return edit;
        }());
        selection = Selection::of(at, track_, std::min(range.lines(), current->lines() - at),
                                  std::min(range.tracks(), current->tracks() - track_));
        return;
    }
    TrackMask targets{};
    targets[static_cast<std::size_t>(track_)] = true;
    NoteCell written{};
    auto edit = std::make_unique<CompoundEdit>("Programmable Key");
    edit->add(linesEdit("Programmable Key", line(), 1, targets,
                        [&](NoteCell& note, CommandCell& command) {
                            writeMasked(cell, note, command);
                            // Keeps the cell as the masked write leaves it, for the preview at the
                            // end.
                            written = note;
                        }));
    // The selection is the cursor cell alone, set before the advance moves the line.
    selection = Selection::of(line(), track_, 1, 1);
    int step = 0;
    if (option(optkey::KeyboardAdvanceDownNotes))
        step = advanceDown(
            option(optkey::KeyboardClearSkippedNotesSpacing), targets,
            [](NoteCell& note, CommandCell&) { note = NoteCell{}; }, *edit);
    perform(std::move(edit));
    // Heard after the edit is performed and before the cursor moves, on the cursor's track.
    previewCell(written);
    moveDown(step);
}

} // namespace sx
