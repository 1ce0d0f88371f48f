/*
 * Turns a song's sections and playing sequences into a tracker pattern list and order list that
 * fit the format's limits. layOutSong first plays every section's sequence out into one list,
 * noting where each section starts and the first section that plays each block. It then gives each
 * position the order where its block's first piece lands, and creates one pattern per block piece.
 * A second walk over the list emits the orders, turning "Go to position" entries into jump
 * variants of the piece just before them. orderForJump later reads the finished orderOfPosition
 * and sectionBase to map a section-relative position to an order.
 */
#include "files/export/song_layout.h"

#include "files/export/export_report.h"
#include "model/song.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace sx {

namespace {

// One played-out entry, with the section whose sequence it came from.
struct PlayedEntry {
    SequenceEntry entry;
    std::size_t section = 0;
};

// Ceiling division: a 150-line block with 64-row patterns needs 3 pieces, and a block of 0 lines
// needs none.
int pieceCount(const Block& block, const TrackerLimits& limits) {
    return (block.lines() + limits.maxRows - 1) / limits.maxRows;
}

PatternPiece pieceOf(const Song& song, std::size_t blockIndex, int piece,
                     const TrackerLimits& limits) {
    const Block& block = *song.block(blockIndex);
    PatternPiece out;
    out.block = blockIndex;
    out.firstLine = piece * limits.maxRows;
    out.lines = std::min(limits.maxRows, block.lines() - out.firstLine);
    out.rows = std::max(out.lines, limits.minRows);
    out.continues = piece + 1 < pieceCount(block, limits);
    return out;
}

} // namespace

int SongLayout::orderForJump(std::size_t section, std::uint32_t position) const {
    // A section outside sectionBase counts from position 0. With sectionBase {0, 5}, section 1 and
    // position 2 give index 7, which is only valid while it stays below the list's size, since
    // section 1 ends there.
    const std::size_t base = section < sectionBase.size() ? sectionBase[section] : 0;
    const std::size_t end =
        section + 1 < sectionBase.size() ? sectionBase[section + 1] : orderOfPosition.size();
    const std::size_t at = base + position;
    // Past the section's end or the list, the answer is the order count, which starts the song
    // over.
    if (at >= end || at >= orderOfPosition.size()) return static_cast<int>(orders.size());
    const int order = orderOfPosition[at];
    return order < 0 ? static_cast<int>(orders.size()) : order;
}

std::size_t SongLayout::sectionOfBlock(std::size_t block) const {
    // Blocks beyond the table give 0, as blocks that no section plays do.
    return block < firstSectionOfBlock.size() ? firstSectionOfBlock[block] : 0;
}

