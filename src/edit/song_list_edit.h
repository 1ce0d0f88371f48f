#pragma once
// Edits of the module's song list: a song inserted, deleted or replaced.
// The model stops the player first when the current song changes, so these
// run under their own locks (see EditLockScope::Own).

#include "edit/edit_operation.h"

#include <memory>
#include <string>

namespace sx {

class Song;

class SongListEdit final : public EditOperation {
public:
    // Inserts `song` at `index` (appends past the end).
    static std::unique_ptr<SongListEdit> insert(std::string name, std::size_t index,
                                                std::unique_ptr<Song> song);
    // Deletes song `index`; null for the only song or no such song.
    static std::unique_ptr<SongListEdit> remove(std::string name, const class Module& module,
                                                std::size_t index);
    // Puts `song` in place of song `index`.
    static std::unique_ptr<SongListEdit> replace(std::string name, std::size_t index,
                                                 std::unique_ptr<Song> song);
    ~SongListEdit() override;

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] EditLockScope lockScope() const override { return EditLockScope::Own; }
    void apply(Module& module) override;
    void revert(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    enum class Kind { Insert, Delete, Replace };
    SongListEdit(std::string name, Kind kind, std::size_t index, std::unique_ptr<Song> song);
    void putIn(Module& module);
    void takeOut(Module& module);

    std::string name_;
    Kind kind_;
    std::size_t index_;
    std::unique_ptr<Song> song_; // the song not in the list
};

// The memory a song's blocks and sequences take, roughly.
std::size_t songMemory(const Song& song);

} // namespace sx
