/*
 * Checks how note and command cells print as tracker text and where a command's byte argument is
 * stored. It also checks how a Block keeps its contents through resizes and page changes, reports
 * bad indexes, finds the instrument above a line and limits its sizes. numberedBlock fills every
 * note and command with values derived from their position, so kept or moved cells can be told
 * apart after each change. Out-of-range reports are caught through test::SinkScope, whose sink
 * records each message shown.
 */
#include "model/block.h"
#include "model/cells.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(CellText, NotesAndSpecialValues) {
    struct Case {
        NoteCell cell;
        const char* text;
    };
    const Case cases[] = {
        {{1, 0}, "C-1"},   {{13, 0}, "C-2"},  {{121, 0}, "C-B"}, {{127, 0}, "F#B"},
        {{0, 0}, "---"},   {{0, 5}, "-|-"},   {{128, 0}, "STP"}, {{129, 0}, "DEF"},
        {{130, 0}, "11k"}, {{131, 0}, "22k"}, {{132, 0}, "44k"}, {{133, 0}, "???"},
        {{110, 0}, "C#A"}, {{20, 0}, "G-2"},  {{21, 0}, "G#2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteText(c.cell), c.text) << int(c.cell.note);
}

TEST(CellText, TrackerCellFormat) {
    CommandCell command{0x0C, 0x40, 0x00, 0};
    // The text is the note, a space, the instrument as two hex digits with a leading zero blanked
    // (3 prints as " 3"), the command as two hex digits, then the argument's two bytes.
    EXPECT_EQ(cellText({13, 3}, command), "C-2  30C4000");
    EXPECT_EQ(cellText({0, 0x1F}, {0x0F, 0xFF, 0xF1, 0}), "-|- 1F0FFFF1");
}

TEST(CellText, ByteArgumentsLandInLevelHighExceptCommands00And19) {
    CommandCell slide{0x01, 0, 0, 0};
    // setByteArgument puts the byte in the argument's high byte, so 0x20 gives 0x2000, except for
    // commands 0x00 and 0x19, which take it as the low byte.
    slide.setByteArgument(0x20);
    EXPECT_EQ(slide.argument(), 0x2000);
    CommandCell arpeggio{0x00, 0, 0, 0};
    arpeggio.setByteArgument(0x37);
    EXPECT_EQ(arpeggio.argument(), 0x0037);
    CommandCell offset{0x19, 0, 0, 0};
    offset.setByteArgument(0x10);
    EXPECT_EQ(offset.argument(), 0x0010);
}

// Each note is 1 + (line + track) % 100 with instrument track + 1. Each command is page + 1, with
// the line and track in its next two bytes, so no filled cell equals an empty one.
Block numberedBlock(int lines, int tracks, int pages) {
    Block block(lines, tracks, pages);
    for (int line = 0; line < lines; ++line)
        for (int track = 0; track < tracks; ++track) {
            block.note(line, track) = {static_cast<std::uint8_t>(1 + (line + track) % 100),
                                       static_cast<std::uint8_t>(1 + track)};
            for (int page = 0; page < pages; ++page)
                block.command(line, track, page) = {static_cast<std::uint8_t>(page + 1),
                                                    static_cast<std::uint8_t>(line),
                                                    static_cast<std::uint8_t>(track), 0};
        }
    return block;
}

TEST(Block, ResizeKeepsWhatFitsOnEveryPage) {
    const Block original = numberedBlock(64, 4, 2);
    Block shorter = original;
    // A zero keeps that size: resize(32, 0) cuts the lines and leaves four tracks, and resize(0,
    // 8) below keeps 64 lines.
    shorter.resize(32, 0);
    EXPECT_EQ(shorter.lines(), 32);
    EXPECT_EQ(shorter.tracks(), 4);
    Block wider = original;
    wider.resize(0, 8);
    EXPECT_EQ(wider.lines(), 64);
    EXPECT_EQ(wider.tracks(), 8);
    for (int line = 0; line < 64; ++line)
        for (int track = 0; track < 8; ++track)
            for (int page = 0; page < 2; ++page) {
                // Cells that existed keep their values on both pages, while the added tracks 4 to
                // 7 come out empty.
                const bool old = track < 4;
                EXPECT_EQ(wider.command(line, track, page),
                          old ? original.command(line, track, page) : CommandCell{});
                EXPECT_EQ(wider.note(line, track), old ? original.note(line, track) : NoteCell{});
                if (line < 32 && track < 4) {
                    EXPECT_EQ(shorter.command(line, track, page),
                              original.command(line, track, page));
                }
            }
}

TEST(Block, PagesAreKeptInOrderAndNewPagesAreEmpty) {
    Block block = numberedBlock(4, 2, 3);
    // Dropping from three pages to two keeps pages 0 and 1 in order, so page 1 still holds command
    // 2.
    block.setPages(2);
    EXPECT_EQ(block.pages(), 2);
    EXPECT_EQ(block.command(1, 1, 1).command, 2);
    block.setPages(4);
    EXPECT_EQ(block.pages(), 4);
    EXPECT_EQ(block.command(1, 1, 0).command, 1);
    EXPECT_EQ(block.command(1, 1, 3), CommandCell{});
    // A page count of zero is ignored and the block keeps its four pages.
    block.setPages(0);
    EXPECT_EQ(block.pages(), 4);
}

TEST(Block, OutOfRangeAccessIsReportedAndTouchesNothing) {
    test::SinkScope scope;
    Block block(4, 2, 1);
    block.note(4, 0) = {60, 1};
    block.command(0, 2, 0).command = 9;
    block.command(0, 0, 1).command = 9;
    ASSERT_EQ(scope.sink.shown.size(), 3u);
    EXPECT_EQ(scope.sink.shown[0].text, "BUG: Accessing note out of range!\nline = 4, trk = 0");
    EXPECT_EQ(scope.sink.shown[1].text,
              "BUG: Accessing command out of range!\nline = 0, trk = 2, pg = 0");
    EXPECT_EQ(block, Block(4, 2, 1));
}

TEST(Block, LastInstrumentWalksUpTheTrack) {
    Block block(16, 2);
    block.note(2, 1).instrument = 7;
    block.note(9, 1).instrument = 3;
    EXPECT_EQ(block.lastInstrumentAtOrAbove(8, 1), 7);
    EXPECT_EQ(block.lastInstrumentAtOrAbove(9, 1), 3);
    EXPECT_EQ(block.lastInstrumentAtOrAbove(1, 1), 0);
    EXPECT_EQ(block.lastInstrumentAtOrAbove(15, 0), 0);
}

TEST(Block, SizesAreLimitedToTheirRanges) {
    // 20000 lines is cut to 9999, 100 tracks to 64, and zero pages is raised to one.
    Block block(20000, 100, 0);
    EXPECT_EQ(block.lines(), 9999);
    EXPECT_EQ(block.tracks(), 64);
    EXPECT_EQ(block.pages(), 1);
}

} // namespace
} // namespace sx
