/*
 * Helpers every tracker importer shares. The read helpers throw SX_EOF instead of running past the
 * end of a file or a region, and other helpers set up the new module and its mix level and convert
 * volumes and signed nibbles. OrderSequence maps orders to the entries built, so that position
 * jumps can be renumbered. SampleBudget and CellBudget throw the corrupted-file error once a
 * file's stated sizes pass their limits. PatternPans remembers each track's last pan, so that a
 * pan that is already there is skipped.
 */
#include "files/import/import_support.h"

#include "app/errors.h"
#include "files/module_file.h"
#include "model/cells.h"
#include "model/module.h"

#include <algorithm>
#include <cmath>

namespace sx {

void throwTrackerCorrupted() {
    throw SX_Error_File(kTrackerCorrupted);
}

// The size is checked against what remains before the vector is made, so a huge stated length
// costs no allocation.
std::vector<std::uint8_t> readRegion(ModuleFile& file, std::uint64_t n) {
    if (n > file.remaining()) throw SX_EOF{};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (n > 0) file.readExact(bytes);
    return bytes;
}

std::vector<std::uint8_t> readUpTo(ModuleFile& file, std::uint64_t n) {
    return readRegion(file, std::min(n, file.remaining()));
}

std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset >= bytes.size()) throw SX_EOF{};
    return bytes[offset];
}

std::uint16_t le16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Testing the offset first keeps the subtraction from wrapping, so an offset near the top of
    // size_t throws SX_EOF.
    if (offset > bytes.size() || bytes.size() - offset < 2) throw SX_EOF{};
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t le32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) throw SX_EOF{};
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

std::span<const std::uint8_t> bytesAt(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      std::size_t count) {
    if (offset > bytes.size() || bytes.size() - offset < count) throw SX_EOF{};
    return bytes.subspan(offset, count);
}

std::unique_ptr<Module> newImportModule() {
    auto module = std::make_unique<Module>(false);
    module->appendSong(std::make_unique<Song>(Song::Empty{}));
    module->setCurrentSong(0);
    return module;
}

void nameSong(Song& song, std::string_view title) {
    if (!title.empty()) song.setName(title);
}

// Example: 8 stereo channels without free panning count as 4, giving 0.25 × 200 × 4 = 200; 5
// channels count as 2 (100); with free panning all 8 count (400); 4 channels in mono give 100.
int trackerMixLevel(std::uint32_t channels, bool stereo, bool freePanning, double share) {
    // What the mixer divides by: the voices, halved in stereo unless
    // panning is free; a centred voice has half of its level a side.
    const double voices = channels;
    const bool halved = stereo && !freePanning && voices >= 2;
    const double effective = halved ? std::floor(voices / 2) : voices;
    return static_cast<int>(std::lround(share * (stereo ? 200 : 100) * effective));
}

void setTrackerMixLevel(Song& song, double share) {
    constexpr int kMaxLevel = 800;
    const bool stereo = song.flag(songflag::Stereo);
    const auto levelFor = [&] {
        return trackerMixLevel(song.channels(), stereo, song.flag(songflag::FreePanning), share);
    };
    int level = levelFor();
    // Free panning halves the level a voice gets; without it, a song of
    // many voices still fits the range.
    if (level > kMaxLevel && song.flag(songflag::FreePanning)) {
        song.setFlag(songflag::FreePanning, false);
        level = levelFor();
    }
    // Example: 32 stereo voices with free panning ask 1600, and 800 once free panning is off; 64
    // voices still give 1600 then and are clamped to 800.
    song.setVolumeAdjust(std::clamp(level, 1, kMaxLevel));
    song.setFlag(songflag::SoftClipping, true);
}

void resetEmptySlots(Module& module) {
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        Instrument& instrument = module.instrument(slot);
        if (!module.slotInUse(slot) && instrument.name().empty()) instrument.reset();
    }
}

std::uint8_t trackerVolumeLevel(unsigned volume) {
    if (volume == 0) return 0;
    // 64 gives 127 and 1 gives 1; only inputs above 128 reach the 255 cap.
    return static_cast<std::uint8_t>(std::min(volume * 2 - 1, 255u));
}

