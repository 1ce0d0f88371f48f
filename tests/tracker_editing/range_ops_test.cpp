/*
 * Tests the range operations on one block and across the song. These cover overlapping moves,
 * paste in notes-only mode, cutting on a single page, clipping at block edges, pasting a whole
 * block, joining and splitting blocks, and inserting or deleting lines and tracks. Each test
 * builds a Fixture, which owns a ModuleEditor, the clipboards and a selection, and binds them into
 * the RangeContext that every `range::` call takes. The cursor (line, track, page) is set on the
 * context before a call. The final test runs hundreds of seeded random operations and checks that
 * undo returns to the first state and redo to the last.
 */
#include "tracker_editing/range_ops.h"

#include "edit/module_editor.h"
#include "model/module.h"
#include "module_content.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <random>

namespace sx {
namespace {

struct Fixture {
    ModuleEditor editor;
    RangeClipboards clipboards;
    Selection selection;
    RangeContext context{editor, clipboards, selection};

    Fixture(int lines = 16, int tracks = 4, int pages = 1) {
        block().resize(lines, tracks);
        // Pages are set only above 1, so the default fixture keeps the block's own page count.
        if (pages > 1) block().setPages(pages);
    }
    Block& block(std::size_t index = 0) { return *editor.liveModule().currentSong().block(index); }
    // Distinct content: note = 1 + line, instrument = 1 + track, command per page.
    void fill() {
        for (int line = 0; line < block().lines(); ++line)
            for (int track = 0; track < block().tracks(); ++track) {
                block().note(line, track) =
                    NoteCell{std::uint8_t(1 + line % 100), std::uint8_t(1 + track)};
                for (int page = 0; page < block().pages(); ++page)
                    block().command(line, track, page) = CommandCell{
                        std::uint8_t(0x10 + page), std::uint8_t(line), std::uint8_t(track), 0};
            }
    }
};

// The source and target rows overlap within one block. Only copying in the right order keeps a row
// from being overwritten before it is read.
TEST(RangeMove, OverlappingMovesInBothDirectionsReadEveryCellFirst) {
    Fixture f(8, 1);
    f.fill();
    const Block before = f.block();
    // Down by two, walking backwards.
    moveRect(f.block(), f.block(), {0, 0, -6, 1, 2, 0, copyflag::Cut | copyflag::AllPages, 0});
    for (int line = 2; line < 8; ++line)
        EXPECT_EQ(f.block().note(line, 0), before.note(line - 2, 0)) << line;
    // With the Cut flag, the two rows that were vacated at the top are left empty.
    EXPECT_EQ(f.block().note(0, 0), NoteCell{});
    EXPECT_EQ(f.block().note(1, 0), NoteCell{});
    // Back up by two, walking forwards.
    moveRect(f.block(), f.block(), {2, 0, 6, 1, 0, 0, copyflag::Cut | copyflag::AllPages, 0});
    for (int line = 0; line < 6; ++line)
        EXPECT_EQ(f.block().note(line, 0), before.note(line, 0));
    EXPECT_EQ(f.block().note(7, 0), NoteCell{});
}

TEST(RangeOps, NotePartPasteKeepsTheCommandsUnderIt) {
    Fixture f;
    f.fill();
    f.selection = Selection::of(0, 0, 3, 3, PartMode::Notes);
    ASSERT_TRUE(range::copySelection(f.context));
    f.context.line = 10;
    f.context.track = 1;
    const CommandCell under = f.block().command(11, 2, 0);
    ASSERT_TRUE(range::paste(f.context));
    EXPECT_EQ(f.block().note(11, 2), (NoteCell{2, 2}));
    EXPECT_EQ(f.block().command(11, 2, 0), under);
}

TEST(RangeOps, OnePageCutAndPasteTouchOnlyTheViewsPage) {
    Fixture f(16, 4, 4);
    f.fill();
    f.context.page = 2;
    f.selection = Selection::of(0, 0, 2, 2);
    ASSERT_TRUE(range::cutSelection(f.context));
    EXPECT_EQ(f.block().command(0, 0, 2), CommandCell{});
    // `fill()` gives page p the command 0x10 + p, so 0x11 on page 1 shows the cut left that page
    // alone.
    EXPECT_EQ(f.block().command(0, 0, 1).command, 0x11) << "other pages keep their commands";
    // A cut clears the selection.
    EXPECT_FALSE(f.selection.present);
    f.context.page = 3;
    f.context.line = 8;
    ASSERT_TRUE(range::paste(f.context));
    // The clipboard holds the cut page's commands, so the 0x12 taken from page 2 is written onto
    // the view's current page 3.
    EXPECT_EQ(f.block().command(8, 0, 3).command, 0x12) << "page 2's command lands on page 3";
    EXPECT_EQ(f.block().command(8, 0, 1).command, 0x11);
}

TEST(RangeOps, PasteClipsAtTheBlocksEdges) {
    Fixture f(16, 4);
    f.fill();
    f.selection = Selection::of(0, 0, 4, 4);
    range::copySelection(f.context);
    f.context.line = 14;
    f.context.track = 2;
    const Block before = f.block();
    range::paste(f.context);
    EXPECT_EQ(f.block().note(15, 3), before.note(1, 1));
    EXPECT_EQ(f.block().note(13, 3), before.note(13, 3));
    EXPECT_EQ(f.block().note(15, 1), before.note(15, 1));
}

TEST(RangeOps, PasteBlockTakesTheClipboardsShape) {
    Fixture f(128, 6, 2);
    f.fill();
    // The clipboard takes 128 lines, 6 tracks and both pages of the current block.
    range::copyBlock(f.context);
    f.editor.liveModule().currentSong().appendBlock(std::make_unique<Block>(64, 4));
    f.editor.liveModule().currentSong().position().setBlock(1);
    ASSERT_TRUE(range::pasteBlock(f.context));
    EXPECT_EQ(f.block(1).lines(), 128);
    EXPECT_EQ(f.block(1).tracks(), 6);
    // The target 64×4 block is reshaped to the clip's size, but `allPages` is off, so only one
    // page comes over.
    EXPECT_EQ(f.block(1).pages(), 1) << "one page unless Affect All Command Pages";
    EXPECT_EQ(f.block(1).note(100, 5), f.block(0).note(100, 5));
}

TEST(RangeOps, JoinLimitsAndSplitOnLineZero) {
    test::SinkScope sink;
    Fixture f(5000, 2);
    Song& song = f.editor.liveModule().currentSong();
    song.appendBlock(std::make_unique<Block>(5000, 2));
    // 5000 + 5000 lines is over the limit. The 4999 + 5000 = 9999 join below is allowed.
    EXPECT_FALSE(range::joinBlocks(f.context));
    EXPECT_EQ(sink.sink.statusTexts.back(), "Blocks are too long to be joined.");
    f.block().resize(4999, 2);
    f.block(1).note(0, 1) = NoteCell{30, 2};
    // The sequence plays both blocks, so the join must also drop the entry that pointed at the
    // block it removes.
    song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(1)};
    ASSERT_TRUE(range::joinBlocks(f.context));
    EXPECT_EQ(song.blockCount(), 1u);
    EXPECT_EQ(f.block().lines(), 9999);
    EXPECT_EQ(f.block().note(4999, 1), (NoteCell{30, 2}));
    EXPECT_EQ(song.playingSequence(0)->count(), 1u) << "the deleted block's entry went";
    EXPECT_FALSE(range::joinBlocks(f.context));
    EXPECT_EQ(sink.sink.statusTexts.back(), "Can't join the last block.");