SongLayout layOutSong(const Song& song, std::size_t songIndex, TrackerFormat format,
                      ExportReport& report) {
    const TrackerLimits limits = trackerLimits(format);
    SongLayout layout;
    const auto where = [&](std::optional<std::size_t> block = std::nullopt) {
        return LossPlace{songIndex, block, std::nullopt, std::nullopt};
    };

    // The section sequence played out into one list.
    std::vector<PlayedEntry> played;
    // A block that no section plays keeps section 0.
    layout.firstSectionOfBlock.assign(song.blockCount(), 0);
    std::vector<bool> seen(song.blockCount(), false);
    for (std::size_t section = 0; section < song.sections().size(); ++section) {
        const std::size_t base = played.size();
        // Every section gets a base, even when it has no sequence, so that sectionBase stays
        // indexed by section.
        layout.sectionBase.push_back(base);
        const PlayingSequence* sequence = song.playingSequence(song.sections()[section]);
        if (sequence == nullptr) continue;
        for (SequenceEntry entry : sequence->entries()) {
            // Jump targets become indices into the whole list: a jump to position 3 in a section
            // starting at 10 becomes 13.
            if (entry.kind == SequenceKind::GotoPosition)
                entry.value = static_cast<std::uint32_t>(base + entry.value);
            // A block entry that names no existing block is still kept in the list, but it marks
            // nothing.
            if (entry.kind == SequenceKind::Block && entry.value < song.blockCount() &&
                !seen[entry.value]) {
                seen[entry.value] = true;
                layout.firstSectionOfBlock[entry.value] = section;
            }
            played.push_back({entry, section});
        }
    }

    // Where each position plays.
    const auto isBlock = [&](const PlayedEntry& e) {
        return e.entry.kind == SequenceKind::Block && e.entry.value < song.blockCount();
    };
    // A running order number: blocks of 1, 3 and 1 pieces get orders 0, 1 and 4, which leaves next
    // at 5.
    int next = 0;
    layout.orderOfPosition.assign(played.size(), -1);
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (!isBlock(played[i])) continue;
        layout.orderOfPosition[i] = next;
        next += pieceCount(*song.block(played[i].entry.value), limits);
    }
    // A jump to a command entry lands where the next block plays.
    for (std::size_t i = played.size(); i-- > 0;) {
        // Walking backwards lets a run of command entries all take the order of the block after
        // them. Trailing commands take next, which is the order count.
        if (layout.orderOfPosition[i] < 0)
            layout.orderOfPosition[i] =
                i + 1 < played.size() ? layout.orderOfPosition[i + 1] : next;
    }

    // Keyed by block, piece and jump target (-1 for none), so each variant is made once and shared
    // by every order that plays it.
    std::map<std::tuple<std::size_t, int, int>, int> patternOf;
    const auto patternFor = [&](std::size_t block, int piece, std::optional<int> jump) {
        const auto key = std::make_tuple(block, piece, jump.value_or(-1));
        if (const auto found = patternOf.find(key); found != patternOf.end()) return found->second;
        PatternPiece pattern = pieceOf(song, block, piece, limits);
        pattern.jumpOrder = jump;
        layout.patterns.push_back(pattern);
        const int index = static_cast<int>(layout.patterns.size() - 1);
        patternOf.emplace(key, index);
        return index;
    };

    // Every block's pieces first, in block order, so that a module read from
    // a tracker file writes its patterns back under their own numbers.
    for (std::size_t block = 0; block < song.blockCount(); ++block)
        for (int piece = 0; piece < pieceCount(*song.block(block), limits); ++piece)
            patternFor(block, piece, std::nullopt);

    bool ordersCut = false;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedEntry& entry = played[i];
        const bool last = i + 1 == played.size();
        if (isBlock(entry)) {
            const int pieces = pieceCount(*song.block(entry.entry.value), limits);
            for (int piece = 0; piece < pieces; ++piece) {
                // At the format's maximum the rest of this block's pieces are skipped, and each
                // later block entry stops here too.
                if (static_cast<int>(layout.orders.size()) >= limits.maxOrders) {
                    ordersCut = true;
                    break;
                }
                layout.orders.push_back(patternFor(entry.entry.value, piece, std::nullopt));
            }
            continue;
        }
        if (entry.entry.kind == SequenceKind::Block) continue; // names no block: plays nothing
        // A "Stop playing" that is the last entry is dropped without a report.
        if (entry.entry.kind == SequenceKind::Stop) {
            if (!last)
                report.add(where(), "\"Stop playing\" at sequence position " + std::to_string(i) +
                                        ": the format has no such entry");
            continue;
        }
        // "Go to position".
        const int target = entry.entry.value < played.size()
                               ? layout.orderOfPosition[entry.entry.value]
                               : static_cast<int>(layout.orders.size());
        // A jump can only ride on the piece that was just emitted, so a block must come right
        // before it.
        const bool afterBlock = i > 0 && isBlock(played[i - 1]) && !layout.orders.empty();
        // A final jump to the first order needs nothing, because a module starts over after its
        // last order.
        if (last && target == 0) continue; // the song starts over by itself
        if (last && format == TrackerFormat::Xm && afterBlock) {
            layout.restartOrder = target;
            continue;
        }
        if (!afterBlock) {
            report.add(where(), "\"Go to position\" at sequence position " + std::to_string(i) +
                                    " that follows no block");
            continue;
        }
        // The last order's pattern is swapped for the same block piece carrying the jump, with
        // piece = firstLine / maxRows (for example 128 / 64 = 2). Other orders that play this
        // piece keep the pattern without the jump.
        const PatternPiece& before =
            layout.patterns[static_cast<std::size_t>(layout.orders.back())];
        const int piece = before.firstLine / limits.maxRows;
        layout.orders.back() = patternFor(before.block, piece, target);
    }
    if (ordersCut)
        report.add(where(), "the order list is cut at " + std::to_string(limits.maxOrders) +
                                " orders, the most the format holds");
    // Orders that name a pattern past the maximum play pattern 0 instead, and those patterns are
    // dropped.
    if (static_cast<int>(layout.patterns.size()) > limits.maxPatterns) {
        bool played = false;
        for (int& order : layout.orders)
            if (order >= limits.maxPatterns) {
                order = 0;
                played = true;
            }
        if (played)
            report.add(where(), "patterns beyond " + std::to_string(limits.maxPatterns) +
                                    ", the most the format holds, play as the first");
        layout.patterns.resize(static_cast<std::size_t>(limits.maxPatterns));
    }
    if (layout.orders.empty()) layout.orders.push_back(0); // a song that plays no block
    if (format == TrackerFormat::Mod) {
        // A MOD holds the patterns up to the highest its orders name.
        const int highest = *std::max_element(layout.orders.begin(), layout.orders.end());
        layout.patterns.resize(static_cast<std::size_t>(highest) + 1);
    }

    // The song's channel count is limited to between 1 and the widest block's tracks, then to the
    // format's maximum. Eight channels with a widest block of 6 tracks give 6.
    int widest = 1;
    for (const Block& block : song.blocks())
        widest = std::max(widest, block.tracks());
    const int playing = std::clamp(static_cast<int>(song.channels()), 1, widest);
    layout.channels = std::min(playing, limits.maxChannels);
    return layout;
}

} // namespace sx
