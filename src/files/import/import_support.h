#pragma once
// Pieces every tracker importer shares: checked reads of whole regions,
// little-endian fields inside them, the song an import builds, and a limit
// on how many cells a file may make us allocate.

#include "model/sequences.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

class Block;
class Module;
class ModuleFile;
class Song;
struct CommandCell;

inline constexpr std::string_view kTrackerCorrupted =
    "Error loading tracker module!\nFile seems to be corrupted.";

// Throws the file error "Error loading tracker module!\nFile seems to be corrupted.".
[[noreturn]] void throwTrackerCorrupted();

// Reads n bytes at the position; throws SX_EOF before allocating anything
// when the file holds fewer.
std::vector<std::uint8_t> readRegion(ModuleFile& file, std::uint64_t n);
// Reads up to n bytes: fewer when the file ends first.
std::vector<std::uint8_t> readUpTo(ModuleFile& file, std::uint64_t n);

// Little-endian fields of a region read from the file; a field outside the
// region throws SX_EOF (the file did not hold it).
[[nodiscard]] std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::uint16_t le16At(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::uint32_t le32At(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::span<const std::uint8_t> bytesAt(std::span<const std::uint8_t> bytes,
                                                    std::size_t offset, std::size_t count);

// A new module holding one new empty song, which is current.
std::unique_ptr<Module> newImportModule();

// Names the song with the module's title; an empty title keeps the new
// song's "<unnamed>", which is also what an empty name saves and reloads as.
void nameSong(Song& song, std::string_view title);

// How loud a voice at full volume plays in the trackers, as a share of
// full scale when centred (or in mono): a quarter, as on the Amiga, where
// four channels, two to a side, fill the scale. Nothing in the trackers
// turns a voice down because a song has more channels.
inline constexpr double kTrackerVoiceShare = 0.25;

// Mixes the song at its format's level: sets its volume adjust so that a
// voice at full volume plays at `share` of full scale (our mixer divides
// the level by the voices, the trackers do not), whatever its channel
// count, and asks for soft clipping where the voices together pass full
// scale. Call once the song's channels, stereo and free panning are set.
// Songs of more than 32 voices may play somewhat softer: the volume adjust
// goes no higher than 800 %.
void setTrackerMixLevel(Song& song, double share = kTrackerVoiceShare);
// The volume adjust that gives a voice at full volume `share` of full scale
// in a song of `channels` voices (before the 1..800 % limit).
[[nodiscard]] int trackerMixLevel(std::uint32_t channels, bool stereo, bool freePanning,
                                  double share = kTrackerVoiceShare);

// Resets the record of every slot that ended up with neither sound data
// nor a name: the settings of an empty tracker sample mean nothing.
void resetEmptySlots(Module& module);

// Volume 0..64 from a tracker as the model's 0..127 command level:
// 0 stays 0, otherwise v × 2 − 1 (at most 255).
[[nodiscard]] std::uint8_t trackerVolumeLevel(unsigned volume);
// The low four bits as a signed value, stored as a byte (8..15 give 0xF8..0xFF).
[[nodiscard]] std::uint8_t signedNibble(unsigned value);

// A playing sequence built from a tracker's order list, which remembers
// where each order went: markers that play nothing are left out, so the
// position jumps of the patterns must be renumbered to the positions built.
class OrderSequence {
public:
    // The next order becomes a block entry.
    void add(std::uint32_t block);
    // The next order plays nothing and is left out.
    void skip();
    // Where a jump to the order plays: the entry made from it, or from the
    // first order after it that made one. Orders past the last entry give
    // the entry count, which the sequence walk wraps to its start.
    [[nodiscard]] std::uint8_t positionOf(unsigned order) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::vector<SequenceEntry> entries() const { return entries_; }

private:
    std::vector<SequenceEntry> entries_;
    std::vector<std::uint32_t> positions_; // per order
};

// Counts the sample memory an import creates. Tracker files can point
// several samples at the same bytes, and IT's compression can pack a frame
// into a bit; no real file makes more sample data than 16 times its own
// size, so a file that would is lying and ends as corrupted.
class SampleBudget {
public:
    explicit SampleBudget(std::uint64_t fileSize) : limit_(fileSize * 16 + 65536) {}
    // Counts a sample of frames × channels × bytes per value.
    void take(std::uint64_t frames, unsigned channels, unsigned bytesPerValue);

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

// Puts a command into the first command page whose cell at (line, track)
// holds none, adding a page to the block when every page has one there.
// For commands an importer adds to what the file's own columns hold.
void placeCommand(Block& block, int line, int track, const CommandCell& command);

// The pan a track has at each point of one pattern, as far as the pattern
// itself tells: an importer that places a sample's default pan where a note
// starts skips it when the track is known to be there already.
class PatternPans {
public:
    static constexpr int kTracks = 64;
    // Whether a note of a sound with this pan needs a pan command; notes the
    // pan as the track's.
    bool needs(int track, std::int8_t pan);
    // A pan command of the file's own.
    void set(int track, std::int8_t pan);

private:
    std::array<std::int16_t, kTracks> pans_ = filled(kUnknown);
    static constexpr std::int16_t kUnknown = 0x100;
    static constexpr std::array<std::int16_t, kTracks> filled(std::int16_t value) {
        std::array<std::int16_t, kTracks> pans{};
        pans.fill(value);
        return pans;
    }
};

// Counts the cells of the blocks an import creates. No real module comes
// near the limit (the largest: 256 XM patterns of 256 rows × 32 channels,
// or 200 IT patterns of 200 rows × 64 channels, about 2.6 million cells);
// a file that would pass it is lying about its sizes and ends with the
// corrupted-file message instead of a huge allocation.
class CellBudget {
public:
    static constexpr std::uint64_t kLimit = 4u * 1024 * 1024;

    // Creates a block of lines × tracks (limited to the block's ranges)
    // with the given pages, counting it against the budget.
    std::unique_ptr<Block> newBlock(int lines, int tracks, int pages);
    // Resizes a block made here and counts its new size instead.
    void resize(Block& block, int tracks);
    // Appends empty blocks of lines × tracks with the given pages until the
    // song has a block for every block entry of its playing sequences: an
    // order naming a pattern the file lacks plays as an empty pattern.
    void addMissingBlocks(Song& song, int lines, int tracks, int pages);

private:
    std::uint64_t used_ = 0;
};

} // namespace sx
