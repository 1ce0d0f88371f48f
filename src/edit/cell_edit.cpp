/*
 * Records a rectangle of a block's note and command cells as two grids, one taken before a change
 * and one after, so that undo and redo write one grid or the other back into the block.
 * makeCellEdit clips the rectangle to the block and copies its cells into a grid. It then lets the
 * caller change a second copy, and keeps both copies only when they differ. Each time it runs,
 * CellEdit looks the block up again by song and block index and reports the lines and tracks it
 * wrote through notifyCells.
 */
#include "edit/cell_edit.h"

#include "model/block.h"
#include "model/change_notifier.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

CellRect CellRect::whole(const Block& block) {
    return {0, 0, block.lines(), block.tracks(), 0, block.pages()};
}

CellRect CellRect::clippedTo(const Block& block) const {
    CellRect clipped;
    clipped.line = std::clamp(line, 0, block.lines());
    clipped.track = std::clamp(track, 0, block.tracks());
    clipped.lines = std::clamp(line + lines, 0, block.lines()) - clipped.line;
    clipped.tracks = std::clamp(track + tracks, 0, block.tracks()) - clipped.track;
    clipped.firstPage = std::clamp(firstPage, 0, block.pages());
    // A negative page count, or a range that starts at or past the last page, comes out as 0 pages
    // rather than below it.
    clipped.pages =
        std::max(0, std::clamp(firstPage + pages, 0, block.pages()) - clipped.firstPage);
    // Without lines or without tracks no cell is taken, so both are set to 0 and the grid holds
    // nothing.
    if (clipped.lines <= 0 || clipped.tracks <= 0) clipped.lines = clipped.tracks = 0;
    return clipped;
}

CellGrid::CellGrid(const Block& block, const CellRect& rect) : rect_(rect.clippedTo(block)) {
    const auto cells =
        static_cast<std::size_t>(rect_.lines) * static_cast<std::size_t>(rect_.tracks);
    notes_.resize(cells);
    // Command cells are stored one page after another, and each page is as long as the note
    // vector.
    commands_.resize(cells * static_cast<std::size_t>(rect_.pages));
    for (int line = 0; line < rect_.lines; ++line) {
        for (int track = 0; track < rect_.tracks; ++track) {
            note(line, track) = block.note(rect_.line + line, rect_.track + track);
            for (int page = 0; page < rect_.pages; ++page)
                command(line, track, page) =
                    block.command(rect_.line + line, rect_.track + track, rect_.firstPage + page);
        }
    }
}

std::size_t CellGrid::index(int line, int track) const {
    return static_cast<std::size_t>(line) * static_cast<std::size_t>(rect_.tracks) +
           static_cast<std::size_t>(track);
}

NoteCell& CellGrid::note(int line, int track) {
    return notes_[index(line, track)];
}

const NoteCell& CellGrid::note(int line, int track) const {
    return notes_[index(line, track)];
}

CommandCell& CellGrid::command(int line, int track, int page) {
    return commands_[static_cast<std::size_t>(page) * notes_.size() + index(line, track)];
}

const CommandCell& CellGrid::command(int line, int track, int page) const {
    return commands_[static_cast<std::size_t>(page) * notes_.size() + index(line, track)];
}

void CellGrid::writeTo(Block& block) const {
    for (int line = 0; line < rect_.lines; ++line) {
        for (int track = 0; track < rect_.tracks; ++track) {
            const int blockLine = rect_.line + line;
            const int blockTrack = rect_.track + track;
            // The block may now be smaller than when the grid was copied, so cells and pages that
            // fall outside it are skipped rather than written.
            if (!block.contains(blockLine, blockTrack)) continue;
            block.note(blockLine, blockTrack) = note(line, track);
            for (int page = 0; page < rect_.pages; ++page) {
                const int blockPage = rect_.firstPage + page;
                if (blockPage < block.pages())
                    block.command(blockLine, blockTrack, blockPage) = command(line, track, page);
            }
        }
    }
}

std::size_t CellGrid::memoryCost() const {
    return sizeof(CellGrid) + notes_.size() * sizeof(NoteCell) +
           commands_.size() * sizeof(CommandCell);
}

CellEdit::CellEdit(std::string name, std::size_t song, std::size_t block, CellGrid before,
                   CellGrid after)
    : name_(std::move(name)), song_(song), block_(block), before_(std::move(before)),
      after_(std::move(after)) {}

// When the song or block no longer exists, the edit writes nothing and sends no notification.
void CellEdit::write(Module& module, const CellGrid& cells) const {
    Song* song = module.song(song_);
    Block* block = song != nullptr ? song->block(block_) : nullptr;
    if (block == nullptr) return;
    cells.writeTo(*block);
    const CellRect& rect = cells.rect();
    // Only the lines and tracks are reported; the page range is not part of the notification.
    notifyCells(static_cast<int>(block_), {rect.line, rect.track, rect.lines, rect.tracks});
}

void CellEdit::apply(Module& module) {
    write(module, after_);
}

void CellEdit::revert(Module& module) {
    write(module, before_);
}

std::size_t CellEdit::memoryCost() const {
    return sizeof(CellEdit) + name_.size() + before_.memoryCost() + after_.memoryCost();
}

std::unique_ptr<EditOperation> makeCellEdit(std::string name, const Module& module,
                                            std::size_t song, std::size_t block, CellRect rect,
                                            const std::function<void(CellGrid&)>& change) {
    const Song* target = module.song(song);
    const Block* cells = target != nullptr ? target->block(block) : nullptr;
    if (cells == nullptr) return nullptr;
    CellGrid before(*cells, rect);
    // A rectangle that lies wholly outside the block gives no edit.
    if (before.rect().empty()) return nullptr;
    CellGrid after = before;
    change(after);
    // The grids are compared whole, rectangle included, so a change that leaves every cell as it
    // was records no step.
    if (after == before) return nullptr;
    return std::make_unique<CellEdit>(std::move(name), song, block, std::move(before),
                                      std::move(after));
}

} // namespace sx