std::uint8_t signedNibble(unsigned value) {
    value &= 15;
    // 9 gives 0xF9 (-7); 0x1F is masked to 15, which gives 0xFF (-1).
    return static_cast<std::uint8_t>(value < 8 ? value : value | 0xF0);
}

void OrderSequence::add(std::uint32_t block) {
    // The order's position is the entry count before the append, which is the index of the entry
    // it makes.
    positions_.push_back(static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back(SequenceEntry::block(block));
}

void OrderSequence::skip() {
    // A skipped order records the index the next added entry will take, so jumps to it land there.
    positions_.push_back(static_cast<std::uint32_t>(entries_.size()));
}

std::uint8_t OrderSequence::positionOf(unsigned order) const {
    const std::size_t position = order < positions_.size() ? positions_[order] : entries_.size();
    // A skipped order is never before its entry, so a one-byte order stays a byte.
    return static_cast<std::uint8_t>(std::min<std::size_t>(position, 255));
}

void SampleBudget::take(std::uint64_t frames, unsigned channels, unsigned bytesPerValue) {
    const std::uint64_t bytes = frames * channels * bytesPerValue;
    // Comparing against limit minus used cannot overflow, and used stays within the limit; a
    // 1000-byte file allows 16 × 1000 + 65536 = 81536 bytes.
    if (bytes > limit_ - used_) throwTrackerCorrupted();
    used_ += bytes;
}

void placeCommand(Block& block, int line, int track, const CommandCell& command) {
    for (int page = 0; page < block.pages(); ++page) {
        CommandCell& cell = block.command(line, track, page);
        if (cell == CommandCell{}) {
            cell = command;
            return;
        }
    }
    // When every page is full at this cell and the block is at its page limit, the command is
    // dropped.
    if (block.pages() >= Block::kMaxPages) return;
    block.setPages(block.pages() + 1);
    block.command(line, track, block.pages() - 1) = command;
}

bool PatternPans::needs(int track, std::int8_t pan) {
    if (track < 0 || track >= kTracks) return false;
    std::int16_t& known = pans_[static_cast<std::size_t>(track)];
    // A track starts at 0x100, which no pan equals, so its first note always needs a command.
    if (known == pan) return false;
    known = pan;
    return true;
}

void PatternPans::set(int track, std::int8_t pan) {
    if (track >= 0 && track < kTracks) pans_[static_cast<std::size_t>(track)] = pan;
}

std::unique_ptr<Block> CellBudget::newBlock(int lines, int tracks, int pages) {
    lines = std::clamp(lines, 1, Block::kMaxLines);
    tracks = std::clamp(tracks, 1, Block::kMaxTracks);
    const auto cells = static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(tracks);
    // The budget counts lines × tracks after clamping; pages are not counted.
    if (used_ + cells > kLimit) throwTrackerCorrupted();
    used_ += cells;
    return std::make_unique<Block>(lines, tracks, pages);
}

void CellBudget::resize(Block& block, int tracks) {
    const auto before =
        static_cast<std::uint64_t>(block.lines()) * static_cast<std::uint64_t>(block.tracks());
    block.resize(0, tracks);
    // The old size is taken back, never below zero, and then the size after the resize is added.
    used_ -= std::min(used_, before);
    used_ += static_cast<std::uint64_t>(block.lines()) * static_cast<std::uint64_t>(block.tracks());
}

void CellBudget::addMissingBlocks(Song& song, int lines, int tracks, int pages) {
    std::size_t needed = song.blockCount();
    for (const PlayingSequence& sequence : song.playingSequences())
        for (const SequenceEntry& entry : sequence.entries())
            if (entry.kind == SequenceKind::Block)
                needed = std::max<std::size_t>(needed, std::size_t{entry.value} + 1);
    while (song.blockCount() < needed)
        song.appendBlock(newBlock(lines, tracks, pages));
}

} // namespace sx
