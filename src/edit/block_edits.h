#pragma once
// Edits of whole blocks: a block's content (size, pages, name, or changes
// too wide for a cell rectangle), and the block list (insert, delete).

#include "edit/edit_operation.h"
#include "model/block.h"
#include "model/song.h"

#include <functional>
#include <memory>
#include <string>

namespace sx {

// Exchanges a block's whole content with a prepared one: apply and revert
// are the same swap, which moves no cells and frees nothing.
class BlockContentEdit final : public EditOperation {
public:
    BlockContentEdit(std::string name, std::size_t song, std::size_t block, Block content);

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override { swapIn(module); }
    void revert(Module& module) override { swapIn(module); }
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    void swapIn(Module& module);

    std::string name_;
    std::size_t song_;
    std::size_t block_;
    Block other_; // the state not in the module
};

// Copies the block, lets `change` alter the copy (outside every lock) and
// returns the edit, or null when nothing changed or there is no such block.
std::unique_ptr<EditOperation> makeBlockEdit(std::string name, const Module& module,
                                             std::size_t song, std::size_t block,
                                             const std::function<void(Block&)>& change);

// The same, recording no more than it must: when the block keeps its size
// and pages, only the rectangle around the changed cells is recorded.
std::unique_ptr<EditOperation> makeBlockChange(std::string name, const Module& module,
                                               std::size_t song, std::size_t block,
                                               const std::function<void(Block&)>& change);

// Inserts a block at an index, or deletes one; the playing sequences are
// renumbered as the song's own insert and delete do, and restored by undo.
class BlockListEdit final : public EditOperation {
public:
    // Inserts `block` at `index`.
    static std::unique_ptr<BlockListEdit> insert(std::string name, const Module& module,
                                                 std::size_t song, std::size_t index,
                                                 std::unique_ptr<Block> block);
    // Deletes block `index`; null when there is no such block. The song's
    // only block is refused with SX_Error_Notice(kLastBlockText).
    static constexpr std::string_view kLastBlockText = "Can't delete the last block in memory.";
    static std::unique_ptr<BlockListEdit> remove(std::string name, const Module& module,
                                                 std::size_t song, std::size_t index);

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override;
    void revert(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    enum class Kind { Insert, Delete };
    BlockListEdit(std::string name, Kind kind, std::size_t song, std::size_t index,
                  std::unique_ptr<Block> block, SequenceSet sequences);
    void putIn(Song& song);
    void takeOut(Song& song);

    std::string name_;
    Kind kind_;
    std::size_t song_;
    std::size_t index_;
    std::unique_ptr<Block> block_; // while it is out of the song
    SequenceSet sequences_;        // the sequences not in the song
};

} // namespace sx
