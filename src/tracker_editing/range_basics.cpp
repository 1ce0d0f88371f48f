/*
 * Provides the cell-level tools behind ranges: masked matching and writing of single cells, and
 * copying, moving and clearing rectangles between blocks. Mask bits mark nibbles to leave out, so
 * a set bit makes matches ignore that nibble and writeMasked keep the target's own nibble.
 * Rectangle operations clip to the blocks and use flags to keep notes, keep commands, cover all
 * pages or clear the source after each cell is copied.
 */
#include "tracker_editing/range_basics.h"

#include <algorithm>
#include <cstdlib>

namespace sx {

Selection Selection::of(int line, int track, int lines, int tracks, PartMode part) {
    return {true, track, track + tracks - 1, line, line + lines - 1, part};
}

std::uint32_t flagsForPart(PartMode part, bool allPages) {
    std::uint32_t flags = allPages ? copyflag::AllPages : 0;
    // Notes mode leaves commands untouched and Commands mode leaves notes untouched; any other
    // mode copies both.
    if (part == PartMode::Notes) flags |= copyflag::KeepCommands;
    if (part == PartMode::Commands) flags |= copyflag::KeepNotes;
    return flags;
}

namespace {

bool nibbleEqual(std::uint8_t a, std::uint8_t b, std::uint16_t mask, std::uint16_t highBit,
                 std::uint16_t lowBit) {
    // Example: with the InstrumentLow bit set, 0x12 and 0x1F compare equal because only the high
    // nibbles are checked.
    if (!(mask & highBit) && (a & 0xF0) != (b & 0xF0)) return false;
    if (!(mask & lowBit) && (a & 0x0F) != (b & 0x0F)) return false;
    return true;
}

std::uint8_t withNibbles(std::uint8_t target, std::uint8_t source, std::uint16_t mask,
                         std::uint16_t highBit, std::uint16_t lowBit) {
    // Each unmasked nibble is taken from source; masked ones stay as target had them.
    if (!(mask & highBit)) target = static_cast<std::uint8_t>((target & 0x0F) | (source & 0xF0));
    if (!(mask & lowBit)) target = static_cast<std::uint8_t>((target & 0xF0) | (source & 0x0F));
    return target;
}

// The page used on one side: the view's page, or 0 when the block has fewer.
int sidePage(const Block& block, int page) {
    return page >= 0 && page < block.pages() ? page : 0;
}

void copyParts(const Block& from, int fromLine, int fromTrack, Block& to, int toLine, int toTrack,
               std::uint32_t flags, int page) {
    if (!(flags & copyflag::KeepNotes)) to.note(toLine, toTrack) = from.note(fromLine, fromTrack);
    if (flags & copyflag::KeepCommands) return;
    if (flags & copyflag::AllPages) {
        // With all pages, only the pages both blocks have are copied.
        for (int p = 0; p < std::min(from.pages(), to.pages()); ++p)
            to.command(toLine, toTrack, p) = from.command(fromLine, fromTrack, p);
    } else {
        to.command(toLine, toTrack, sidePage(to, page)) =
            from.command(fromLine, fromTrack, sidePage(from, page));
    }
}

void clearParts(Block& block, int line, int track, std::uint32_t flags, int page) {
    if (!(flags & copyflag::KeepNotes)) block.note(line, track) = NoteCell{};
    if (flags & copyflag::KeepCommands) return;
    if (flags & copyflag::AllPages) {
        for (int p = 0; p < block.pages(); ++p)
            block.command(line, track, p) = CommandCell{};
    } else {
        block.command(line, track, sidePage(block, page)) = CommandCell{};
    }
}

} // namespace

bool matches(const MaskedCell& pattern, const NoteCell& note, const CommandCell& command) {
    const std::uint16_t m = pattern.mask;
    // The note is compared as a whole value, not by nibbles.
    if (!(m & cellmask::Note) && note.note != pattern.note.note) return false;
    return nibbleEqual(note.instrument, pattern.note.instrument, m, cellmask::InstrumentHigh,
                       cellmask::InstrumentLow) &&
           nibbleEqual(command.command, pattern.command.command, m, cellmask::CommandHigh,
                       cellmask::CommandLow) &&
           nibbleEqual(command.levelHigh, pattern.command.levelHigh, m, cellmask::LevelHighHigh,
                       cellmask::LevelHighLow) &&
           nibbleEqual(command.levelLow, pattern.command.levelLow, m, cellmask::LevelLowHigh,
                       cellmask::LevelLowLow);
}

void writeMasked(const MaskedCell& pattern, NoteCell& note, CommandCell& command) {
    const std::uint16_t m = pattern.mask;
    if (!(m & cellmask::Note)) note.note = pattern.note.note;
    note.instrument = withNibbles(note.instrument, pattern.note.instrument, m,
                                  cellmask::InstrumentHigh, cellmask::InstrumentLow);
    // Instrument numbers stop at 63 whatever nibbles were combined.
    note.instrument = std::min<std::uint8_t>(note.instrument, 63);
    command.command = withNibbles(command.command, pattern.command.command, m,
                                  cellmask::CommandHigh, cellmask::CommandLow);
    command.levelHigh = withNibbles(command.levelHigh, pattern.command.levelHigh, m,
                                    cellmask::LevelHighHigh, cellmask::LevelHighLow);
    command.levelLow = withNibbles(command.levelLow, pattern.command.levelLow, m,
                                   cellmask::LevelLowHigh, cellmask::LevelLowLow);
}

namespace {

// The move itself; `clearFrom` is the source again when cutting.
void transfer(const Block& source, Block& destination, const RectMove& move, Block* clearFrom) {
    // A start outside the source or a negative destination start copies nothing.
    if (!source.contains(move.sourceLine, move.sourceTrack) || move.track < 0 || move.line < 0)
        return;
    // A count of 0 means the whole source; a negative count gives its size and reverses the walk
    // along that axis.
    int lines = move.lines == 0 ? source.lines() : std::abs(move.lines);
    int tracks = move.tracks == 0 ? source.tracks() : std::abs(move.tracks);
    lines = std::min(lines, source.lines() - move.sourceLine);
    tracks =
        std::min({tracks, source.tracks() - move.sourceTrack, destination.tracks() - move.track});
    if (lines <= 0 || tracks <= 0) return;
    const bool linesBackwards = move.lines < 0;
    const bool tracksBackwards = move.tracks < 0;
    for (int i = 0; i < lines; ++i) {
        const int l = linesBackwards ? lines - 1 - i : i;
        const int toLine = move.line + l;
        if (toLine >= destination.lines()) continue;
        for (int j = 0; j < tracks; ++j) {
            const int t = tracksBackwards ? tracks - 1 - j : j;
            const int fromLine = move.sourceLine + l;
            const int fromTrack = move.sourceTrack + t;
            copyParts(source, fromLine, fromTrack, destination, toLine, move.track + t, move.flags,
                      move.page);
            // Cleared at once, unless it was just written (a move onto itself).
            const bool sameCell =
                clearFrom == &destination && fromLine == toLine && fromTrack == move.track + t;
            // Clearing follows each copy immediately, cell by cell, in the same walk order.
            if (clearFrom != nullptr && !sameCell)
                clearParts(*clearFrom, fromLine, fromTrack, move.flags, move.page);
        }
    }
}

} // namespace

void moveRect(Block& source, Block& destination, const RectMove& move) {
    // Only a Cut flag clears the source.
    transfer(source, destination, move, (move.flags & copyflag::Cut) ? &source : nullptr);
}

void copyRect(const Block& source, Block& destination, RectMove move) {
    // Cut is stripped so a copy never clears, and the source can stay const.
    move.flags &= ~copyflag::Cut;
    transfer(source, destination, move, nullptr);
}

void clearRect(Block& block, int line, int track, int lines, int tracks, std::uint32_t flags,
               int page) {
    // A start cell outside the block clears nothing.
    if (!block.contains(line, track)) return;
    // A nonzero count is taken as its size and clipped to the block from the start cell.
    lines = lines == 0 ? block.lines() : std::min(std::abs(lines), block.lines() - line);
    tracks = tracks == 0 ? block.tracks() : std::min(std::abs(tracks), block.tracks() - track);
    for (int l = 0; l < lines; ++l)
        for (int t = 0; t < tracks; ++t)
            clearParts(block, line + l, track + t, flags, page);
}

} // namespace sx
