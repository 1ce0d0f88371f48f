#pragma once
// The pieces every range operation shares: the selection, the copy flags,
// the cell mask, the rectangle move and clear, and the three clipboards.

#include "model/block.h"

#include <cstdint>
#include <optional>

namespace sx {

enum class PartMode : std::uint32_t { Notes = 1, Commands = 2, Whole = 3 };

// A rectangle of tracks by lines of the current block, inclusive.
struct Selection {
    bool present = false;
    int firstTrack = 0;
    int lastTrack = 0;
    int firstLine = 0;
    int lastLine = 0;
    PartMode part = PartMode::Whole;

    [[nodiscard]] int lines() const { return lastLine - firstLine + 1; }
    [[nodiscard]] int tracks() const { return lastTrack - firstTrack + 1; }
    [[nodiscard]] bool singleWholeCell() const {
        return present && lines() == 1 && tracks() == 1 && part == PartMode::Whole;
    }
    // Selects lines × tracks from a corner (counts of 1 or more).
    static Selection of(int line, int track, int lines, int tracks,
                        PartMode part = PartMode::Whole);
    bool operator==(const Selection&) const = default;
};

namespace copyflag {
inline constexpr std::uint32_t AllPages = 0x1;
inline constexpr std::uint32_t Cut = 0x2;          // clear each source part after copying it
inline constexpr std::uint32_t KeepNotes = 0x4;    // notes and instrument numbers stay
inline constexpr std::uint32_t KeepCommands = 0x8; // commands and levels stay
} // namespace copyflag

// A selection's part mode as copy flags (AllPages added when asked).
std::uint32_t flagsForPart(PartMode part, bool allPages);

// Set bits mark the parts that do not take part (find and replace,
// programmable keys).
namespace cellmask {
inline constexpr std::uint16_t Note = 0x100;
inline constexpr std::uint16_t InstrumentHigh = 0x80;
inline constexpr std::uint16_t InstrumentLow = 0x40;
inline constexpr std::uint16_t CommandHigh = 0x20;
inline constexpr std::uint16_t CommandLow = 0x10;
inline constexpr std::uint16_t LevelHighHigh = 0x08;
inline constexpr std::uint16_t LevelHighLow = 0x04;
inline constexpr std::uint16_t LevelLowHigh = 0x02;
inline constexpr std::uint16_t LevelLowLow = 0x01;
} // namespace cellmask

struct MaskedCell {
    NoteCell note;
    CommandCell command;
    std::uint16_t mask = 0;
    bool operator==(const MaskedCell&) const = default;
};

// The cell's unmasked parts equal the pattern's (the note as a whole, the
// other parts nibble by nibble).
bool matches(const MaskedCell& pattern, const NoteCell& note, const CommandCell& command);
// Writes the pattern's unmasked parts.
void writeMasked(const MaskedCell& pattern, NoteCell& note, CommandCell& command);

// Copies lines × tracks cells from `source` at (sourceLine, sourceTrack) to
// `destination` at (line, track). A count of 0 means all of the source; a
// negative count walks from the last row (or column) to the first, so that
// overlapping moves inside one block read every cell before overwriting it.
// Counts are limited to what the source has, tracks also to what the
// destination has; destination lines past its end are skipped. `page` is
// the view's page (used on both sides without AllPages; a block with fewer
// pages uses page 0). `source` and `destination` may be the same block.
struct RectMove {
    int sourceLine = 0;
    int sourceTrack = 0;
    int lines = 0;
    int tracks = 0;
    int line = 0;
    int track = 0;
    std::uint32_t flags = 0;
    int page = 0;
};
void moveRect(Block& source, Block& destination, const RectMove& move);
// The same without the cut flag: the source stays as it is.
void copyRect(const Block& source, Block& destination, RectMove move);
// Clears lines × tracks at (line, track) with the same addressing and the
// flags AllPages, KeepNotes, KeepCommands.
void clearRect(Block& block, int line, int track, int lines, int tracks, std::uint32_t flags,
               int page);

// The clipboards of the range operations, one per run of the program.
struct RangeClipboards {
    std::optional<Block> block;
    std::optional<Block> track;
    std::optional<Block> selection;
    PartMode selectionPart = PartMode::Whole;
    bool trackCopiedLast = false;
    MaskedCell findSource;
    MaskedCell findDestination;
};

} // namespace sx
