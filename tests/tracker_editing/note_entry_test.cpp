/*
 * Checks keyboard and MIDI note entry in the tracker. Pure functions map scan codes, function keys
 * and keypad digits to notes, octaves and instrument slots, and spacingStep gives how far the
 * cursor moves. NoteEntry takes key events and writes notes and commands into block 0 of the
 * current song through a ModuleEditor, so one keypress is one undo step. Options switch Edit,
 * chord, spacing and advance behaviour, while two fakes record the previews played and the
 * commands run.
 */
#include "tracker_editing/note_entry.h"
#include "tracker_editing/tracker_keys.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/module.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sx {
namespace {

// Scan codes of the keys used below.
constexpr std::uint16_t kZ = 0x2C, kX = 0x2D, kC = 0x2E, kQ = 0x10, kRightBracket = 0x1B;

// Records every note previewed and line played. All 64 tracks start enabled and no song is
// playing, so previews are never held back by the player.
struct FakePlayer final : NotePlayer {
    struct Played {
        std::uint8_t note;
        int track;
        int slot;
        bool operator==(const Played&) const = default;
    };
    std::vector<Played> notes;
    std::vector<int> lines;
    std::array<bool, 64> enabled{};
    bool songPlaying = false;
    FakePlayer() { enabled.fill(true); }
    void playNote(std::uint8_t note, int track, int slot) override {
        notes.push_back({note, track, slot});
    }
    void playLine(std::size_t, int line) override { lines.push_back(line); }
    [[nodiscard]] bool playingSong() const override { return songPlaying; }
    void setTrackEnabled(int track, bool on) override { enabled[std::size_t(track)] = on; }
    [[nodiscard]] bool trackEnabled(int track) const override {
        return enabled[std::size_t(track)];
    }
};

// Records each command with its argument and reports every one as handled; whether a selection
// exists is set by the test.
struct FakeCommands final : TrackerCommands {
    std::vector<std::pair<TrackerCommand, int>> run_;
    bool selection = false;
    bool run(TrackerCommand command, int argument) override {
        run_.emplace_back(command, argument);
        return true;
    }
    [[nodiscard]] bool hasSelection() const override { return selection; }
};

// entry is declared last because members are built in declaration order; the editor, options and
// fakes it takes by reference must exist first.
struct Fixture {
    ModuleEditor editor;
    Options options;
    FakePlayer player;
    FakeCommands commands;
    NoteEntry entry{editor, options, player, commands};

