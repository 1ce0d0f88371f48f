/*
 * Tests the range tools. Transpose is checked with its out-of-range modes and its instrument
 * filter, followed by volume echo, spreading, organizing instruments, find and replace, and
 * generating command slides and pitch slides. Each case sets up blocks through a Fixture, whose
 * RangeContext ties the editor, clipboards and selection together, then calls a `tools::` function
 * and reads the cells back. The slide tests find rows by name in `selectorRows()`, which must list
 * 60 rows. Organizing instruments is also checked for a full undo.
 */
#include "tracker_editing/range_tools.h"

#include "edit/module_editor.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "module_content.h"
#include "recording_sink.h"
#include "tracker_editing/command_selector.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

struct Fixture {
    ModuleEditor editor;
    RangeClipboards clipboards;
    Selection selection;
    RangeContext context{editor, clipboards, selection};

    Fixture(int lines = 16, int tracks = 4) { block().resize(lines, tracks); }
    Block& block(std::size_t index = 0) { return *editor.liveModule().currentSong().block(index); }
};

TEST(RangeTools, TransposeModesAtTheEdgesOfTheRange) {
    struct Case {
        std::uint8_t note;
        int amount;
        OutOfRangeNotes mode;
        NoteCell expected;
    };
    // A result outside the note range keeps the note under ChangeOctave and LeaveUnchanged and
    // clears the cell under Delete. Delete does not touch 20 − 1 = 19, which is still in range.
    // note::Off and note::Rate44k are never transposed.
    const Case cases[] = {
        {120, 12, OutOfRangeNotes::ChangeOctave, {120, 1}},
        {120, 12, OutOfRangeNotes::LeaveUnchanged, {120, 1}},
        {120, 12, OutOfRangeNotes::Delete, {0, 0}},
        {5, -12, OutOfRangeNotes::ChangeOctave, {5, 1}},
        {20, -1, OutOfRangeNotes::Delete, {19, 1}},
        {note::Off, 12, OutOfRangeNotes::ChangeOctave, {note::Off, 1}},
        {note::Rate44k, -12, OutOfRangeNotes::Delete, {note::Rate44k, 1}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.block().note(3, 1) = NoteCell{c.note, 1};
        tools::transpose(f.context, c.amount, c.mode, {ToolArea::CurrentBlock, false});
        EXPECT_EQ(f.block().note(3, 1), c.expected) << int(c.note) << " by " << c.amount;
    }
}

TEST(RangeTools, TransposeFollowsTheInstrumentInEffectWithTheFilter) {
    Fixture f;
    // With the filter on, only notes played with the selected instrument move. A note with
    // instrument 0 counts as the last instrument named above it in the track.
    f.editor.liveModule().selectInstrument(1); // instrument 2
    f.block().note(0, 0) = NoteCell{30, 2};
    f.block().note(1, 0) = NoteCell{30, 0}; // instrument 2 still in effect
    f.block().note(2, 0) = NoteCell{30, 3};
    f.block().note(3, 0) = NoteCell{30, 0}; // instrument 3 in effect
    tools::transpose(f.context, 1, OutOfRangeNotes::ChangeOctave, {ToolArea::CurrentTrack, true});
    EXPECT_EQ(f.block().note(0, 0).note, 31);
    EXPECT_EQ(f.block().note(1, 0).note, 31);
    EXPECT_EQ(f.block().note(2, 0).note, 30);
    EXPECT_EQ(f.block().note(3, 0).note, 30);
    // A command-part selection makes it do nothing.
    f.selection = Selection::of(0, 0, 4, 1, PartMode::Commands);
    // With a selection made in Commands mode there are no notes to transpose, even though the area
    // asks for the whole block.
    tools::transpose(f.context, 1, OutOfRangeNotes::ChangeOctave, {ToolArea::CurrentBlock, false});
    EXPECT_EQ(f.block().note(0, 0).note, 31);
}

TEST(RangeTools, VolumeEchoHalvesDownToTheMinimum) {
    Fixture f(32, 2);
    f.block().note(0, 0) = NoteCell{37, 1};
    f.block().command(0, 0, 0) = CommandCell{cmd::SetVolume, 64, 0, 0};
    f.block().note(0, 1) = NoteCell{37, 1};
    f.block().command(0, 1, 0) = CommandCell{cmd::SetVolume, 64, 0, 0};
    f.block().note(12, 1) = NoteCell{50, 1}; // stops track 1's echo
    f.selection = Selection::of(0, 0, 32, 2);
    tools::volumeEcho(f.context, 4, 2);
    std::vector<int> volumes;
    for (int line = 4; line < 32; line += 4)
        if (f.block().note(line, 0).note == 37)
            volumes.push_back(f.block().command(line, 0, 0).levelHigh);
    EXPECT_EQ(volumes, (std::vector<int>{32, 16, 8, 4, 2}));
    EXPECT_EQ(f.block().note(24, 0), NoteCell{});
    EXPECT_EQ(f.block().note(8, 1).note, 37);
    EXPECT_EQ(f.block().note(12, 1).note, 50);
    EXPECT_EQ(f.block().note(16, 1), NoteCell{}) << "the occupied cell ends the echo";
    // Running the echo clears the selection.
    EXPECT_FALSE(f.selection.present);
}

TEST(RangeTools, SpreadTurnsAColumnIntoADiagonal) {
    Fixture f(8, 4);
    for (int line = 0; line < 8; ++line)
        f.block().note(line, 0) = NoteCell{std::uint8_t(10 + line), 1};
    f.selection = Selection::of(0, 0, 8, 4);
    // The column in track 0 spreads across the four tracks in turn, so line n's note ends up on
    // track n % 4.
    tools::spreadSelection(f.context);
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(f.block().note(line, line % 4).note, 10 + line) << line;
    EXPECT_EQ(f.block().note(1, 0), NoteCell{});
}

TEST(RangeTools, OrganizeMovesSlotsDownAndRenumbersEveryNote) {
    Fixture f;
    Module& module = f.editor.liveModule();
    for (int slot : {0, 5, 9}) {
        // Slots 0, 5 and 9 are filled, leaving gaps. Notes name an instrument as slot + 1, so 6
        // means slot 5 and 10 means slot 9.
        module.setSampleData(slot, std::make_unique<SampleData>(8, false, false));
        module.instrument(slot).setName("slot " + std::to_string(slot));
    }
    f.block().note(0, 0) = NoteCell{30, 6};
    f.block().note(1, 0) = NoteCell{30, 10};
    module.appendSong().block(0)->note(0, 0) = NoteCell{30, 10};
    const std::string before = test::moduleContent(module);
    ASSERT_TRUE(tools::organizeInstruments(f.editor));
    EXPECT_EQ(module.instrument(1).name(), "slot 5");
    EXPECT_EQ(module.instrument(2).name(), "slot 9");
    EXPECT_FALSE(module.slotInUse(9));
    // Once the slots are packed down to 0, 1 and 2, every note is renumbered to match, in this
    // block and in the second song too.
    EXPECT_EQ(f.block().note(0, 0).instrument, 2);
    EXPECT_EQ(f.block().note(1, 0).instrument, 3);
    EXPECT_EQ(module.song(1)->block(0)->note(0, 0).instrument, 3);
    // A single undo brings back both the slot layout and every renumbered note.
    f.editor.undo();
    EXPECT_TRUE(test::moduleContent(module) == before);
}

TEST(RangeTools, FindStepsAcrossBlocksBothWays) {
    test::SinkScope sink;
    Fixture f(8, 2);
    Song& song = f.editor.liveModule().currentSong();
    song.appendBlock(std::make_unique<Block>(8, 2, 2));
    song.block(1)->command(5, 1, 1) = CommandCell{0x0C, 0x40, 0, 0};
    f.block().command(2, 0, 0) = CommandCell{0x0C, 0x41, 0, 0};
    MaskedCell source;
    source.command = CommandCell{0x0C, 0x40, 0, 0};
    // The masked parts exclude the note, the instrument and some level digits, among them the ones
    // where 0x40 and 0x41 differ. So both planted commands match.
    source.mask = cellmask::Note | cellmask::InstrumentHigh | cellmask::InstrumentLow |
                  cellmask::LevelHighLow | cellmask::LevelLowHigh | cellmask::LevelLowLow;
    ASSERT_TRUE(tools::find(f.context, source, true));
    EXPECT_EQ(song.position().block(), 0u);
    EXPECT_EQ(f.context.line, 2);
    ASSERT_TRUE(tools::find(f.context, source, true));
    EXPECT_EQ(song.position().block(), 1u);
    EXPECT_EQ(song.position().line(), 5);
    EXPECT_EQ(f.context.track, 1);
    EXPECT_EQ(f.context.page, 1);
    // With no further match, find returns false and posts a status message.
    EXPECT_FALSE(tools::find(f.context, source, true));
    EXPECT_EQ(sink.sink.statusTexts.back(), "No match found.");
    // Searching backward from block 1 goes back to the match in block 0.
    ASSERT_TRUE(tools::find(f.context, source, false));
    EXPECT_EQ(song.position().block(), 0u);
    EXPECT_EQ(f.context.line, 2);

    // Replace writes the destination's unmasked parts on every matching page.
    MaskedCell destination;
    destination.command = CommandCell{0x0D, 0x20, 0, 0};
    destination.mask = cellmask::Note | cellmask::InstrumentHigh | cellmask::InstrumentLow;
    // The count of 2 is one for each matching cell in the song, and both are written with the
    // destination's unmasked command.
    EXPECT_EQ(tools::replaceAll(f.context, source, destination, {ToolArea::CurrentSong, false}), 2);
    EXPECT_EQ(song.block(1)->command(5, 1, 1), (CommandCell{0x0D, 0x20, 0, 0}));
}

TEST(RangeTools, SlidesInterpolateEachLayoutKind) {
    // `rowOf()` looks up a row by its exact display name and returns -1 if it is missing. That
    // makes the assert below fail with the row's name.
    const auto rows = selectorRows();
    ASSERT_EQ(rows.size(), 60u);
    const auto rowOf = [&](std::string_view name) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return int(i);
        return -1;
    };
    struct Case {
        std::string_view row;
        SelectorChoice start;
        SelectorChoice end;
        CommandCell first, middle, last;
    };
    const Case cases[] = {
        {"[0C] Set Volume",
         {0, 0, 0},
         {0, 64, 0},
         {0x0C, 0, 0, 0},
         {0x0C, 32, 0, 0},
         {0x0C, 64, 0, 0}},
        {"[03] Portamento",
         {0, 0, 0},
         {0, 1, 0},
         {0x03, 0, 0, 0},
         {0x03, 0, 0x80, 0},
         {0x03, 1, 0, 0}},
        {"[04] Vibrato (deeper)",
         {0, 0, 8},
         {0, 8, 0},
         {0x04, 0x08, 0, 0},
         {0x04, 0x44, 0, 0},
         {0x04, 0x80, 0, 0}},
        {"[00] No Command/Arpeggio",
         {0, 0, 0},
         {0, 4, 8},
         {0, 0, 0, 0},
         {0, 0, 0x24, 0},
         {0, 0, 0x48, 0}},
        {"[0D] Volume Slide",
         {0, 8, 0},
         {0, -8, 0},
         {0x0D, 0x80, 0, 0},
         {0x0D, 0x44, 0, 0},
         {0x0D, 0x08, 0, 0}},
        {"[2B] Pan Slide", // a signed level high beside level low
         {0, -8, 1},
         {0, 8, 1},
         {0x2B, 0xF8, 1, 0},
         {0x2B, 0, 1, 0},
         {0x2B, 8, 1, 0}},
        {"[2E] Track Pan",
         {0, -16, 0},
         {0, 16, 0},
         {0x2E, 0xF0, 0, 0},
         {0x2E, 0, 0, 0},
         {0x2E, 16, 0, 0}},
        {"[25] Set Filter Type/Resonance",
         {0, 0, 0},
         {0, 4094, 2},
         {0x25, 0, 0, 0},
         {0x25, 0x7F, 0xF1, 0},
         {0x25, 0xFF, 0xE2, 0}},
        {"[0FF1] Play Note Twice",
         {0, 0, 0},
         {0, 0, 0},
         {0x0F, 0xF1, 0, 0},
         {0x0F, 0xF1, 0, 0},
         {0x0F, 0xF1, 0, 0}},
    };
    for (const Case& c : cases) {
        Fixture f(9, 1);
        SelectorChoice start = c.start, end = c.end;
        // The start and end must share one row. Only their values differ, and those are what get
        // interpolated.
        start.row = end.row = rowOf(c.row);
        ASSERT_GE(start.row, 0) << c.row;
        f.selection = Selection::of(0, 0, 9, 1);
        ASSERT_TRUE(tools::generateSlides(f.context, start, end));
        EXPECT_EQ(f.block().command(0, 0, 0), c.first) << c.row;
        EXPECT_EQ(f.block().command(4, 0, 0), c.middle) << c.row;
        EXPECT_EQ(f.block().command(8, 0, 0), c.last) << c.row;
    }
}

