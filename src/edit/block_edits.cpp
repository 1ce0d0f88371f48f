/*
 * Builds undoable edits of a song's blocks. makeBlockEdit and makeBlockChange run a change
 * function on a copy of a block and return nothing when the copy equals the original.
 * makeBlockEdit always stores the whole block. makeBlockChange stores only the rectangle of
 * differing cells as a CellEdit, unless size, pages or name changed. BlockListEdit inserts or
 * removes a whole block together with a renumbered copy of the song's sequences, exchanging what
 * it holds with the song so the same object can apply and revert. The memory estimates come from
 * blockMemory and sequenceMemory.
 */
#include "edit/block_edits.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/cell_edit.h"
#include "model/change_notifier.h"
#include "model/module.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace sx {

namespace {

// For example, 64 lines by 8 tracks with 2 pages counts 512 note cells and 1024 command cells.
std::size_t blockMemory(const Block& block) {
    const auto cells =
        static_cast<std::size_t>(block.lines()) * static_cast<std::size_t>(block.tracks());
    return sizeof(Block) + block.name().size() + cells * sizeof(NoteCell) +
           cells * static_cast<std::size_t>(block.pages()) * sizeof(CommandCell);
}

// Each section counts as one uint32, and each sequence counts its fixed size, its name and its
// entries.
std::size_t sequenceMemory(const SequenceSet& set) {
    std::size_t bytes = sizeof(SequenceSet) + set.sections.size() * sizeof(std::uint32_t);
    for (const PlayingSequence& sequence : set.sequences)
        bytes += sizeof(PlayingSequence) + sequence.name().size() +
                 sequence.count() * sizeof(SequenceEntry);
    return bytes;
}

} // namespace

BlockContentEdit::BlockContentEdit(std::string name, std::size_t song, std::size_t block,
                                   Block content)
    : name_(std::move(name)), song_(song), block_(block), other_(std::move(content)) {}

// Because this is a swap, a second call restores the earlier content; other_ always holds the
// version not shown. A missing song or block makes it do nothing.
void BlockContentEdit::swapIn(Module& module) {
    Song* song = module.song(song_);
    Block* block = song != nullptr ? song->block(block_) : nullptr;
    if (block == nullptr) return;
    std::swap(*block, other_);
    {
        // The cursor may stand below the block's new last line.
        auto lock = song->position().lock();
        song->position().clamp();
    }
    // The whole block is reported as changed because its size may differ from before the swap.
    notifyChange(ModelChange::Block, static_cast<int>(block_));
    notifyCells(static_cast<int>(block_), {0, 0, block->lines(), block->tracks()});
}

std::size_t BlockContentEdit::memoryCost() const {
    return sizeof(BlockContentEdit) + name_.size() + blockMemory(other_);
}

namespace {

// The block as it is and a copy that `change` altered (outside every lock);
// nothing when there is no such block or the change changed nothing.
struct ChangedBlock {
    const Block* current;
    Block copy;
};
// The copy is changed with no lock held; current points at the block still in the song.
std::optional<ChangedBlock> changedCopy(const Module& module, std::size_t song, std::size_t block,
                                        const std::function<void(Block&)>& change) {
    const Song* target = module.song(song);
    const Block* current = target != nullptr ? target->block(block) : nullptr;
    if (current == nullptr) return std::nullopt;
    ChangedBlock changed{current, *current};
    change(changed.copy);
    // An unchanged block yields no edit, so no empty undo step is recorded.
    if (changed.copy == *current) return std::nullopt;
    return changed;
}

} // namespace

std::unique_ptr<EditOperation> makeBlockEdit(std::string name, const Module& module,
                                             std::size_t song, std::size_t block,
                                             const std::function<void(Block&)>& change) {
    auto changed = changedCopy(module, song, block, change);
    if (!changed) return nullptr;
    return std::make_unique<BlockContentEdit>(std::move(name), song, block,
                                              std::move(changed->copy));
}

namespace {

// The smallest rectangle (all pages) holding every cell that differs;
// empty when none does. Both blocks have the same size and pages.
CellRect changedArea(const Block& a, const Block& b) {
    // The bounds start inverted so the first differing cell sets all four; bottom stays -1 when
    // nothing differs.
    int top = a.lines(), bottom = -1, left = a.tracks(), right = -1;
    for (int line = 0; line < a.lines(); ++line) {
        for (int track = 0; track < a.tracks(); ++track) {
            bool same = a.note(line, track) == b.note(line, track);
            for (int page = 0; same && page < a.pages(); ++page)
                same = a.command(line, track, page) == b.command(line, track, page);
            if (same) continue;
            top = std::min(top, line);
            bottom = std::max(bottom, line);
            left = std::min(left, track);
            right = std::max(right, track);
        }
    }
    if (bottom < 0) return {};
    return {top, left, bottom - top + 1, right - left + 1, 0, a.pages()};
}

} // namespace

