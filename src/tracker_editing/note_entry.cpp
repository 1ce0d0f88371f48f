#include "tracker_editing/note_entry.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/pitch_table.h"
#include "edit/block_edits.h"
#include "edit/cell_edit.h"
#include "edit/compound_edit.h"
#include "edit/module_editor.h"
#include "model/block.h"
#include "model/module.h"

#include <algorithm>
#include <functional>
#include <string>

namespace sx {

namespace {

constexpr int kLastColumn = NoteEntry::kColumns - 1;
constexpr int kFirstCommandColumn = 3;

// Which byte a column's digit changes and whether it is the high nibble.
struct Nibble {
    enum class Field { Instrument, Command, LevelHigh, LevelLow } field;
    bool high;
};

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
    if (key.key == Key::Delete) return 0;
    if (key.character >= '0' && key.character <= '9') return key.character - '0';
    if (key.character >= 'A' && key.character <= 'F') return key.character - 'A' + 10;
    return std::nullopt;
}

} // namespace

int spacingStep(int line, bool down, bool spacingOn, int value, bool autoRound) {
    if (!spacingOn) return 1;
    if (value <= 0) return 0; // a negative value from a file counts as 0
    int step = 1;
    for (; step < value; ++step) {
        const int reached = down ? line + step : line - step;
        if (autoRound && reached % value == 0) break;
    }
    return step;
}

NoteEntry::NoteEntry(ModuleEditor& editor, Options& options, NotePlayer& player,
                     TrackerCommands& commands)
    : editor_(editor), options_(options), player_(player), commands_(commands) {}

