#include "tracker_editing/cursor_moves.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

constexpr GridExtent kBlock{.lines = 64, .tracks = 8, .pageLines = 16};

TEST(CursorMoves, TracksEndsAndPagesStayInTheBlock) {
    struct Case {
        GridCursor from;
        CursorMove move;
        GridCursor to;
    };
    const Case cases[] = {
        {{10, 2, 5}, CursorMove::NextTrack, {10, 3, 0}}, // to the next track's note
        {{10, 7, 0}, CursorMove::NextTrack, {10, 0, 0}}, // the last goes round to the first
        {{10, 2, 5}, CursorMove::FirstLine, {0, 2, 5}},
        {{10, 2, 5}, CursorMove::LastLine, {63, 2, 5}},
        {{20, 1, 0}, CursorMove::PageUp, {4, 1, 0}},
        {{10, 1, 0}, CursorMove::PageUp, {0, 1, 0}}, // no wrap at the top
        {{40, 1, 0}, CursorMove::PageDown, {56, 1, 0}},
        {{60, 1, 0}, CursorMove::PageDown, {63, 1, 0}},
    };
    for (const Case& c : cases) {
        const GridCursor to = moveCursor(c.from, c.move, kBlock);
        EXPECT_EQ(to, c.to) << static_cast<int>(c.move) << " from line " << c.from.line;
    }
    // A one-track block: the next track is the same one.
    EXPECT_EQ(moveCursor({3, 0, 4}, CursorMove::NextTrack, {.lines = 4, .tracks = 1}).track, 0);
}

TEST(CursorMoves, SelectionGrowsFromTheCursorAndShrinksBack) {
    // Nothing selected: the cursor's cell is the fixed corner.
    SelectionStep step = extendSelection({}, {10, 2, 3}, 1, 0, kBlock);
    EXPECT_EQ(step.selection, Selection::of(10, 2, 2, 1));
    EXPECT_EQ(step.cursor, (GridCursor{11, 2, 3}));
    step = extendSelection(step.selection, step.cursor, 1, 1, kBlock);
    EXPECT_EQ(step.selection, Selection::of(10, 2, 3, 2));
    // Back up past the fixed corner: the selection turns over it.
    step = extendSelection(step.selection, step.cursor, -4, -2, kBlock);
    EXPECT_EQ(step.cursor, (GridCursor{8, 1, 3}));
    EXPECT_EQ(step.selection, Selection::of(8, 1, 3, 2));
    // Clamped at the block's edges.
    step = extendSelection(step.selection, step.cursor, -20, -5, kBlock);
    EXPECT_EQ(step.selection, Selection::of(0, 0, 11, 3));
}

TEST(CursorMoves, ACursorAwayFromTheSelectionStartsANewOne) {
    const Selection mouse = Selection::of(0, 0, 4, 2, PartMode::Commands);
    // On a corner: the mouse's selection grows and keeps its part.
    SelectionStep step = extendSelection(mouse, {3, 1, 0}, 1, 0, kBlock);
    EXPECT_EQ(step.selection, Selection::of(0, 0, 5, 2, PartMode::Commands));
    // Elsewhere: a new selection from the cursor.
    step = extendSelection(mouse, {20, 5, 0}, 0, 1, kBlock);
    EXPECT_EQ(step.selection, Selection::of(20, 5, 1, 2));
}

} // namespace
} // namespace sx
