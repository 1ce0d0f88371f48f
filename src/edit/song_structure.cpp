/*
 * Formats the rows and counters of the song structure windows, and makes the list changes those
 * windows apply to a copied SequenceSet. Shown numbers are the model's zero-based indices plus
 * one, zero-padded through snprintf; typedIndex turns typed numbers back into zero-based ones. The
 * sequence insert and delete keep each section entry naming the same sequence it named before.
 * When that sequence is deleted, the entry is moved to a sequence that still exists.
 */
#include "edit/song_structure.h"

#include "model/module.h"

#include <algorithm>
#include <cstdio>

namespace sx {

namespace {

// The format must take exactly one unsigned long, and anything longer than the 32-byte buffer is
// cut off.
std::string numbered(const char* format, unsigned long number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

unsigned long shown(std::size_t index) {
    return static_cast<unsigned long>(index) + 1;
}

} // namespace

TypedIndex typedIndex(std::int64_t typed, std::size_t count) {
    // A count of zero is treated as one. Example: typed 7 with count 5 gives index 4 with clamped
    // true, and typed 0 gives index 0 with clamped true.
    const auto last = static_cast<std::int64_t>(std::max<std::size_t>(count, 1));
    const std::int64_t kept = std::clamp<std::int64_t>(typed, 1, last);
    return {static_cast<std::uint32_t>(kept - 1), kept != typed};
}

std::string sequenceEntryRow(const Song& song, const PlayingSequence& sequence,
                             std::size_t position) {
    const SequenceEntry* entry = sequence.get(position);
    if (entry == nullptr) return {};
    std::string row = numbered("%04lu:", shown(position));
    switch (entry->kind) {
    case SequenceKind::Block: {
        row += numbered(" %04lu", shown(entry->value));
        if (const Block* block = song.block(entry->value);
            block != nullptr && !block->name().empty())
            row += ' ' + block->name();
        break;
    }
    case SequenceKind::Stop:
        row += " Stop playing";
        break;
    case SequenceKind::GotoPosition:
        row += numbered(" Go to position: %lu", shown(entry->value));
        break;
    }
    return row;
}

std::string sectionRow(const Song& song, std::size_t index) {
    if (index >= song.sections().size()) return {};
    const std::uint32_t number = song.sections()[index];
    std::string row = numbered("%04lu:", shown(index)) + numbered(" %04lu", shown(number));
    if (const PlayingSequence* sequence = song.playingSequence(number);
        sequence != nullptr && !sequence->name().empty())
        row += ' ' + sequence->name();
    return row;
}

std::string blockRow(const Song& song, std::size_t index) {
    const Block* block = song.block(index);
    if (block == nullptr) return {};
    std::string row = numbered("%04lu:", shown(index));
    if (!block->name().empty()) row += ' ' + block->name();
    return row;
}

std::string songRow(const Module& module, std::size_t index) {
    const Song* song = module.song(index);
    if (song == nullptr) return {};
    return numbered("%02lu: ", shown(index)) + song->name();
}

std::string sequenceCounter(std::size_t current, std::size_t count) {
    char text[48];
    std::snprintf(text, sizeof text, "%lu/%lu", shown(current), static_cast<unsigned long>(count));
    return text;
}

void insertPlayingSequence(SequenceSet& set, std::size_t index) {
    // Example: inserting at 1 turns sections {0,1,2} into {0,2,3}, so each entry still names the
    // sequence it named before.
    index = std::min(index, set.sequences.count());
    set.sequences.insert(
        std::make_unique<PlayingSequence>(std::vector<SequenceEntry>{SequenceEntry::block(0)}),
        index);
    for (std::uint32_t& section : set.sections)
        if (section >= index) ++section;
}

bool deletePlayingSequence(SequenceSet& set, std::size_t index) {
    if (set.sequences.count() <= 1 || index >= set.sequences.count()) return false;
    set.sequences.remove(index);
    const auto last = static_cast<std::uint32_t>(set.sequences.count() - 1);
    for (std::uint32_t& section : set.sections) {
        // Entries naming the deleted sequence keep their index, which now names the following
        // sequence, or are pulled down to the new last one. Example: with three sequences,
        // deleting 2 turns sections {0,2} into {0,1}.
        if (section > index) --section;
        section = std::min(section, last);
    }
    return true;
}

void clearSections(SectionSequence& sections) {
    sections.assign(1, 0);
}

std::uint32_t indexAfterInsert(std::uint32_t index, std::size_t at) {
    // Example: index 3 with an insert at 3 becomes 4; with an insert at 4 it stays 3.
    return at <= index ? index + 1 : index;
}

std::uint32_t indexAfterDelete(std::uint32_t index, std::size_t at) {
    // Deleting the entry at the index itself leaves the index unchanged, so it then points at the
    // entry that followed.
    return at < index ? index - 1 : index;
}

} // namespace sx
