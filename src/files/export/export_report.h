#pragma once
// What a module written in another tracker's format loses: one entry per
// thing a listener would hear differently (or a part of the module the file
// cannot keep), with where it is. Losses of one kind in one track of one
// block are gathered into one entry that counts the lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

// Where a loss is, as far as it has a place: the song, a block (by its
// number in the song), a line and a track of it. Counted from 0, as the
// tracker view counts.
struct LossPlace {
    std::optional<std::size_t> song;
    std::optional<std::size_t> block;
    std::optional<int> line;
    std::optional<int> track;
    bool operator==(const LossPlace&) const = default;
};

struct LostItem {
    LossPlace place;
    std::string what;
    // Further lines of the same block and track that lose the same thing.
    int moreLines = 0;
    bool operator==(const LostItem&) const = default;
};

class ExportReport {
public:
    // Adds a loss. One at a line of a block and track that already lost the
    // same thing elsewhere is counted with it instead.
    void add(LossPlace place, std::string what);
    // Adds an item of another report, counted with one of the same loss.
    void merge(const LostItem& item);
    [[nodiscard]] const std::vector<LostItem>& items() const { return items_; }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    // "lost: " and the item's text, one per item.
    [[nodiscard]] std::vector<std::string> lines() const;

private:
    std::vector<LostItem> items_;
};

// "song 0, block 3, line 12, track 5: what (and 4 more lines)"; the parts a
// place lacks are left out.
[[nodiscard]] std::string describeLoss(const LostItem& item);

inline constexpr std::string_view kLostPrefix = "lost: ";

// "instrument 0A" for slot 9: the number as note cells show it.
[[nodiscard]] std::string instrumentText(int slot);

} // namespace sx
