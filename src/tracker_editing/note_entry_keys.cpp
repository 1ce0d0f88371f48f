// The tracker's keyboard command table: options toggled by keys, the
// transport and edit commands handed to TrackerCommands, instrument
// selection and track switches on the keypad, octaves and jumps on the
// function keys.

#include "tracker_editing/note_entry.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/block.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {

// Control with a letter: the command, and the one Shift chooses.
struct LetterCommand {
    char letter;
    TrackerCommand plain;
    TrackerCommand shifted;
};

// Scanned in order by letterCommand after its own switch, so A and W never reach it; F, N, O and S
// run the same command with or without Shift.
constexpr LetterCommand kLetterCommands[] = {
    {'B', TrackerCommand::SelectTrack, TrackerCommand::SelectBlock},
    {'C', TrackerCommand::Copy, TrackerCommand::CopyBlock},
    {'X', TrackerCommand::Cut, TrackerCommand::CutBlock},
    {'V', TrackerCommand::Paste, TrackerCommand::PasteBlock},
    {'D', TrackerCommand::DeleteBlock, TrackerCommand::DeleteLastBlock},
    {'F', TrackerCommand::FindReplace, TrackerCommand::FindReplace},
    {'G', TrackerCommand::DeleteInstrument, TrackerCommand::DeleteUnusedInstruments},
    {'I', TrackerCommand::NewBlockBefore, TrackerCommand::NewBlockAfterLast},
    {'J', TrackerCommand::JoinBlocks, TrackerCommand::SplitBlock},
    {'K', TrackerCommand::ClearTrackToEnd, TrackerCommand::ClearAllTracksToEnd},
    {'N', TrackerCommand::New, TrackerCommand::New},
    {'O', TrackerCommand::Open, TrackerCommand::Open},
    {'S', TrackerCommand::Save, TrackerCommand::Save},
    {'T', TrackerCommand::PitchSlide, TrackerCommand::PitchSlideUpDown},
};

} // namespace

void NoteEntry::toggle(std::uint32_t key) {
    options_.toggle(key);
}

