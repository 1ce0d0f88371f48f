#pragma once
// How a song's blocks and sequences become a tracker's patterns and order
// list. The section sequence is played out into one list of entries; every
// block entry becomes one order per piece of its block (a block longer than
// the format's patterns is cut into pieces, a shorter one is padded after a
// pattern break); a "Go to position" entry becomes a position jump at the
// end of the piece before it (in a pattern of its own when that piece also
// plays elsewhere) or, in XM at the end of the song, the restart position.

#include "files/export/tracker_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sx {

class ExportReport;
class Song;

struct PatternPiece {
    std::size_t block = 0;
    int firstLine = 0; // the block's first line in this pattern
    int lines = 0;     // lines of the block it holds
    int rows = 0;      // the pattern's rows: lines, or more after a break
    // A position jump to this order on the last line (a "Go to position").
    std::optional<int> jumpOrder;
    // Whether the block goes on in the next order (a piece before the last).
    bool continues = false;
    bool operator==(const PatternPiece&) const = default;
};

struct SongLayout {
    std::vector<PatternPiece> patterns;
    std::vector<int> orders; // pattern per order
    // The order where each position of the played-out sequence plays (its
    // first piece); -1 where nothing does.
    std::vector<int> orderOfPosition;
    // Where each section's playing sequence starts in the played-out list.
    std::vector<std::size_t> sectionBase;
    std::optional<int> restartOrder; // XM: where the song starts over
    int channels = 1;
    // The order a position jump to `position` of the sequence that section
    // `section` plays lands on; the order count (past the end, which starts
    // the song over) when none.
    [[nodiscard]] int orderForJump(std::size_t section, std::uint32_t position) const;
    // The first section that plays a block, 0 when none does.
    [[nodiscard]] std::size_t sectionOfBlock(std::size_t block) const;
    std::vector<std::size_t> firstSectionOfBlock; // by block
};

// Lays the song out for the format; what does not fit is reported.
[[nodiscard]] SongLayout layOutSong(const Song& song, std::size_t songIndex, TrackerFormat format,
                                    ExportReport& report);

} // namespace sx
