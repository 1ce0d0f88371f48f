/*
 * Computes a new grid cursor or selection from the old one and the block's extent, returning new
 * values without changing any state. moveCursor steps tracks, jumps to the block's ends and pages
 * by lines. extendSelection picks a fixed anchor corner and stretches a rectangle from it to the
 * moved cursor. Both clamp through the two helpers, which treat an extent of 0 lines or tracks as
 * index 0.
 */
#include "tracker_editing/cursor_moves.h"

#include <algorithm>

namespace sx {

namespace {

int clampLine(int line, const GridExtent& extent) {
    // std::max keeps the upper bound at 0 for an empty block, so std::clamp never gets a high
    // bound below its low bound.
    return std::clamp(line, 0, std::max(extent.lines - 1, 0));
}

int clampTrack(int track, const GridExtent& extent) {
    return std::clamp(track, 0, std::max(extent.tracks - 1, 0));
}

} // namespace

GridCursor moveCursor(GridCursor cursor, CursorMove move, const GridExtent& extent) {
    // A page size of 0 or less would make paging do nothing, so at least one line is moved.
    const int page = std::max(extent.pageLines, 1);
    switch (move) {
    case CursorMove::NextTrack:
        cursor.track =
            extent.tracks > 0 ? (clampTrack(cursor.track, extent) + 1) % extent.tracks : 0;
        cursor.column = 0;
        break;
    case CursorMove::FirstLine:
        cursor.line = 0;
        break;
    case CursorMove::LastLine:
        cursor.line = clampLine(extent.lines - 1, extent);
        break;
    case CursorMove::PageUp:
        cursor.line = clampLine(cursor.line - page, extent);
        break;
    case CursorMove::PageDown:
        cursor.line = clampLine(cursor.line + page, extent);
        break;
    }
    return cursor;
}

SelectionStep extendSelection(const Selection& current, GridCursor cursor, int lines, int tracks,
                              const GridExtent& extent) {
    // Clamped first, so a cursor outside the block can still match an edge of the selection.
    cursor.line = clampLine(cursor.line, extent);
    cursor.track = clampTrack(cursor.track, extent);
    int anchorLine = cursor.line;
    int anchorTrack = cursor.track;
    PartMode part = PartMode::Whole;
    const bool onLineEdge = cursor.line == current.firstLine || cursor.line == current.lastLine;
    const bool onTrackEdge =
        cursor.track == current.firstTrack || cursor.track == current.lastTrack;
    if (current.present && onLineEdge && onTrackEdge) {
        anchorLine = cursor.line == current.firstLine ? current.lastLine : current.firstLine;
        anchorTrack = cursor.track == current.firstTrack ? current.lastTrack : current.firstTrack;
        part = current.part;
    }
    cursor.line = clampLine(cursor.line + lines, extent);
    cursor.track = clampTrack(cursor.track + tracks, extent);
    Selection next;
    next.present = true;
    next.firstLine = std::min(anchorLine, cursor.line);
    next.lastLine = std::max(anchorLine, cursor.line);
    next.firstTrack = std::min(anchorTrack, cursor.track);
    next.lastTrack = std::max(anchorTrack, cursor.track);
    next.part = part;
    return {next, cursor};
}

} // namespace sx
