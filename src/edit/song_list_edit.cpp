/*
 * Implements undoable insertion, deletion and replacement of songs in the module's list. Each
 * SongListEdit holds the song that is currently outside the list. An Insert starts holding the new
 * song, a Delete starts empty and receives the removed song on apply, and a Replace swaps with the
 * listed song each time. Apply and revert make opposite moves, so they must alternate, starting
 * with apply.
 */
#include "edit/song_list_edit.h"

#include "model/module.h"
#include "model/song.h"

namespace sx {

// Counts the Song object, each block's note cells plus one command cell per page for every cell,
// and each sequence's entries; names are not counted. Example: a 64-line, 4-track block with 2
// pages adds sizeof(Block) plus 256 note cells and 512 command cells.
std::size_t songMemory(const Song& song) {
    std::size_t bytes = sizeof(Song);
    for (const Block& block : song.blocks()) {
        const auto cells =
            static_cast<std::size_t>(block.lines()) * static_cast<std::size_t>(block.tracks());
        bytes +=
            sizeof(Block) + cells * (sizeof(NoteCell) +
                                     static_cast<std::size_t>(block.pages()) * sizeof(CommandCell));
    }
    for (const PlayingSequence& sequence : song.playingSequences())
        bytes += sizeof(PlayingSequence) + sequence.count() * sizeof(SequenceEntry);
    return bytes;
}

SongListEdit::SongListEdit(std::string name, Kind kind, std::size_t index,
                           std::unique_ptr<Song> song)
    : name_(std::move(name)), kind_(kind), index_(index), song_(std::move(song)) {}

SongListEdit::~SongListEdit() = default;

std::unique_ptr<SongListEdit> SongListEdit::insert(std::string name, std::size_t index,
                                                   std::unique_ptr<Song> song) {
    if (!song) return nullptr;
    return std::unique_ptr<SongListEdit>(
        new SongListEdit(std::move(name), Kind::Insert, index, std::move(song)));
}

std::unique_ptr<SongListEdit> SongListEdit::remove(std::string name, const Module& module,
                                                   std::size_t index) {
    // Deleting the last remaining song is refused, so this edit never leaves the list empty.
    if (module.songCount() <= 1 || index >= module.songCount()) return nullptr;
    return std::unique_ptr<SongListEdit>(
        new SongListEdit(std::move(name), Kind::Delete, index, nullptr));
}

std::unique_ptr<SongListEdit> SongListEdit::replace(std::string name, std::size_t index,
                                                    std::unique_ptr<Song> song) {
    if (!song) return nullptr;
    return std::unique_ptr<SongListEdit>(
        new SongListEdit(std::move(name), Kind::Replace, index, std::move(song)));
}

void SongListEdit::putIn(Module& module) {
    // Clamping makes an insert past the end append. The clamped index is stored, so the matching
    // takeOut removes the same song.
    index_ = std::min(index_, module.songCount());
    module.putSong(std::move(song_), index_);
}

void SongListEdit::takeOut(Module& module) {
    song_ = module.releaseSong(index_);
}

void SongListEdit::apply(Module& module) {
    switch (kind_) {
    case Kind::Insert:
        putIn(module);
        break;
    case Kind::Delete:
        takeOut(module);
        break;
    case Kind::Replace:
        song_ = module.exchangeSong(index_, std::move(song_));
        break;
    }
}

void SongListEdit::revert(Module& module) {
    switch (kind_) {
    case Kind::Insert:
        takeOut(module);
        break;
    case Kind::Delete:
        putIn(module);
        break;
    case Kind::Replace:
        song_ = module.exchangeSong(index_, std::move(song_));
        break;
    }
}

std::size_t SongListEdit::memoryCost() const {
    return sizeof(SongListEdit) + name_.size() + (song_ ? songMemory(*song_) : 0);
}

} // namespace sx
