#pragma once
// Moves of the tracker's cursor that note entry's own keys do not make:
// whole tracks, the ends of the block and pages of lines, and a selection
// that grows from the cursor as it moves. Positions are clamped to the
// block (these moves never wrap, unlike the arrow keys of note entry),
// except that the next track after the last is the first.

#include "tracker_editing/range_basics.h"

namespace sx {

struct GridCursor {
    int line = 0;
    int track = 0;
    int column = 0; // 0 note, 1..8 the digits (see NoteEntry)
    bool operator==(const GridCursor&) const = default;
};

// The block's size and the view's page (lines in sight).
struct GridExtent {
    int lines = 1;
    int tracks = 1;
    int pageLines = 16;
};

enum class CursorMove {
    NextTrack, // the next track's note column, the first after the last
    FirstLine,
    LastLine,
    PageUp,
    PageDown,
};

[[nodiscard]] GridCursor moveCursor(GridCursor cursor, CursorMove move, const GridExtent& extent);

// Grows or shrinks the selection as the cursor moves by `lines` and
// `tracks`: its fixed corner is the one opposite the cursor when the
// cursor sits on a corner of the present selection, else the cursor's own
// cell (a new selection). The cursor goes along; a selection that was
// there keeps its part mode.
struct SelectionStep {
    Selection selection;
    GridCursor cursor;
};
[[nodiscard]] SelectionStep extendSelection(const Selection& current, GridCursor cursor, int lines,
                                            int tracks, const GridExtent& extent);

} // namespace sx