std::unique_ptr<EditOperation> makeBlockChange(std::string name, const Module& module,
                                               std::size_t song, std::size_t block,
                                               const std::function<void(Block&)>& change) {
    auto changed = changedCopy(module, song, block, change);
    if (!changed) return nullptr;
    const Block* current = changed->current;
    Block& copy = changed->copy;
    // A CellEdit covers only cells of a fixed grid, so any change of size, page count or name
    // needs the whole-block swap.
    const bool sameShape = copy.lines() == current->lines() && copy.tracks() == current->tracks() &&
                           copy.pages() == current->pages() && copy.name() == current->name();
    if (!sameShape)
        return std::make_unique<BlockContentEdit>(std::move(name), song, block, std::move(copy));
    const CellRect area = changedArea(*current, copy);
    return std::make_unique<CellEdit>(std::move(name), song, block, CellGrid(*current, area),
                                      CellGrid(copy, area));
}

BlockListEdit::BlockListEdit(std::string name, Kind kind, std::size_t song, std::size_t index,
                             std::unique_ptr<Block> block, SequenceSet sequences)
    : name_(std::move(name)), kind_(kind), song_(song), index_(index), block_(std::move(block)),
      sequences_(std::move(sequences)) {}

std::unique_ptr<BlockListEdit> BlockListEdit::insert(std::string name, const Module& module,
                                                     std::size_t song, std::size_t index,
                                                     std::unique_ptr<Block> block) {
    const Song* target = module.song(song);
    if (target == nullptr || !block) return nullptr;
    // An index past the end appends; sequences are renumbered only when existing blocks move up.
    index = std::min(index, target->blockCount());
    SequenceSet after = target->copySequences();
    if (index < target->blockCount()) renumberForBlockInsert(after.sequences, index);
    return std::unique_ptr<BlockListEdit>(new BlockListEdit(
        std::move(name), Kind::Insert, song, index, std::move(block), std::move(after)));
}

std::unique_ptr<BlockListEdit> BlockListEdit::remove(std::string name, const Module& module,
                                                     std::size_t song, std::size_t index) {
    const Song* target = module.song(song);
    if (target == nullptr || index >= target->blockCount()) return nullptr;
    // The last block of a song cannot be removed; this raises a notice instead of returning null.
    if (target->blockCount() <= 1) throw SX_Error_Notice(kLastBlockText);
    SequenceSet after = target->copySequences();
    // The block count passed in is the count after the delete.
    renumberForBlockDelete(after.sequences, index, target->blockCount() - 1);
    return std::unique_ptr<BlockListEdit>(
        new BlockListEdit(std::move(name), Kind::Delete, song, index, nullptr, std::move(after)));
}

// After putIn, block_ is empty and sequences_ holds the song's previous sequences, which the
// following takeOut exchanges back.
void BlockListEdit::putIn(Song& song) {
    song.putBlock(std::move(block_), index_);
    song.exchangeSequences(sequences_);
}

void BlockListEdit::takeOut(Song& song) {
    block_ = song.releaseBlock(index_);
    song.exchangeSequences(sequences_);
}

// Insert applies with putIn and Delete with takeOut; revert uses the opposite pair. A missing song
// makes both do nothing.
void BlockListEdit::apply(Module& module) {
    Song* song = module.song(song_);
    if (song == nullptr) return;
    if (kind_ == Kind::Insert) {
        putIn(*song);
    } else {
        takeOut(*song);
    }
}

void BlockListEdit::revert(Module& module) {
    Song* song = module.song(song_);
    if (song == nullptr) return;
    if (kind_ == Kind::Insert) {
        takeOut(*song);
    } else {
        putIn(*song);
    }
}

// block_ is held only while the block is out of the song, so the cost differs between the applied
// and reverted states.
std::size_t BlockListEdit::memoryCost() const {
    return sizeof(BlockListEdit) + name_.size() + (block_ ? blockMemory(*block_) : 0) +
           sequenceMemory(sequences_);
}

} // namespace sx
