#pragma once
// The rules under the windows that edit a song's structure (the playing
// sequence, section sequence, block list and song list windows): how their
// rows read, how typed numbers are taken, and the changes of the sequences
// they make, as the song's own operations make them.
//
// The windows count from 1 what the model counts from 0.

#include "model/song.h"

#include <cstdint>
#include <string>

namespace sx {

class Module;

// A number typed into "Blk:" or "Seq:" (counted from 1) for one of `count`
// things: limited to 1..count; `clamped` tells that it had to be.
struct TypedIndex {
    std::uint32_t index = 0; // counted from 0
    bool clamped = false;
};
[[nodiscard]] TypedIndex typedIndex(std::int64_t typed, std::size_t count);

// The messages of a clamped number.
inline constexpr std::string_view kFinalBlockMessage = "This is the final block in the song.";
inline constexpr std::string_view kLastSequenceMessage = "This is the last playing sequence.";
inline constexpr std::string_view kClearSequenceQuestion = "Clear this sequence?";

// Rows of the lists.
// "0001: 0003 Verse" for a block entry (position and block, with the
// block's name), "0002: Go to position: 1" or "0002: Stop playing" for a
// command entry.
[[nodiscard]] std::string sequenceEntryRow(const Song& song, const PlayingSequence& sequence,
                                           std::size_t position);
// "0001: 0002 Chorus": a section entry and the name of its playing sequence.
[[nodiscard]] std::string sectionRow(const Song& song, std::size_t index);
// "0001: Intro": a block and its name.
[[nodiscard]] std::string blockRow(const Song& song, std::size_t index);
// "01: Title": a song and its name.
[[nodiscard]] std::string songRow(const Module& module, std::size_t index);
// "3/5": the current playing sequence and the number of sequences.
[[nodiscard]] std::string sequenceCounter(std::size_t current, std::size_t count);

// Changes of a copy of the sequences (see makeSequenceEdit).
// A new playing sequence holding block 0 at `index` (appended past the
// end); section entries naming `index` or a later sequence move up.
void insertPlayingSequence(SequenceSet& set, std::size_t index);
// Refused (false) for the only sequence. Section entries naming a later
// sequence move down, and all stay below the new count.
bool deletePlayingSequence(SequenceSet& set, std::size_t index);
// "Clear Seq" of the section sequence: one entry for playing sequence 0.
void clearSections(SectionSequence& sections);

// Where an entry index stays when an entry is inserted at `at` (at or
// before it moves it up) or deleted at `at` (before it moves it down).
[[nodiscard]] std::uint32_t indexAfterInsert(std::uint32_t index, std::size_t at);
[[nodiscard]] std::uint32_t indexAfterDelete(std::uint32_t index, std::size_t at);

} // namespace sx