    // A single undo restores both blocks and the original length.
    f.editor.undo();
    EXPECT_EQ(song.blockCount(), 2u);
    EXPECT_EQ(f.block().lines(), 4999);

    f.context.line = 0;
    EXPECT_FALSE(range::splitBlock(f.context));
    f.context.line = 1000;
    ASSERT_TRUE(range::splitBlock(f.context));
    EXPECT_EQ(song.blockCount(), 3u);
    EXPECT_EQ(f.block().lines(), 1000);
    EXPECT_EQ(f.block(1).lines(), 3999);
}

TEST(RangeOps, LinesAndTracksInsertedAndDeleted) {
    Fixture f(8, 3);
    f.fill();
    const Block before = f.block();
    f.context.line = 2;
    f.context.track = 1;
    range::insertLineInTrack(f.context);
    EXPECT_EQ(f.block().note(2, 1), NoteCell{});
    EXPECT_EQ(f.block().note(3, 1), before.note(2, 1));
    EXPECT_EQ(f.block().note(2, 0), before.note(2, 0)) << "other tracks stay";
    range::deleteLineInTrack(f.context);
    EXPECT_EQ(f.block().note(2, 1), before.note(2, 1));
    // Deleting the line shifts the track back up, and its last line is left empty.
    EXPECT_EQ(f.block().note(7, 1), NoteCell{});

    // An empty track is inserted at track 1 and the old track 1 moves to track 2.
    range::trackIntoBlock(f.context, false);
    EXPECT_EQ(f.block().tracks(), 4);
    EXPECT_EQ(f.block().note(0, 2), before.note(0, 1));
    EXPECT_EQ(f.block().note(0, 1), NoteCell{});
    range::trackFromBlock(f.context, false);
    EXPECT_EQ(f.block().tracks(), 3);
    EXPECT_EQ(f.block().note(0, 1), before.note(0, 1));

    range::lineIntoBlock(f.context);
    EXPECT_EQ(f.block().lines(), 9);
    EXPECT_EQ(f.block().note(3, 0), before.note(2, 0));
    range::lineFromBlock(f.context);
    EXPECT_EQ(f.block().lines(), 8);
}

TEST(RangeOps, RandomOperationsUndoToTheStartAndRedoToTheEnd) {
    test::SinkScope sink; // status notices stay quiet
    Fixture f(32, 6, 2);
    f.fill();
    f.editor.liveModule().currentSong().appendBlock(std::make_unique<Block>(20, 4, 3));
    // The fixed seed makes the 400 operations the same on every run, so a failure can be
    // reproduced.
    std::mt19937 random(5);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution(low, high)(random);
    };
    const std::string start = test::moduleContent(f.editor.liveModule());
    for (int i = 0; i < 400; ++i) {
        // The block is fetched again each time round, because earlier operations can resize it,
        // split it, join it or change which block is current.
        const Block& block = *f.context.block();
        f.context.line = pick(0, block.lines() - 1);
        f.context.track = pick(0, block.tracks() - 1);
        f.context.page = pick(0, 2);
        f.context.allPages = pick(0, 1) == 1;
        f.selection = Selection::of(pick(0, block.lines() - 1), pick(0, block.tracks() - 1), 1, 1,
                                    static_cast<PartMode>(pick(1, 3)));
        // The ends are clamped so the selection never runs past the block's last line or track.
        f.selection.lastLine = std::min(block.lines() - 1, f.selection.firstLine + pick(0, 6));
        f.selection.lastTrack = std::min(block.tracks() - 1, f.selection.firstTrack + pick(0, 3));
        switch (pick(0, 14)) {
        case 0:
            range::cutSelection(f.context);
            break;
        case 1:
            range::copySelection(f.context);
            break;
        case 2:
            range::paste(f.context);
            break;
        case 3:
            range::deleteSelection(f.context);
            break;
        case 4:
            range::cutTrack(f.context);
            break;
        case 5:
            range::pasteTrack(f.context);
            break;
        case 6:
            range::copyBlock(f.context);
            range::pasteBlock(f.context);
            break;
        case 7:
            range::insertLineInTrack(f.context);
            break;
        case 8:
            range::deleteLineInTrack(f.context);
            break;
        case 9:
            range::lineIntoBlock(f.context);
            break;
        case 10:
            range::lineFromBlock(f.context);
            break;
        case 11:
            range::trackIntoBlock(f.context, pick(0, 1) == 1);
            break;
        case 12:
            range::trackFromBlock(f.context, pick(0, 1) == 1);
            break;
        case 13:
            range::splitBlock(f.context);
            break;
        case 14:
            range::joinBlocks(f.context);
            break;
        }
        // A random block becomes current after each step, so later operations also reach blocks
        // created by splits and pastes.
        f.editor.liveModule().currentSong().position().setBlock(
            std::uint32_t(pick(0, int(f.editor.liveModule().currentSong().blockCount()) - 1)));
    }
    const std::string end = test::moduleContent(f.editor.liveModule());
    // At least 150 undo steps ensures that enough of the operations actually changed something.
    ASSERT_GT(f.editor.history().undoSteps(), 150u);
    while (f.editor.undo()) {
    }
    EXPECT_TRUE(test::moduleContent(f.editor.liveModule()) == start)
        << "undo did not reach the start";
    while (f.editor.redo()) {
    }
    EXPECT_TRUE(test::moduleContent(f.editor.liveModule()) == end) << "redo did not reach the end";
}

} // namespace
} // namespace sx
