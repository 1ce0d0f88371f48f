/*
 * Keeps a block's cells as one note grid and one command grid per page, each lines × tracks cells
 * stored line by line. Accessors check indices and, after reporting a bug, return a scratch cell
 * of the calling thread. resize builds every new grid before swapping any in, and setPages trims
 * pages or appends zeroed ones.
 */
#include "model/block.h"

#include "app/message_sink.h"
#include "model/alloc.h"

#include <algorithm>
#include <cstdio>

namespace sx {

namespace {

// Zeroed on every call, so a write through a bad index never shows up in a later bad read; each
// thread has its own cell.
NoteCell& scratchNote() {
    thread_local NoteCell cell;
    cell = {};
    return cell;
}

CommandCell& scratchCommand() {
    thread_local CommandCell cell;
    cell = {};
    return cell;
}

void reportNoteOutOfRange(int line, int track) {
    char text[96];
    std::snprintf(text, sizeof text, "BUG: Accessing note out of range!\nline = %d, trk = %d", line,
                  track);
    reportBug(text);
}

void reportCommandOutOfRange(int line, int track, int page) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "BUG: Accessing command out of range!\nline = %d, trk = %d, pg = %d", line, track,
                  page);
    reportBug(text);
}

// Copies the overlap of the old and new sizes line by line, because the row stride follows the
// track count. For example, going from 4 tracks to 2 copies tracks 0..1 of each kept line from
// offset line × 4 to line × 2; the cells outside the overlap stay zero.
template <typename Cell>
std::vector<Cell> resizedGrid(const std::vector<Cell>& old, int oldLines, int oldTracks, int lines,
                              int tracks) {
    auto grid = allocateVector<Cell>(static_cast<std::size_t>(lines) * tracks);
    const int keepLines = std::min(lines, oldLines);
    const int keepTracks = std::min(tracks, oldTracks);
    for (int line = 0; line < keepLines; ++line) {
        const auto from = old.begin() + static_cast<std::ptrdiff_t>(line) * oldTracks;
        std::copy(from, from + keepTracks,
                  grid.begin() + static_cast<std::ptrdiff_t>(line) * tracks);
    }
    return grid;
}

} // namespace

// Sizes are clamped, so 0 lines gives 1 and 70 tracks gives 64; every page gets its own zeroed
// grid with the note grid's cell count.
Block::Block(int lines, int tracks, int pages)
    : lines_(std::clamp(lines, 1, kMaxLines)), tracks_(std::clamp(tracks, 1, kMaxTracks)) {
    const std::size_t cells = static_cast<std::size_t>(lines_) * tracks_;
    notes_ = allocateVector<NoteCell>(cells);
    const int pageCount = std::clamp(pages, 1, kMaxPages);
    pages_.reserve(static_cast<std::size_t>(pageCount));
    for (int page = 0; page < pageCount; ++page)
        pages_.push_back(allocateVector<CommandCell>(cells));
}

NoteCell& Block::note(int line, int track) {
    if (!contains(line, track)) {
        reportNoteOutOfRange(line, track);
        return scratchNote();
    }
    return notes_[cellIndex(line, track)];
}

const NoteCell& Block::note(int line, int track) const {
    // Shares the mutable overload's bounds check and bug report.
    return const_cast<Block*>(this)->note(line, track);
}

CommandCell& Block::command(int line, int track, int page) {
    if (!contains(line, track) || page < 0 || page >= pages()) {
        reportCommandOutOfRange(line, track, page);
        return scratchCommand();
    }
    return pages_[static_cast<std::size_t>(page)][cellIndex(line, track)];
}

const CommandCell& Block::command(int line, int track, int page) const {
    return const_cast<Block*>(this)->command(line, track, page);
}

void Block::resize(int lines, int tracks) {
    // A size of 0 or below keeps the current one and larger sizes are capped at the maxima; an
    // unchanged size returns before any allocation.
    if (lines <= 0) lines = lines_;
    if (tracks <= 0) tracks = tracks_;
    lines = std::min(lines, kMaxLines);
    tracks = std::min(tracks, kMaxTracks);
    if (lines == lines_ && tracks == tracks_) return;

    // Build everything first so that running out of memory leaves the block whole.
    auto notes = resizedGrid(notes_, lines_, tracks_, lines, tracks);
    std::vector<std::vector<CommandCell>> pages;
    pages.reserve(pages_.size());
    for (const auto& page : pages_)
        pages.push_back(resizedGrid(page, lines_, tracks_, lines, tracks));

    // Only moves follow, so the grids and sizes switch together once every allocation has
    // succeeded.
    notes_ = std::move(notes);
    pages_ = std::move(pages);
    lines_ = lines;
    tracks_ = tracks;
}

void Block::setPages(int n) {
    // Counts outside 1..255, or equal to the current count, are ignored.
    if (n < 1 || n == pages() || n > kMaxPages) return;
    if (n < pages()) {
        pages_.resize(static_cast<std::size_t>(n));
        return;
    }
    // All new pages are allocated before any is appended, so a failed allocation leaves the page
    // list as it was.
    const std::size_t cells = static_cast<std::size_t>(lines_) * tracks_;
    std::vector<std::vector<CommandCell>> added;
    for (int page = pages(); page < n; ++page)
        added.push_back(allocateVector<CommandCell>(cells));
    for (auto& page : added)
        pages_.push_back(std::move(page));
}

std::uint8_t Block::lastInstrumentAtOrAbove(int line, int track) const {
    if (track < 0 || track >= tracks_) return 0;
    // A line past the end starts the walk at the last line; a negative line gives 0 at once. Cells
    // with instrument 0 are skipped.
    for (int at = std::min(line, lines_ - 1); at >= 0; --at) {
        const std::uint8_t instrument = notes_[cellIndex(at, track)].instrument;
        if (instrument != 0) return instrument;
    }
    return 0;
}

} // namespace sx