bool NoteEntry::keyCommand(const KeyEvent& key) {
    const KeyModifiers& m = key.modifiers;
    // Every command path returns through run, which reports the key as handled; only the function
    // keys pass an argument, the programmable key index.
    const auto run = [this](TrackerCommand command, int argument = 0) {
        commands_.run(command, argument);
        return true;
    };
    // True means the key was consumed here; false leaves it to the caller, as for Enter, for keys
    // with no case and for Backspace outside edit mode.
    switch (key.key) {
    case Key::Escape:
        toggle(m.shift ? optkey::ToolbarChord : optkey::ToolbarEdit);
        return true;
    case Key::Spacing:
        toggle(optkey::ToolbarSpacing);
        return true;
    case Key::Backspace:
        // Backspace edits only while the ToolbarEdit option is on; Ctrl works on tracks, and Shift
        // turns deleting into inserting.
        if (!option(optkey::ToolbarEdit)) return false;
        if (m.ctrl) return run(m.shift ? TrackerCommand::InsertTrack : TrackerCommand::DeleteTrack);
        return run(m.shift ? TrackerCommand::InsertLine : TrackerCommand::DeleteLine);
    case Key::Tab:
        // Cycles the view page and wraps: on a block with 3 pages, page 2 goes to (2 + 1) % 3 = 0.
        // Without a block nothing changes, but the key is still consumed.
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
        if (m.shift || m.leftCtrl) {
            // The position lock is held while reading the current block, setting the new one and
            // clamping, and is released when the case returns.
            auto lock = song().position().lock();
            const auto blocks = static_cast<std::uint32_t>(song().blockCount());
            const std::uint32_t current = song().position().block();
            std::uint32_t target = 0;
            // Left Ctrl jumps to the first or last block; Shift alone steps one, stopping at the
            // ends: with 5 blocks, Down on block 4 gives min(5, 4) = 4 and Up on block 0 stays 0.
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
        // Sounding the line takes no position lock: the player's locks come
        // before it (the audio lock above all).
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
        // F1..F12 arrive as numbers 1..12 and become indexes 0..11; any other number is refused.
        const int index = key.number - 1;
        if (index < 0 || index > 11) return false;
        // Ctrl+Shift stores into and Shift applies the programmable key of this index; any other
        // Ctrl or Alt combination is not consumed.
        if (m.ctrl && m.shift) return run(TrackerCommand::StoreProgrammableKey, index);
        if (m.shift) return run(TrackerCommand::ApplyProgrammableKey, index);
        if (m.ctrl || m.alt) return false;
        // F1..F4 set the octave option, with the rule chosen by whether the current instrument is
        // MIDI.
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
            // Integer arithmetic: in a 64-line block F7 gives 64 * 2 / 4 = 32, and in a 63-line
            // block F6 gives 63 * 1 / 4 = 15.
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
        // Letter commands need Ctrl; without it Key::Other is not consumed.
        return m.ctrl && letterCommand(key);
    }
    return false;
}

bool NoteEntry::letterCommand(const KeyEvent& key) {
    const bool shift = key.modifiers.shift;
    switch (key.character) {
    case 'A':
        // Shift+A flips the command advance direction and sets the down option to the opposite of
        // the right one, so exactly one of them is on afterwards.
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
    default:
        break;
    }
    for (const LetterCommand& entry : kLetterCommands) {
        if (entry.letter != key.character) continue;
        commands_.run(shift ? entry.shifted : entry.plain, 0);
        return true;
    }
    return false;
}

bool NoteEntry::keypadCommand(const KeyEvent& key) {
    const KeyModifiers& m = key.modifiers;
    const Module& module = editor_.module();
    const int slot = module.currentInstrument();
    switch (key.key) {
    case Key::KeypadDigit:
        if (m.ctrl) {
            // Ctrl+keypad digit toggles a track: 1..9 give tracks 0..8 and 0 gives track 9.
            const int track = key.number == 0 ? 9 : key.number - 1;
            player_.setTrackEnabled(track, !player_.trackEnabled(track));
        } else {
            // Without Ctrl the digit picks within the current group of 16: on slot 0 (instrument
            // 1), pressing 1 gives 0 + 1 + 9 - 1 = slot 9.
            selectSlot(slotForKeypadDigit(key.number, slot));
        }
        return true;
    case Key::KeypadDot:
        // Dot steps 16 slots ahead, and from slot 47 up wraps to the first group at the same
        // position: slot 50 becomes 50 % 16 = 2.
        selectSlot(slotForNextGroup(slot));
        return true;
    case Key::KeypadPlus:
    case Key::KeypadMinus: {
        const bool up = key.key == Key::KeypadPlus;
        // Ctrl+Shift searches for a free instrument, Ctrl sets every track on (plus) or off
        // (minus), and plain or Shift steps 1 or 16 slots, clamped to the slot range.
        if (m.ctrl && m.shift) {
            // Choosing the instrument is no edit.
            if (up) {
                editor_.liveModule().selectNextFree();
            } else {
                editor_.liveModule().selectPreviousFree();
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
            // A cell's instrument number is its slot + 1 and 0 means no instrument, so an empty
            // cell leaves the selection alone.
            const std::uint8_t instrument = current->note(line(), track_).instrument;
            if (instrument != 0) selectSlot(instrument - 1);
        }
        return true;
    case Key::KeypadSlash:
        if (m.ctrl) {
            // Ctrl+slash solos the cursor's track: it is the only one left enabled.
            for (int track = 0; track < kTracks; ++track)
                player_.setTrackEnabled(track, track == track_);
        } else {
            editor_.liveModule().selectHighestUsed();
        }
        return true;
    default:
        return false;
    }
}

void NoteEntry::selectSlot(int slot) {
    editor_.liveModule().selectInstrument(slot); // a choice, not an edit
}

} // namespace sx
