#pragma once
// Note entry: what the tracker does with a key. The tracker widget turns its
// key events into KeyEvent (the key's position as a scan code, the layout's
// character, modifiers, auto-repeat) and hands them here; this class writes
// notes, instrument numbers and command digits through the edit layer (one
// undo step per key), moves the cursor by the advance and spacing rules,
// builds chords, previews notes and runs the keyboard command table. What
// belongs to other parts of the program (transport, range operations,
// files) goes out as a TrackerCommand.

#include "tracker_editing/note_keys.h"
#include "tracker_editing/programmable_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sx {

class CompoundEdit;
class EditOperation;
class ModuleEditor;
class Options;
struct CommandCell;
struct NoteCell;
class Block;
class Song;

enum class Key : std::uint8_t {
    Other, // a letter, digit or sign: see character and scanCode
    Escape,
    Spacing, // the key left of 1
    Backspace,
    Tab,
    Space,
    Enter,
    Delete,
    Up,
    Down,
    Left,
    Right,
    Function,    // F1..F12: number 1..12
    KeypadDigit, // number 0..9
    KeypadDot,
    KeypadPlus,
    KeypadMinus,
    KeypadStar,
    KeypadSlash,
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftCtrl = false; // the left Control key in particular
    bool alt = false;
};

struct KeyEvent {
    Key key = Key::Other;
    int number = 0;             // F-key 1..12, keypad digit 0..9
    char character = 0;         // the layout's character, upper case ('A', '7'), 0 if none
    std::uint16_t scanCode = 0; // the key's position (set-1 code), 0 when unknown
    KeyModifiers modifiers;
    bool autoRepeat = false;
};

// What note entry asks of the player.
class NotePlayer {
public:
    virtual ~NotePlayer() = default;
    // A live note on a track with an instrument slot.
    virtual void playNote(std::uint8_t note, int track, int slot) = 0;
    // Every track of a line of the current song's block.
    virtual void playLine(std::size_t block, int line) = 0;
    // Playing a song or a block (not live notes only).
    [[nodiscard]] virtual bool playingSong() const = 0;
    virtual void setTrackEnabled(int track, bool on) = 0;
    [[nodiscard]] virtual bool trackEnabled(int track) const = 0;
};

// Commands of the keyboard table that other parts of the program carry out.
enum class TrackerCommand : std::uint8_t {
    Stop,
    ContinueSong,
    ContinueBlock,
    PlayBlock,
    PlaySong,
    DeleteLine,
    InsertLine,
    DeleteTrack,
    InsertTrack,
    DeleteSelection,
    SelectTrack,
    SelectBlock,
    Copy,
    Cut,
    Paste,
    CopyBlock,
    CutBlock,
    PasteBlock,
    DeleteBlock,
    DeleteLastBlock,
    FindReplace,
    DeleteInstrument,
    DeleteUnusedInstruments,
    NewBlockBefore,
    NewBlockAfterLast,
    JoinBlocks,
    SplitBlock,
    ClearTrackToEnd,
    ClearAllTracksToEnd,
    New,
    Open,
    Save,
    PitchSlide,           // with command 03
    PitchSlideUpDown,     // with commands 01 and 02
    ApplyProgrammableKey, // argument 0..11
    StoreProgrammableKey, // argument 0..11
};

class TrackerCommands {
public:
    virtual ~TrackerCommands() = default;
    // Carries the command out; false when it is not available.
    virtual bool run(TrackerCommand command, int argument) = 0;
    [[nodiscard]] virtual bool hasSelection() const = 0;
};

// The spacing step from a line, down (or up): 1 with Spacing off; else
// counting 1..value, stopping early with auto-round at a multiple of the
// value. A value of 0 gives 0.
int spacingStep(int line, bool down, bool spacingOn, int value, bool autoRound);

class NoteEntry {
public:
    static constexpr int kColumns = 9; // note; instrument 2; command 2; level 4
    static constexpr int kTracks = 64;

    NoteEntry(ModuleEditor& editor, Options& options, NotePlayer& player,
              TrackerCommands& commands);