Song& NoteEntry::song() const {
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

void NoteEntry::toggle(std::uint32_t key) {
    options_.toggle(key);
}

void NoteEntry::setTrack(int track) {
    const Block* current = block();
    const int tracks = current != nullptr ? std::min(current->tracks(), kTracks) : 1;
    track_ = std::clamp(track, 0, tracks - 1);
}

void NoteEntry::setColumn(int column) {
    columns_[static_cast<std::size_t>(track_)] = std::clamp(column, 0, kLastColumn);
}

void NoteEntry::setPage(int page) {
    const Block* current = block();
    page_ = current != nullptr && page >= 0 && page < current->pages() ? page : 0;
}

void NoteEntry::clampToBlock() {
    setTrack(track_);
    setPage(page_);
}

int NoteEntry::stepFrom(int line, bool down) const {
    return spacingStep(line, down, option(optkey::ToolbarSpacing),
                       options_.get(optkey::KeyboardSpacingValue),
                       option(optkey::KeyboardAutoRoundSpacing));
}

std::uint8_t NoteEntry::defaultPitchNote() const {
    const Instrument& instrument =
        editor_.module().instrument(editor_.module().currentInstrument());
    const int note = nearestNote(instrument.effectiveRate());
    return static_cast<std::uint8_t>(std::clamp(note + 1, 1, 127));
}

// ------------------------------------------------------------------ keys

bool NoteEntry::keyDown(const KeyEvent& key) {
    clampToBlock();
    if (keyCommand(key)) return true;

    std::optional<std::uint8_t> note;
    if (key.scanCode != 0 && !key.modifiers.ctrl && !key.modifiers.alt)
        note = noteForKey({key.scanCode, key.modifiers.shift},
                          options_.get(optkey::KeyboardOctaves), defaultPitchNote());
    return enterNote(key, note);
}

bool NoteEntry::noteInput(std::uint8_t note, std::optional<CommandCell> volume) {
    clampToBlock();
    if (note == 0 || note > note::LastPitch) return false;
    inputVolume_ = volume;
    // Cleared however the entry ends, so no later key writes it.
    struct Clear {
        std::optional<CommandCell>& volume;
        ~Clear() { volume.reset(); }
    } clear{inputVolume_};
    return enterNote(KeyEvent{}, note);
}

void NoteEntry::noteInputReleased() {
    if (option(optkey::ToolbarChord)) endChord();
}

bool NoteEntry::enterNote(const KeyEvent& key, std::optional<std::uint8_t> note) {
    const bool chordOn = option(optkey::ToolbarChord);
    if (chordOn && note) {
        if (key.autoRepeat) return true;
        if (!chordActive_) {
            chordActive_ = true;
            chordEntered_ = false;
            chordStartTrack_ = track_;
            chordTracks_.fill(false);
        }
    }
    const bool editOn = option(optkey::ToolbarEdit);
    const EntryResult result = editOn ? entryStep(key, note) : EntryResult::Preview;
    if (note && result == EntryResult::Preview) {
        preview(*note);
        if (!editOn && chordOn) chordStep(false);
    }
    if (result == EntryResult::NotHandled) return note.has_value() && !editOn;
    return true;
}

void NoteEntry::keyUp(const KeyEvent& key) {
    // Qt repeats releases with the presses of a held key: those do not
    // end a held chord. A modifier's release does.
    if (key.autoRepeat || !option(optkey::ToolbarChord)) return;
    endChord();
}

bool NoteEntry::keyCommand(const KeyEvent& key) {
    const KeyModifiers& m = key.modifiers;
    const auto run = [this](TrackerCommand command, int argument = 0) {
        commands_.run(command, argument);
        return true;
    };
    switch (key.key) {
    case Key::Escape:
        toggle(m.shift ? optkey::ToolbarChord : optkey::ToolbarEdit);
        return true;
    case Key::Spacing:
        toggle(optkey::ToolbarSpacing);
        return true;
    case Key::Backspace:
        if (!option(optkey::ToolbarEdit)) return false;
        if (m.ctrl) return run(m.shift ? TrackerCommand::InsertTrack : TrackerCommand::DeleteTrack);
        return run(m.shift ? TrackerCommand::InsertLine : TrackerCommand::DeleteLine);
    case Key::Tab:
        if (const Block* current = block()) setPage((page_ + 1) % current->pages());
        return true;
    case Key::Space:
        if (m.ctrl && m.alt) return run(TrackerCommand::PlayBlock);
        if (m.ctrl && m.shift) return run(TrackerCommand::PlaySong);
        if (m.ctrl) return run(TrackerCommand::ContinueBlock);
        if (m.shift) return run(TrackerCommand::ContinueSong);
        return run(TrackerCommand::Stop);
    case Key::Up:
    case Key::Down: {
        const bool down = key.key == Key::Down;
        auto lock = song().position().lock();
        if (m.shift || m.leftCtrl) {
            const auto blocks = static_cast<std::uint32_t>(song().blockCount());
            const std::uint32_t current = song().position().block();
            std::uint32_t target = 0;
            if (m.leftCtrl) {
                target = down ? blocks - 1 : 0;
            } else {
                target =
                    down ? std::min(current + 1, blocks - 1) : (current == 0 ? 0 : current - 1);
            }
            song().position().setBlockAndLine(target, 0);
            clampToBlock();
            return true;
        }
        if (option(optkey::KeyboardAdvanceWithSound)) player_.playLine(blockIndex(), line());
        moveLine(down);
        return true;
    }
    case Key::Left:
    case Key::Right:
        if (m.shift) {
            const int slot =
                editor_.module().currentInstrument() + (key.key == Key::Right ? 1 : -1);
            selectSlot(std::clamp(slot, 0, Module::kSlots - 1));
        } else {
            moveColumn(key.key == Key::Right, m.ctrl);
        }
        return true;
    case Key::Delete:
        if (commands_.hasSelection()) return run(TrackerCommand::DeleteSelection);
        return false;
    case Key::Function: {
        const int index = key.number - 1;
        if (index < 0 || index > 11) return false;
        if (m.ctrl && m.shift) return run(TrackerCommand::StoreProgrammableKey, index);
        if (m.shift) return run(TrackerCommand::ApplyProgrammableKey, index);
        if (m.ctrl || m.alt) return false;
        if (index < 4) {
            const bool midi =
                editor_.module().instrument(editor_.module().currentInstrument()).isMidi();
            options_.set(optkey::KeyboardOctaves,
                         octaveForKey(index, options_.get(optkey::KeyboardOctaves), midi));
            return true;
        }
        if (index < 8) {
            const Block* current = block();
            if (current == nullptr) return true;
            const int quarter = index - 4; // F5..F8: 0, 1/4, 1/2, 3/4 of the block
            song().position().setLine(current->lines() * quarter / 4);
            return true;
        }
        return false;
    }
    case Key::KeypadDigit:
    case Key::KeypadDot:
    case Key::KeypadPlus:
    case Key::KeypadMinus:
    case Key::KeypadStar:
    case Key::KeypadSlash:
        return keypadCommand(key);
    case Key::Enter:
        return false;
    case Key::Other:
        return m.ctrl && letterCommand(key);
    }
    return false;
}

bool NoteEntry::letterCommand(const KeyEvent& key) {
    const bool shift = key.modifiers.shift;
    const auto run = [this](TrackerCommand command) {
        commands_.run(command, 0);
        return true;
    };
    switch (key.character) {
    case 'A':
        if (shift) {
            toggle(optkey::KeyboardAdvanceRightCmds);
            options_.set(optkey::KeyboardAdvanceDownCmds,
                         option(optkey::KeyboardAdvanceRightCmds) ? 0 : 1);
        } else {
            toggle(optkey::KeyboardAdvanceDownNotes);
        }
        return true;
    case 'W':
        toggle(optkey::KeyboardAdvanceWithSound);
        return true;
    case 'B':
        return run(shift ? TrackerCommand::SelectBlock : TrackerCommand::SelectTrack);
    case 'C':
        return run(shift ? TrackerCommand::CopyBlock : TrackerCommand::Copy);
    case 'X':
        return run(shift ? TrackerCommand::CutBlock : TrackerCommand::Cut);
    case 'V':
        return run(shift ? TrackerCommand::PasteBlock : TrackerCommand::Paste);
    case 'D':
        return run(shift ? TrackerCommand::DeleteLastBlock : TrackerCommand::DeleteBlock);
    case 'F':
        return run(TrackerCommand::FindReplace);
    case 'G':
        return run(shift ? TrackerCommand::DeleteUnusedInstruments
                         : TrackerCommand::DeleteInstrument);
    case 'I':
        return run(shift ? TrackerCommand::NewBlockAfterLast : TrackerCommand::NewBlockBefore);
    case 'J':
        return run(shift ? TrackerCommand::SplitBlock : TrackerCommand::JoinBlocks);
    case 'K':
        return run(shift ? TrackerCommand::ClearAllTracksToEnd : TrackerCommand::ClearTrackToEnd);
    case 'N':
        return run(TrackerCommand::New);
    case 'O':
        return run(TrackerCommand::Open);
    case 'S':
        return run(TrackerCommand::Save);
    case 'T':
        return run(shift ? TrackerCommand::PitchSlideUpDown : TrackerCommand::PitchSlide);
    default:
        return false;
    }
}

bool NoteEntry::keypadCommand(const KeyEvent& key) {
    const KeyModifiers& m = key.modifiers;
    Module& module = editor_.module();
    const int slot = module.currentInstrument();
    switch (key.key) {
    case Key::KeypadDigit:
        if (m.ctrl) {
            const int track = key.number == 0 ? 9 : key.number - 1;
            player_.setTrackEnabled(track, !player_.trackEnabled(track));
        } else {
            selectSlot(slotForKeypadDigit(key.number, slot));
        }
        return true;
    case Key::KeypadDot:
        selectSlot(slotForNextGroup(slot));
        return true;
    case Key::KeypadPlus:
    case Key::KeypadMinus: {
        const bool up = key.key == Key::KeypadPlus;
        if (m.ctrl && m.shift) {
            if (up) {
                module.selectNextFree();
            } else {
                module.selectPreviousFree();
            }
        } else if (m.ctrl) {
            for (int track = 0; track < kTracks; ++track)
                player_.setTrackEnabled(track, up);
        } else {
            const int delta = m.shift ? 16 : 1;
            selectSlot(std::clamp(slot + (up ? delta : -delta), 0, Module::kSlots - 1));
        }
        return true;
    }
    case Key::KeypadStar:
        if (m.ctrl) {
            player_.setTrackEnabled(track_, !player_.trackEnabled(track_));
        } else if (const Block* current = block();
                   current != nullptr && current->contains(line(), track_)) {
            const std::uint8_t instrument = current->note(line(), track_).instrument;
            if (instrument != 0) selectSlot(instrument - 1);
        }
        return true;
    case Key::KeypadSlash:
        if (m.ctrl) {
            for (int track = 0; track < kTracks; ++track)
                player_.setTrackEnabled(track, track == track_);
        } else {
            module.selectHighestUsed();
        }
        return true;
    default:
        return false;
    }
}

void NoteEntry::selectSlot(int slot) {
    editor_.module().selectInstrument(slot);
}

// ---------------------------------------------------------------- moving

void NoteEntry::moveLine(bool down) {
    const Block* current = block();
    if (current == nullptr) return;
    auto lock = song().position().lock();
    const int from = line();
    // The cursor keys always move, even with a spacing value of 0.
    const int step = std::max(stepFrom(from, down), 1);
    const int lines = current->lines();
    const int target = ((down ? from + step : from - step) % lines + lines) % lines;
    song().position().setLine(target);
}

void NoteEntry::moveColumn(bool right, bool ctrl) {
    const int column = this->column();
    if (ctrl && !right && column > 0) {
        setColumn(0);
        return;
    }
    if (right ? column < kLastColumn : column > 0) {
        setColumn(column + (right ? 1 : -1));
        return;
    }
    const Block* current = block();
    const int tracks = current != nullptr ? std::min(current->tracks(), kTracks) : 1;
    track_ = (track_ + (right ? 1 : tracks - 1)) % tracks;
    setColumn(right || ctrl ? 0 : kLastColumn);
}

// ------------------------------------------------------------ note entry

std::unique_ptr<EditOperation> NoteEntry::linesEdit(const std::string& name, int first, int count,
                                                    const TrackMask& tracks,
                                                    const CellChange& change) const {
    const Block* current = block();
    if (current == nullptr || count <= 0) return nullptr;
    const int lines = current->lines();
    count = std::min(count, lines);
    first = ((first % lines) + lines) % lines;
    int low = kTracks;
    int high = -1;
    for (int t = 0; t < std::min(current->tracks(), kTracks); ++t) {
        if (!tracks[static_cast<std::size_t>(t)]) continue;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    if (high < 0) return nullptr;
    auto edit = std::make_unique<CompoundEdit>(name);
    const auto run = [&](int start, int length) {
        edit->add(
            makeCellEdit(name, editor_.module(), editor_.module().currentSongIndex(), blockIndex(),
                         {start, low, length, high - low + 1, page_, 1}, [&](CellGrid& cells) {
                             for (int l = 0; l < cells.rect().lines; ++l)
                                 for (int t = 0; t < cells.rect().tracks; ++t)
                                     if (tracks[static_cast<std::size_t>(cells.rect().track + t)])
                                         change(cells.note(l, t), cells.command(l, t, 0));
                         }));
    };
    const int firstRun = std::min(count, lines - first);
    run(first, firstRun);
    if (count > firstRun) run(0, count - firstRun); // past the last line: from the top
    if (edit->empty()) return nullptr;
    return edit;
}

int NoteEntry::advanceDown(bool clearSkipped, const TrackMask& tracks, const CellChange& clear,
                           CompoundEdit& edit) {
    const Block* current = block();
    if (current == nullptr) return 0;
    const int from = line();
    const int step = stepFrom(from, true);
    // Never the line just written, even when the step reaches round the
    // whole block.
    const int skipped = std::min(step - 1, current->lines() - 1);
    if (clearSkipped && skipped > 0)
        edit.add(linesEdit(std::string(edit.name()), from + 1, skipped, tracks, clear));
    return step;
}

void NoteEntry::moveDown(int step) {
    const Block* current = block();
    if (current == nullptr || step == 0) return;
    auto lock = song().position().lock();
    song().position().setLine((line() + step) % current->lines());
}

NoteEntry::EntryResult NoteEntry::entryStep(const KeyEvent& key, std::optional<std::uint8_t> note) {
    if (column() == 0) {
        if (note || key.key == Key::Delete || key.key == Key::Enter)
            return noteColumnEntry(key, note);
        return EntryResult::NotHandled;
    }
    return digitEntry(key);
}

NoteEntry::EntryResult NoteEntry::noteColumnEntry(const KeyEvent& key,
                                                  std::optional<std::uint8_t> note) {
    const Block* current = block();
    if (current == nullptr || !current->contains(line(), track_)) return EntryResult::Handled;
    const KeyModifiers& m = key.modifiers;
    const bool isDelete = key.key == Key::Delete;
    const bool isEnter = key.key == Key::Enter;
    const auto instrument =
        static_cast<std::uint8_t>(isDelete ? 0 : editor_.module().currentInstrument() + 1);

    TrackMask targets{};
    targets[static_cast<std::size_t>(track_)] = true;
    if (isEnter && m.shift) targets = chordTracks_;
    const std::string name = isDelete ? "Delete" : "Note Entry";
    auto edit = std::make_unique<CompoundEdit>(name);
    edit->add(linesEdit(name, line(), 1, targets, [&](NoteCell& cell, CommandCell& command) {
        if (isDelete) {
            if (m.ctrl || m.shift) command = CommandCell{};
            if (!m.ctrl) cell = NoteCell{};
        } else if (isEnter) {
            cell = NoteCell{note::Empty, instrument};
        } else {
            cell = NoteCell{*note, instrument};
            if (inputVolume_) command = *inputVolume_;
        }
    }));

    if (chordActive_) {
        // A chord writes across the tracks of one line: no advance.
        perform(std::move(edit));
        chordStep(true);
        return EntryResult::Preview;
    }
    const EntryResult result =
        option(optkey::KeyboardAdvanceWithSound) ? EntryResult::Handled : EntryResult::Preview;
    int step = 0;
    if (option(optkey::KeyboardAdvanceDownNotes))
        step = advanceDown(
            option(optkey::KeyboardClearSkippedNotesSpacing), targets,
            [](NoteCell& cell, CommandCell&) { cell = NoteCell{}; }, *edit);
    perform(std::move(edit));
    if (result == EntryResult::Handled) player_.playLine(blockIndex(), line());
    moveDown(step);
    return result;
}

NoteEntry::EntryResult NoteEntry::digitEntry(const KeyEvent& key) {
    const std::optional<int> digit = hexDigit(key);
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

// ----------------------------------------------------------------- chords

void NoteEntry::chordStep(bool entered) {
    if (!chordActive_) return;
    chordTracks_[static_cast<std::size_t>(track_)] = true;
    const Block* current = block();
    const int tracks = current != nullptr ? std::min(current->tracks(), kTracks) : 1;
    track_ = (track_ + 1) % tracks;
    if (entered) chordEntered_ = true;
}

void NoteEntry::endChord() {
    if (!chordActive_) return;
    chordActive_ = false;
    track_ = chordStartTrack_;
    clampToBlock();
    if (!chordEntered_ || !option(optkey::KeyboardAdvanceDownNotes)) return;
    auto edit = std::make_unique<CompoundEdit>("Note Entry");
    const int step = advanceDown(
        option(optkey::KeyboardClearSkippedNotesSpacing), chordTracks_,
        [](NoteCell& cell, CommandCell&) { cell = NoteCell{}; }, *edit);
    perform(std::move(edit));
    moveDown(step);
}

// ------------------------------------------------------- programmable keys

void NoteEntry::applyProgrammableKey(const ProgrammableKey& key, Selection& selection) {
    clampToBlock();
    const Block* current = block();
    if (current == nullptr || !current->contains(line(), track_)) return;
    const MaskedCell& cell = key.cell;
    const int slot = editor_.module().currentInstrument();
    const auto previewCell = [&](const NoteCell& note) {
        if (note.note == 0) return;
        const int instrument = note.instrument != 0 ? note.instrument - 1 : slot;
        if (note.note != note::Off && editor_.module().slotInUse(instrument))
            player_.playNote(note.note, track_, instrument);
    };
    if (!option(optkey::ToolbarEdit)) {
        constexpr std::uint16_t kNoteParts =
            cellmask::Note | cellmask::InstrumentHigh | cellmask::InstrumentLow;
        if (!key.range && (cell.mask & kNoteParts) == 0) previewCell(cell.note);
        return;
    }
    if (key.range) {
        const Block& range = *key.range;
        const std::uint32_t flags = range.pages() == 1 ? 0u : copyflag::AllPages;
        const int at = line();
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
                            written = note;
                        }));
    selection = Selection::of(line(), track_, 1, 1);
    int step = 0;
    if (option(optkey::KeyboardAdvanceDownNotes))
        step = advanceDown(
            option(optkey::KeyboardClearSkippedNotesSpacing), targets,
            [](NoteCell& note, CommandCell&) { note = NoteCell{}; }, *edit);
    perform(std::move(edit));
    previewCell(written);
    moveDown(step);
}

// ---------------------------------------------------------------- preview

void NoteEntry::preview(std::uint8_t note) {
    if (note == note::Off) return;
    Module& module = editor_.module();
    const int slot = module.currentInstrument();
    if (!module.slotInUse(slot)) return;
    int track = track_;
    if (option(optkey::KeyboardPolyphonicPlay) && !option(optkey::ToolbarEdit) &&
        !player_.playingSong()) {
        const Block* current = block();
        const int tracks = current != nullptr ? std::max(current->tracks(), 1) : 1;
        polyphonicTrack_ %= tracks;
        track = polyphonicTrack_++;
    }
    player_.playNote(note, track, slot);
}

} // namespace sx