    // Edit on and octave 3 by default, so a plain Z writes note 37.
    Fixture(int lines = 16, int tracks = 4) {
        block().resize(lines, tracks);
        // A sample in slot 0, so previews sound.
        editor.liveModule().setSampleData(0, std::make_unique<SampleData>(16, false, true));
        options.set(optkey::ToolbarEdit, 1);
        options.set(optkey::KeyboardOctaves, 3);
    }
    Block& block() { return *editor.liveModule().currentSong().block(0); }
    SongPosition& position() { return editor.liveModule().currentSong().position(); }
    // Scan-code events carry no character, so they go down the note-key path; repeat marks an
    // auto-repeat.
    bool press(std::uint16_t scanCode, KeyModifiers modifiers = {}, bool repeat = false) {
        return entry.keyDown({Key::Other, 0, 0, scanCode, modifiers, repeat});
    }
    void release(std::uint16_t scanCode, bool repeat = false) {
        entry.keyUp({Key::Other, 0, 0, scanCode, {}, repeat});
    }
    // number carries a function key's or keypad digit's index.
    bool key(Key k, KeyModifiers modifiers = {}, int number = 0) {
        return entry.keyDown({k, number, 0, 0, modifiers, false});
    }
    bool character(char c, KeyModifiers modifiers = {}) {
        return entry.keyDown({Key::Other, 0, c, 0, modifiers, false});
    }
    std::uint8_t noteAt(int line, int track = 0) { return block().note(line, track).note; }
};

TEST(NoteKeys, KeysGiveNotesByPositionAndOctave) {
    struct Case {
        std::uint16_t scanCode;
        bool shift;
        int octave;
        std::optional<std::uint8_t> note;
    };
    // A note is the key's offset from Z + 12 × octave + 1. Z at octave 3 gives 37, and Q is 12
    // above Z, so Q at octave 9 gives 121. P at octave 9 would be 29 + 108 = 137, which is past
    // the top and gives nothing.
    const Case cases[] = {
        {kZ, false, 0, 1},
        {kQ, false, 0, 13},
        {kZ, false, 3, 37},
        {kQ, false, 9, 121},
        {0x19, false, 7, 113},
        {0x19, false, 9, std::nullopt},          // P: 28
        {kRightBracket, false, 9, std::nullopt}, // offset 31 + 109 = 140
        {0x2C + 100, false, 0, std::nullopt},    // no such key
        {0x3B, false, 0, std::nullopt},          // F1's position gives no note
        {0x21, false, 5, note::Default},
        {0x21, true, 5, 49},
        {0x02, true, 0, note::Rate11k},
        {0x03, true, 0, note::Rate22k},
        {0x05, true, 0, note::Rate44k},
        {0x1F, true, 0, note::Off},
        {0x1F, false, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteForKey({c.scanCode, c.shift}, c.octave, 49), c.note)
            << "scan code " << c.scanCode << " octave " << c.octave;
}

TEST(NoteKeys, OctaveKeysForSampledAndMidiInstruments) {
    struct Case {
        int key; // 0..3 for F1..F4
        int octave;
        bool midi;
        int expected;
    };
    // The same F key gives different octaves for MIDI instruments, and for MIDI the result also
    // depends on the current octave.
    const Case cases[] = {
        {0, 3, false, 1}, {0, 1, false, 0}, {3, 0, false, 4}, // sampled
        {0, 2, true, 1},  {0, 1, true, 0},  {0, 0, true, 2},  {0, 7, true, 2}, {1, 9, true, 3},
        {2, 0, true, 4},  {3, 5, true, 6},  {3, 9, true, 5},  {3, 2, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(octaveForKey(c.key, c.octave, c.midi), c.expected)
            << "F" << c.key + 1 << " from " << c.octave << (c.midi ? " (MIDI)" : "");
}

TEST(NoteKeys, KeypadSelectsInstrumentsInGroupsOfSixteen) {
    struct Case {
        int digit;
        int slot;
        int expected;
    };
    // Slots are one below the instrument numbers in the comments. Pressing the digit already
    // selected adds 9 to the slot, so slot 0 (instrument 1) with 1 again gives slot 9 (0x0A).
    const Case cases[] = {
        {1, 0, 9},   // instrument 1 selected, 1 again: 0x0A
        {1, 9, 0},   // instrument 0x0A: 1 gives 1
        {0, 0, 15},  // 0 in the first group: 0x10
        {0, 20, 15}, // group 0x10: 0 gives 0x10
        {5, 19, 20}, // 0x14 selected: 5 gives 0x15
        {5, 20, 29}, // 0x15 selected, 5 again: 0x1E
        {6, 21, 30}, // 0x16 selected, 6 again: 0x1F
        {9, 47, 56}, // group 0x30: 0x39
    };
    for (const Case& c : cases)
        EXPECT_EQ(slotForKeypadDigit(c.digit, c.slot), c.expected)
            << "digit " << c.digit << " at slot " << c.slot;
    // The next group of sixteen goes from 0x04 to 0x14, and from group 0x30 back round to 0x10.
    EXPECT_EQ(slotForNextGroup(3), 19);
    EXPECT_EQ(slotForNextGroup(47), 15);
}

TEST(NoteEntry, SpacingStepsWithAndWithoutAutoRound) {
    struct Case {
        int line;
        bool down;
        bool on;
        int value;
        bool round;
        int step;
    };
    const Case cases[] = {
        {5, true, true, 4, true, 3},   {8, true, true, 4, true, 4},  {5, true, true, 4, false, 4},
        {5, false, true, 4, true, 1},  {5, true, false, 4, true, 1}, {5, true, true, 0, true, 0},
        {5, true, true, -3, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spacingStep(c.line, c.down, c.on, c.value, c.round), c.step)
            << "line " << c.line << " value " << c.value;
}

TEST(NoteEntry, NoteAdvancesWithSpacingAndAutoRound) {
    Fixture f;
    f.options.set(optkey::ToolbarSpacing, 1);
    f.options.set(optkey::KeyboardSpacingValue, 4);
    f.options.set(optkey::KeyboardAutoRoundSpacing, 1);
    f.position().setLine(5);
    f.press(kZ);
    EXPECT_EQ(f.noteAt(5), 37);
    EXPECT_EQ(f.entry.line(), 8);
    f.press(kX);
    EXPECT_EQ(f.entry.line(), 12);
    // Slot 0 is selected, and it is written as instrument 1.
    EXPECT_EQ(f.block().note(5, 0).instrument, 1);
}

TEST(NoteEntry, SpacingZeroKeepsEntriesInPlaceButCursorKeysMove) {
    Fixture f;
    f.options.set(optkey::ToolbarSpacing, 1);
    f.options.set(optkey::KeyboardSpacingValue, 0);
    f.position().setLine(3);
    f.press(kZ);
    EXPECT_EQ(f.entry.line(), 3);
    f.key(Key::Down);
    EXPECT_EQ(f.entry.line(), 4);
    f.key(Key::Up);
    f.key(Key::Up);
    // Spacing 0 stops only note entry from moving; Down and Up still move one line each.
    EXPECT_EQ(f.entry.line(), 2);
}

TEST(NoteEntry, WrapFromTheLastLineClearsTheSkippedLinesButNeverTheNewNote) {
    Fixture f(16);
    f.options.set(optkey::ToolbarSpacing, 1);
    f.options.set(optkey::KeyboardSpacingValue, 3);
    f.options.set(optkey::KeyboardClearSkippedNotesSpacing, 1);
    for (int line = 0; line < 16; ++line)
        f.block().note(line, 0) = NoteCell{50, 1};
    f.position().setLine(15);
    f.press(kZ);
    EXPECT_EQ(f.noteAt(15), 37);
    EXPECT_EQ(f.noteAt(0), 0);
    EXPECT_EQ(f.noteAt(1), 0);
    EXPECT_EQ(f.noteAt(2), 50);
    EXPECT_EQ(f.entry.line(), 2);
    // One undo step puts back the note and both cleared lines.
    f.editor.undo();
    EXPECT_EQ(f.noteAt(15), 50);
    EXPECT_EQ(f.noteAt(0), 50);
    EXPECT_EQ(f.noteAt(1), 50);

    // A step longer than the block never clears the line just written.
    Fixture g(8);
    g.options.set(optkey::ToolbarSpacing, 1);
    g.options.set(optkey::KeyboardSpacingValue, 16);
    g.options.set(optkey::KeyboardClearSkippedNotesSpacing, 1);
    for (int line = 0; line < 8; ++line)
        g.block().note(line, 0) = NoteCell{50, 1};
    g.position().setLine(2);
    g.press(kZ);
    EXPECT_EQ(g.noteAt(2), 37);
    for (int line : {0, 1, 3, 7})
        EXPECT_EQ(g.noteAt(line), 0) << line;
}

TEST(NoteEntry, CommandDigitsReplaceNibblesAndColumnEightGoesBackToThree) {
    Fixture f;
    f.options.set(optkey::KeyboardAdvanceRightCmds, 1);
    f.options.set(optkey::KeyboardAdvanceDownCmds, 1);
    // Column 3 is the command's first digit. Six digits fill columns 3 to 8, giving command 0x1F
    // and level bytes 0xA2 and 0x07.
    f.entry.setColumn(3);
    for (char digit : {'1', 'F', 'A', '2', '0', '7'})
        f.character(digit);
    EXPECT_EQ(f.block().command(0, 0, 0), (CommandCell{0x1F, 0xA2, 0x07, 0}));
    EXPECT_EQ(f.entry.line(), 1) << "column 8 advanced down";
    // After column 8, advancing right goes back to column 3 while advancing down moves to the next
    // line.
    EXPECT_EQ(f.entry.column(), 3);
    // A key that is no digit is not handled in a digit column.
    EXPECT_FALSE(f.character('G'));
}

TEST(NoteEntry, DeleteAndEnterInTheNoteColumn) {
    Fixture f;
    f.options.set(optkey::KeyboardAdvanceDownNotes, 0);
    f.editor.liveModule().selectInstrument(4);
    f.block().note(0, 0) = NoteCell{40, 2};
    f.block().command(0, 0, 0) = CommandCell{0x0C, 0x20, 0, 0};
    f.key(Key::Delete);
    // Delete in the note column clears the note and instrument only; Ctrl+Delete is needed to
    // clear the command.
    EXPECT_EQ(f.block().note(0, 0), (NoteCell{0, 0}));
    EXPECT_EQ(f.block().command(0, 0, 0).command, 0x0C) << "Delete keeps the command";
    f.key(Key::Delete, {.ctrl = true});
    EXPECT_EQ(f.block().command(0, 0, 0), CommandCell{});
    f.key(Key::Enter);
    // Enter writes no note but the selected slot 4, as instrument 5, which prints as "-|-".
    EXPECT_EQ(f.block().note(0, 0), (NoteCell{0, 5}));
    EXPECT_EQ(noteText(f.block().note(0, 0)), "-|-");
}

TEST(NoteEntry, AChordOfThreeKeysWritesThreeTracksAndAdvancesOnce) {
    Fixture f;
    f.options.set(optkey::ToolbarChord, 1);
    f.options.set(optkey::KeyboardAdvanceDownNotes, 1);
    f.press(kZ);
    f.press(kX);
    f.press(kX, {}, /*repeat=*/true); // auto-repeat adds nothing
    f.press(kC);
    f.release(kX, /*repeat=*/true); // an auto-repeat release keeps the chord
    // Neither the repeated press nor the repeated release of X changes the chord.
    EXPECT_TRUE(f.entry.chordActive());
    // With a chord, each new key takes the next track on the same line: Z, X and C at octave 3
    // give 37, 39 and 41.
    EXPECT_EQ(f.noteAt(0, 0), 37);
    EXPECT_EQ(f.noteAt(0, 1), 39);
    EXPECT_EQ(f.noteAt(0, 2), 41);
    f.release(kZ);
    // A real release ends the chord; the cursor goes back to its first track and advances one line
    // for the whole chord.
    EXPECT_FALSE(f.entry.chordActive());
    EXPECT_EQ(f.entry.track(), 0);
    EXPECT_EQ(f.entry.line(), 1);
    EXPECT_EQ(f.player.notes.size(), 3u);
}

// MIDI input: the key's own note whatever the octave, entered as a typed
// note; a chord of MIDI notes ends when a note is released.
TEST(NoteEntry, MidiNotesAreTypedNotesAndTheirReleaseEndsAChord) {
    Fixture f;
    f.options.set(optkey::KeyboardAdvanceDownNotes, 1);
    // A MIDI note is written at its own pitch, whatever the octave option, and advances like a
    // typed note.
    EXPECT_TRUE(f.entry.noteInput(61));
    EXPECT_EQ(f.noteAt(0), 61);
    EXPECT_EQ(f.block().note(0, 0).instrument, 1);
    EXPECT_EQ(f.entry.line(), 1);
    // 0 and note-off are refused, and a refused note does not move the cursor.
    EXPECT_FALSE(f.entry.noteInput(0));
    EXPECT_FALSE(f.entry.noteInput(note::Off)); // 128 is no pitch
    EXPECT_EQ(f.entry.line(), 1);

    f.options.set(optkey::ToolbarChord, 1);
    f.entry.noteInput(60);
    f.entry.noteInput(64);
    EXPECT_TRUE(f.entry.chordActive());
    f.entry.noteInputReleased();
    EXPECT_FALSE(f.entry.chordActive());
    EXPECT_EQ(f.noteAt(1, 0), 60);
    EXPECT_EQ(f.noteAt(1, 1), 64);
    EXPECT_EQ(f.entry.track(), 0);
    EXPECT_EQ(f.entry.line(), 2);

    // The velocity as a volume command goes beside its own note only.
    f.options.set(optkey::ToolbarChord, 0);
    CommandCell volume;
    volume.command = 0x0C;
    volume.levelHigh = 0x40;
    EXPECT_TRUE(f.entry.noteInput(62, volume));
    EXPECT_TRUE(f.entry.noteInput(63));
    EXPECT_EQ(f.block().command(2, 0, 0).command, 0x0C);
    EXPECT_EQ(f.block().command(2, 0, 0).levelHigh, 0x40);
    EXPECT_EQ(f.noteAt(3), 63);
    EXPECT_EQ(f.block().command(3, 0, 0).command, 0);
}

TEST(NoteEntry, PolyphonicPlayCyclesOverTheBlocksTracks) {
    Fixture f(16, 4);
    f.options.set(optkey::ToolbarEdit, 0);
    f.options.set(optkey::KeyboardPolyphonicPlay, 1);
    for (int i = 0; i < 5; ++i)
        f.press(kZ);
    std::vector<int> tracks;
    for (const auto& played : f.player.notes)
        tracks.push_back(played.track);
    // With four tracks the fifth preview goes round to track 0.
    EXPECT_EQ(tracks, (std::vector<int>{0, 1, 2, 3, 0}));
    // Edit is off, so previews still play but nothing is written to the block.
    EXPECT_EQ(f.noteAt(0), 0) << "Edit off writes nothing";
    // No preview for an empty slot or a note-off.
    f.editor.liveModule().selectInstrument(7);
    f.press(kZ);
    f.editor.liveModule().selectInstrument(0);
    f.press(0x1F, {.shift = true});
    // Slot 7 holds no sample and Shift with scan code 0x1F gives a note-off, so neither adds a
    // preview.
    EXPECT_EQ(f.player.notes.size(), 5u);
}

TEST(NoteEntry, KeyCommandsGoWhereTheyBelong) {
    Fixture f;
    f.key(Key::Escape);
    // Escape turns Edit off, and Shift+Escape turns chord mode on.
    EXPECT_EQ(f.options.get(optkey::ToolbarEdit), 0);
    f.key(Key::Escape, {.shift = true});
    EXPECT_EQ(f.options.get(optkey::ToolbarChord), 1);
    f.key(Key::Space, {.ctrl = true, .alt = true});
    f.character('V', {.shift = true, .ctrl = true});
    f.key(Key::Function, {.shift = true}, 3);
    f.key(Key::Backspace); // Edit is off: not a command
    // Shift with function key 3 runs programmable key 2, one below the key's number.
    EXPECT_EQ(f.commands.run_, (std::vector<std::pair<TrackerCommand, int>>{
                                   {TrackerCommand::PlayBlock, 0},
                                   {TrackerCommand::PasteBlock, 0},
                                   {TrackerCommand::ApplyProgrammableKey, 2}}));
    f.key(Key::Function, {}, 2);
    // A plain F2 sets the octave to 2.
    EXPECT_EQ(f.options.get(optkey::KeyboardOctaves), 2);
    f.key(Key::Function, {}, 7);
    EXPECT_EQ(f.entry.line(), 8) << "F7: half the block";
    f.key(Key::KeypadDigit, {.ctrl = true}, 3);
    // Ctrl with keypad digit 3 turns off the track with index 2.
    EXPECT_FALSE(f.player.enabled[2]);
}

TEST(NoteEntry, CursorKeysMoveThroughColumnsAndTracksAndTabPages) {
    Fixture f(16, 3);
    f.block().setPages(2);
    f.key(Key::Left);
    // Left from the first column of track 0 wraps to column 8 of the last track, and Right wraps
    // back.
    EXPECT_EQ(f.entry.track(), 2);
    EXPECT_EQ(f.entry.column(), 8);
    f.key(Key::Right);
    EXPECT_EQ(f.entry.track(), 0);
    EXPECT_EQ(f.entry.column(), 0);
    f.key(Key::Tab);
    // With two pages, Tab steps to page 1 and then back round to page 0.
    EXPECT_EQ(f.entry.page(), 1);
    f.key(Key::Tab);
    EXPECT_EQ(f.entry.page(), 0);
}

// The manual's keys page is made from trackerKeys(): a Ctrl key that note
// entry takes must have its row there, or musicians never learn of it.
TEST(TrackerKeys, EveryControlLetterNoteEntryTakesIsListed) {
    std::set<std::string> listed;
    for (const TrackerKeyRow& row : trackerKeys()) {
        std::string_view keys = row.keys;
        while (!keys.empty()) {
            // A row may list several keys separated by " / "; when find gives npos, min makes the
            // last piece run to the end.
            const std::size_t end = std::min(keys.find(" / "), keys.size());
            listed.emplace(keys.substr(0, end));
            // The min keeps remove_prefix within the view after the last piece, where end + 3
            // would go past its size.
            keys.remove_prefix(std::min(end + 3, keys.size()));
        }
    }
    for (const bool shift : {false, true}) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            // Each letter gets a fresh Fixture, so state left by an earlier key does not carry
            // over to the next one.
            Fixture f;
            KeyModifiers modifiers;
            modifiers.ctrl = modifiers.leftCtrl = true;
            modifiers.shift = shift;
            // Only letters that note entry reports as handled must be listed.
            if (!f.character(letter, modifiers)) continue;
            const std::string name = std::string(shift ? "Ctrl+Shift+" : "Ctrl+") + letter;
            EXPECT_TRUE(listed.count(name)) << name << " is not in trackerKeys()";
        }
    }
}

} // namespace
} // namespace sx
