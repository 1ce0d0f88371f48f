#pragma once
// Edits of a rectangle of cells: the edit records the rectangle's cells
// before and after, nothing else, and writes one or the other back.

#include "edit/edit_operation.h"
#include "model/cells.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sx {

class Block;
class Module;

// Lines [line, line + lines) × tracks [track, track + tracks), with the
// note cells and the command cells of pages [firstPage, firstPage + pages).
// pages 0 takes the notes alone.
struct CellRect {
    int line = 0;
    int track = 0;
    int lines = 0;
    int tracks = 0;
    int firstPage = 0;
    int pages = 0;

    // The whole block, every page.
    static CellRect whole(const Block& block);
    // The part of the rectangle inside the block.
    [[nodiscard]] CellRect clippedTo(const Block& block) const;
    [[nodiscard]] bool empty() const { return lines <= 0 || tracks <= 0; }
    bool operator==(const CellRect&) const = default;
};

// A rectangle's cells, addressed from its top left corner.
class CellGrid {
public:
    CellGrid() = default;
    // Copies the block's cells (the rectangle is clipped to the block).
    CellGrid(const Block& block, const CellRect& rect);

    [[nodiscard]] const CellRect& rect() const { return rect_; }
    [[nodiscard]] NoteCell& note(int line, int track);
    [[nodiscard]] const NoteCell& note(int line, int track) const;
    // page counts from the rectangle's first page.
    [[nodiscard]] CommandCell& command(int line, int track, int page);
    [[nodiscard]] const CommandCell& command(int line, int track, int page) const;

    // Writes the cells back into the block at the rectangle's place (what
    // lies outside the block is left out).
    void writeTo(Block& block) const;
    [[nodiscard]] std::size_t memoryCost() const;
    bool operator==(const CellGrid&) const = default;

private:
    [[nodiscard]] std::size_t index(int line, int track) const;

    CellRect rect_;
    std::vector<NoteCell> notes_;
    std::vector<CommandCell> commands_; // page by page, line by line
};

// Writes a prepared rectangle into block `block` of song `song`.
class CellEdit final : public EditOperation {
public:
    CellEdit(std::string name, std::size_t song, std::size_t block, CellGrid before,
             CellGrid after);

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override;
    void revert(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    void write(Module& module, const CellGrid& cells) const;

    std::string name_;
    std::size_t song_;
    std::size_t block_;
    CellGrid before_;
    CellGrid after_;
};

// Builds a cell edit: copies the rectangle, lets `change` alter the copy
// (outside every lock) and returns the edit, or null when nothing changed
// or the block does not exist.
std::unique_ptr<EditOperation> makeCellEdit(std::string name, const Module& module,
                                            std::size_t song, std::size_t block, CellRect rect,
                                            const std::function<void(CellGrid&)>& change);

} // namespace sx