TEST(RangeTools, PitchSlidesNeedARateAtBothEnds) {
    // Command 03 from C-3 down to the cursor at C-2: a portamento that
    // lands exactly, its note moved to the slide's first line.
    Fixture f(16, 1);
    // Six ticks per line go into the comparison below, which converts the summed portamento rates
    // into a total pitch change.
    f.editor.liveModule().currentSong().setTicksPerLine(6);
    f.block().note(0, 0) = NoteCell{37, 1};
    f.block().note(4, 0) = NoteCell{25, 1};
    f.context.line = 1;
    ASSERT_TRUE(tools::generatePitchSlide(f.context, true));
    EXPECT_EQ(f.block().note(4, 0), NoteCell{});
    EXPECT_EQ(f.block().note(1, 0), (NoteCell{25, 1}));
    std::int64_t total = 0;
    for (int line = 1; line <= 4; ++line) {
        EXPECT_EQ(f.block().command(line, 0, 0).command, cmd::Portamento);
        total += f.block().command(line, 0, 0).argument();
    }
    const std::int64_t periods = 3579545 / 4186 - 3579545 / 8372; // C-2 and C-3 at finetune 0
    // The summed arguments, scaled by ticks and fixed point, must cover the period distance
    // between the two notes, with a shortfall of at most 6 × 256 allowed for rounding.
    EXPECT_GE(total * 6 * 256, periods * 65536 - 6 * 256);

    // A note-off at either end has no rate: nothing happens, nothing breaks.
    Fixture g(8, 1);
    g.block().note(0, 0) = NoteCell{note::Off, 1};
    g.block().note(4, 0) = NoteCell{30, 1};
    g.context.line = 0;
    // A note-off gives no rate, so the slide is refused, and with nothing written the module stays
    // unmodified.
    EXPECT_FALSE(tools::generatePitchSlide(g.context, false));
    EXPECT_FALSE(g.editor.modified());
}

} // namespace
} // namespace sx