    // True when the key was handled; false passes it on.
    bool keyDown(const KeyEvent& key);
    // Ends a chord (auto-repeat releases do not).
    void keyUp(const KeyEvent& key);
    // A note from MIDI input (1..127, whatever the octave): entered and
    // previewed as a typed note key; its release ends a chord as a key-up.
    // `volume` (the key's velocity as a volume command) goes into the
    // command of the cell the note is written to.
    bool noteInput(std::uint8_t note, std::optional<CommandCell> volume = std::nullopt);
    void noteInputReleased();
    // A key typed in another window that none of its controls used: its
    // note is heard (as with Edit off), and nothing else happens, whatever
    // the key and the Edit switch: no cell is written, the cursor stays.
    // True when the key is a note key.
    bool auditionKey(const KeyEvent& key);

    // The cursor. The line is the current song's position line.
    [[nodiscard]] int track() const { return track_; }
    [[nodiscard]] int column() const { return columns_[static_cast<std::size_t>(track_)]; }
    [[nodiscard]] int page() const { return page_; }
    [[nodiscard]] int line() const;
    void setTrack(int track);
    void setColumn(int column);
    // A page at or beyond the block's page count selects page 0.
    void setPage(int page);
    // Brings track and page into the current block's range.
    void clampToBlock();

    [[nodiscard]] bool chordActive() const { return chordActive_; }

    // Shift+F1..F12: with Edit on, pastes the key's range at the cursor (and
    // selects it) or writes its unmasked parts into the cursor cell (selects
    // it, previews and advances as a note entry); with Edit off, a key whose
    // note and instrument are unmasked only previews its note.
    void applyProgrammableKey(const ProgrammableKey& key, Selection& selection);

private:
    enum class EntryResult { NotHandled, Handled, Preview };
    static constexpr int kLastColumn = kColumns - 1;
    static constexpr int kFirstCommandColumn = 3;

    // Entry points, chords, previews (note_entry.cpp).
    bool enterNote(const KeyEvent& key, std::optional<std::uint8_t> note);
    void chordStep(bool entered);
    void endChord();
    void preview(std::uint8_t note);

    // The keyboard command table (note_entry_keys.cpp).
    bool keyCommand(const KeyEvent& key);
    bool letterCommand(const KeyEvent& key);
    bool keypadCommand(const KeyEvent& key);
    void selectSlot(int slot);
    void toggle(std::uint32_t key);

    // The cursor (note_entry_cursor.cpp).
    void moveLine(bool down);
    void moveColumn(bool right, bool ctrl);
    // Moves the cursor line down by `step`, wrapping.
    void moveDown(int step);
    [[nodiscard]] int stepFrom(int line, bool down) const;

    // Writing cells (note_entry_cells.cpp).
    EntryResult entryStep(const KeyEvent& key, std::optional<std::uint8_t> note);
    EntryResult noteColumnEntry(const KeyEvent& key, std::optional<std::uint8_t> note);
    EntryResult digitEntry(const KeyEvent& key);
    using TrackMask = std::array<bool, kTracks>;
    using CellChange = std::function<void(NoteCell&, CommandCell&)>;
    // Changes the cells of the masked tracks on `count` lines from `first`
    // (on the current page), wrapping past the block's last line to the top.
    [[nodiscard]] std::unique_ptr<EditOperation> linesEdit(const std::string& name, int first,
                                                           int count, const TrackMask& tracks,
                                                           const CellChange& change) const;
    // The down-advance's step from the cursor line; adds the clearing of
    // the skipped lines to `edit` (the same undo step as the entry).
    int advanceDown(bool clearSkipped, const TrackMask& tracks, const CellChange& clear,
                    CompoundEdit& edit);
    void perform(std::unique_ptr<CompoundEdit> edit);

    [[nodiscard]] bool option(std::uint32_t key) const;
    [[nodiscard]] const Song& song() const;
    [[nodiscard]] const Block* block() const;
    [[nodiscard]] std::size_t blockIndex() const;
    [[nodiscard]] std::uint8_t defaultPitchNote() const;

    ModuleEditor& editor_;
    Options& options_;
    NotePlayer& player_;
    TrackerCommands& commands_;
    int track_ = 0;
    int page_ = 0;
    std::array<int, kTracks> columns_{};
    // The volume command of the MIDI note being entered, while it is.
    std::optional<CommandCell> inputVolume_;
    bool chordActive_ = false;
    bool chordEntered_ = false;
    int chordStartTrack_ = 0;
    std::array<bool, kTracks> chordTracks_{};
    int polyphonicTrack_ = 0;
};

} // namespace sx
