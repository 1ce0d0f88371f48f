#pragma once
// A block: a grid of tracks by lines of note cells, with one or more command
// pages of the same size. Cells are stored line by line.

#include "app/text.h"
#include "model/cells.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sx {

class Block {
public:
    static constexpr int kMaxLines = 9999;
    static constexpr int kMaxTracks = 64;
    static constexpr int kMaxPages = 255;

    // All cells zero. Sizes are limited to their ranges; throws SX_Error_Nomem.
    Block(int lines, int tracks, int pages = 1);

    [[nodiscard]] int lines() const { return lines_; }
    [[nodiscard]] int tracks() const { return tracks_; }
    [[nodiscard]] int pages() const { return static_cast<int>(pages_.size()); }
    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string_view name) { name_ = validText(name); }

    // Cell access. An index outside the block is a programming error: it is
    // reported and a scratch cell is returned, never memory outside the block.
    NoteCell& note(int line, int track);
    [[nodiscard]] const NoteCell& note(int line, int track) const;
    CommandCell& command(int line, int track, int page);
    [[nodiscard]] const CommandCell& command(int line, int track, int page) const;

    [[nodiscard]] bool contains(int line, int track) const {
        return line >= 0 && line < lines_ && track >= 0 && track < tracks_;
    }

    // 0 for either keeps it. Content inside both sizes is kept, new cells are
    // zero. On out-of-memory the block keeps its old content.
    void resize(int lines, int tracks);
    // n >= 1 and different from the current count; pages are kept in order.
    void setPages(int n);
    // Walks up from `line` to line 0 and returns the first instrument number
    // in the track, or 0.
    [[nodiscard]] std::uint8_t lastInstrumentAtOrAbove(int line, int track) const;

    // Raw rows for fast readers (the player): line × tracks + track.
    [[nodiscard]] const NoteCell* noteData() const { return notes_.data(); }
    [[nodiscard]] const CommandCell* pageData(int page) const { return pages_[page].data(); }

    bool operator==(const Block&) const = default;

private:
    [[nodiscard]] std::size_t cellIndex(int line, int track) const {
        return static_cast<std::size_t>(line) * static_cast<std::size_t>(tracks_) +
               static_cast<std::size_t>(track);
    }

    int lines_;
    int tracks_;
    std::vector<NoteCell> notes_;
    std::vector<std::vector<CommandCell>> pages_;
    std::string name_;
};

} // namespace sx
