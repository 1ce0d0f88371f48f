// Scream Tracker 3 modules: little-endian, everything found through
// paragraph pointers (× 16) from the header.

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/import/import_support.h"
#include "files/import/rate_tuning.h"
#include "files/import/s3m_patterns.h"
#include "files/import/tracker_effects.h"
#include "files/import/tracker_importers.h"
#include "files/import/tracker_text.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>
#include <array>
#include <optional>

namespace sx {

namespace {

// The header's fixed size. The order list, the instrument pointers, the pattern pointers and the
// pan table follow it in that order, which is why importS3m reads them without seeking.
constexpr std::size_t kHeaderSize = 96;
// The count of channel-setting bytes at offset 64, and also the size of the pan table.
constexpr std::size_t kChannelSettings = 32;
// Each instrument header is 80 bytes, found at its paragraph pointer × 16.
constexpr std::size_t kInstrumentSize = 80;
constexpr std::uint8_t kUnusedChannel = 0xFF;

// The header fields the importer uses. orderCount, instrumentCount and patternCount give the
// lengths of the tables read right after the header.
struct S3mHeader {
    std::string name;
    std::uint16_t orderCount = 0;
    std::uint16_t instrumentCount = 0;
    std::uint16_t patternCount = 0;
    std::uint16_t flags = 0;
    std::uint16_t trackerVersion = 0;
    // The value 1 marks signed sample data; importS3m treats every other value as unsigned.
    std::uint16_t sampleFormat = 0;
    std::uint8_t globalVolume = 0;
    std::uint8_t initialSpeed = 0;
    std::uint8_t initialTempo = 0;
    // Bit 0x80 selects stereo.
    std::uint8_t masterVolume = 0;
    // Set when byte 53 holds 0xFC; it tells importS3m to read the 32-byte pan table.
    bool hasPanTable = false;
    std::array<std::uint8_t, kChannelSettings> channels{};
};

// Needs at least 96 bytes; all words are little-endian. The name is the first 28 bytes, read as
// OEM text.
S3mHeader parseHeader(std::span<const std::uint8_t> bytes) {
    S3mHeader header;
    header.name = textFromOem(bytes.first(28));
    header.orderCount = le16At(bytes, 32);
    header.instrumentCount = le16At(bytes, 34);
    header.patternCount = le16At(bytes, 36);
    header.flags = le16At(bytes, 38);
    header.trackerVersion = le16At(bytes, 40);
    header.sampleFormat = le16At(bytes, 42);
    header.globalVolume = bytes[48];
    header.initialSpeed = bytes[49];
    header.initialTempo = bytes[50];
    header.masterVolume = bytes[51];
    header.hasPanTable = bytes[53] == 0xFC;
    std::copy_n(bytes.begin() + 64, kChannelSettings, header.channels.begin());
    return header;
}

// Reads `count` little-endian words from the current file position. Each word is a paragraph
// pointer, so × 16 gives the byte offset.
std::vector<std::uint16_t> readPointers(ModuleFile& file, std::size_t count) {
    const std::vector<std::uint8_t> bytes = readRegion(file, count * 2);
    std::vector<std::uint16_t> pointers(count);
    for (std::size_t i = 0; i < count; ++i)
        pointers[i] = le16At(bytes, i * 2);
    return pointers;
}

// Track pans and volumes from the channel settings and the pan table;
// returns the channel count (highest used channel + 1).
int applyChannels(Song& song, const S3mHeader& header,
                  const std::optional<std::vector<std::uint8_t>>& panTable) {
    int channelCount = 0;
    for (std::size_t channel = 0; channel < kChannelSettings; ++channel) {
        const std::uint8_t setting = header.channels[channel];
        if (setting == kUnusedChannel) continue;
        const int track = static_cast<int>(channel);
        // Channels 0 and 5 used, with the rest 0xFF, give a count of 6; the gaps still count.
        channelCount = track + 1;
        // Kinds 0..7 pan hard left and 8..15 hard right; higher kinds keep the track's pan. Bit
        // 0x80 mutes the track through volume 0.
        const int kind = setting & 0x7F;
        if (kind < 8) {
            song.setTrackPan(track, -16);
        } else if (kind < 16) {
            song.setTrackPan(track, 16);
        }
        if (setting & 0x80) song.setTrackVolume(track, 0);
    }
    // When present, the table decides the pan of all 32 channels. Without bit 0x20, a channel
    // keeps its settings pan, halved when the song is stereo (−16 becomes −8), or is centred in
    // mono. This needs the stereo flag set before the call.
    if (panTable) {
        const bool stereo = song.flag(songflag::Stereo);
        for (std::size_t channel = 0; channel < kChannelSettings; ++channel) {
            const std::uint8_t pan = (*panTable)[channel];
            const int track = static_cast<int>(channel);
            if ((pan & 0x20) == 0) {
                song.setTrackPan(track, stereo ? song.trackPan(track) / 2 : 0);
            } else {
                // Example: entry 0x2F, low nibble 15, gives 15 × 2 − 14 = 16, hard right.
                song.setTrackPan(track, panOfNibble(pan));
            }
        }
    }
    return channelCount;
}

// Reads frames × channels × width bytes in one region. For each frame it takes the channels as
// consecutive values; 16-bit values are little-endian.
std::unique_ptr<SampleData> readSample(ModuleFile& file, std::uint32_t frames, bool stereo,
                                       bool sixteenBit, bool unsignedData) {
    const int channels = stereo ? 2 : 1;
    const int width = sixteenBit ? 2 : 1;
    const std::vector<std::uint8_t> bytes =
        readRegion(file, std::uint64_t{frames} * static_cast<std::uint64_t>(channels * width));
    auto data = std::make_unique<SampleData>(frames, stereo, sixteenBit);
    // Unsigned data has its sign bit flipped, in either width.
    const std::uint16_t flip = unsignedData ? 0x8000 : 0;
    std::size_t at = 0;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            std::uint16_t value;
            if (sixteenBit) {
                value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
                at += 2;
            } else {
                // An 8-bit byte goes into the high byte, so 0x7F becomes 0x7F00 and both widths
                // share the 16-bit range.
                value = static_cast<std::uint16_t>(bytes[at++] << 8);
            }
            data->setValue(frame, channel, static_cast<std::int16_t>(value ^ flip));
        }
    }
    return data;
}

// Pointer 0 leaves the slot untouched. The header is read at pointer × 16. The instrument's
// settings are written before the sample, so a length of 0 still keeps name, volume, loop and
// tuning.
void readInstrument(ModuleFile& file, Module& module, int slot, std::uint16_t pointer,
                    bool unsignedData, SampleBudget& budget) {
    if (pointer == 0) return;
    file.seek(std::uint64_t{pointer} * 16);
    const std::vector<std::uint8_t> bytes = readRegion(file, kInstrumentSize);
    const std::uint8_t type = bytes[0];
    const std::uint8_t packing = bytes[30];
    // Only plain PCM samples; AdLib instruments and packed data stay empty.
    if (type != 1 || packing != 0) return;

    // A 24-bit paragraph pointer: the high byte at 13 and the low word at 14. Example: byte 0x01
    // with word 0x0002 gives 0x10002 × 16 = 0x100020.
    const std::uint32_t dataPointer = (std::uint32_t{bytes[13]} << 16 | le16At(bytes, 14)) * 16u;
    const std::uint32_t length = le32At(bytes, 16);
    const std::uint32_t loopStart = le32At(bytes, 20);
    const std::uint32_t loopEnd = le32At(bytes, 24);
    const std::uint8_t flags = bytes[31];
    // Only the low 16 bits of the 32-bit rate field are passed on.
    const RateTuning tuning = tuningForRate(le32At(bytes, 32) & 0xFFFF);

    Instrument& instrument = module.instrument(slot);
    instrument.setName(limitUtf8(textFromOem(bytesAt(bytes, 48, 28)), Instrument::kMaxNameLength));
    instrument.setVolume(trackerVolumeLevel(bytes[28]));
    instrument.setLoopStartRaw(loopStart);
    // A loop end not above the loop start gives loop length 0.
    instrument.setLoopLengthRaw(loopEnd > loopStart ? loopEnd - loopStart : 0);
    instrument.setFlag(instflag::Loop, (flags & 1) != 0);
    instrument.setTranspose(tuning.transpose);
    instrument.setFinetune(tuning.finetune);
    if (length == 0) return;
    // The sample budget is charged with the frames, the channels and the bytes per value before
    // any sample data is read.
    budget.take(length, (flags & 2) ? 2 : 1, (flags & 4) ? 2 : 1);
    file.seek(dataPointer);
    module.setSampleData(
        slot, readSample(file, length, (flags & 2) != 0, (flags & 4) != 0, unsignedData));
}

// Sums the pans of every track. Pans that cancel, such as −16 and 16, give 0 and count as none.
bool anyPan(const Song& song) {
    int sum = 0;
    for (int track = 0; track < Song::kTracks; ++track)
        sum += song.trackPan(track);
    return sum != 0;
}

} // namespace

// Everything up to the pan table is read in sequence from offset 96. Patterns and instruments are
// then reached by seeking to their pointers. The stereo flag must be set before applyChannels, and
// the order sequence must be complete before patterns are decoded, since position jumps are mapped
// through it.
std::unique_ptr<Module> importS3m(ModuleFile& file, EffectTally* tally) {
    showStatus("Loading S3M module...");
    file.seek(0);
    auto module = newImportModule();
    Song& song = module->currentSong();
    const std::vector<std::uint8_t> headerBytes = readRegion(file, kHeaderSize);
    const S3mHeader header = parseHeader(headerBytes);
    nameSong(song, header.name);

    // First-tick slides stay on only when flag 0x40 is set or the version is 0x1300.
    song.setFlag(songflag::NoSlidesOnFirstTick,
                 (header.flags & 0x40) == 0 && header.trackerVersion != 0x1300);
    song.setBpmMode(true);
    song.setLinesPerBeat(4);
    song.setTicksPerLine(header.initialSpeed);
    song.setTempo(header.initialTempo);
    song.setMasterVolume(header.globalVolume);
    song.appendSection(0);

    // 0xFF ends the order list; the marker 0xFE plays nothing and is left out.
    OrderSequence sequence;
    // Example: orders 0, FE, 1, FF, 2 add 0, skip one, add 1 and stop; the 2 never reaches the
    // sequence.
    for (const std::uint8_t order : readRegion(file, header.orderCount)) {
        if (order == 0xFF) break;
        if (order == 0xFE) {
            sequence.skip();
        } else {
            sequence.add(order);
        }
    }
    song.appendPlayingSequence(std::make_unique<PlayingSequence>(sequence.entries()));

    const std::vector<std::uint16_t> instrumentPointers =
        readPointers(file, header.instrumentCount);
    const std::vector<std::uint16_t> patternPointers = readPointers(file, header.patternCount);
    std::optional<std::vector<std::uint8_t>> panTable;
    if (header.hasPanTable) panTable = readRegion(file, kChannelSettings);

    // Must come before applyChannels, which reads this flag to halve pans.
    song.setFlag(songflag::Stereo, (header.masterVolume & 0x80) != 0);
    const int channelCount = applyChannels(song, header, panTable);
    song.setChannels(channelCount);

    CellBudget budget;
    for (const std::uint16_t pointer : patternPointers) {
        // Every pattern pointer appends a block, even an empty one, so block numbers match pattern
        // numbers.
        auto block = budget.newBlock(kS3mPatternLines, channelCount, 2);
        // A pattern pointer of 0 stands for an empty pattern.
        if (pointer != 0) {
            file.seek(std::uint64_t{pointer} * 16);
            const std::uint16_t packedLength = file.readU16LE();
            // The length counts its own two bytes in some writers and not in
            // others; the rows end the pattern either way.
            if (packedLength > 2 && packedLength - 2u > file.remaining()) throw SX_EOF{};
            const std::vector<std::uint8_t> data = readUpTo(file, packedLength);
            // The decoder stops after 64 rows or at the end of the data, so two extra bytes from a
            // length that counts itself are ignored.
            const int highest = decodeS3mPattern(data, *block, channelCount, sequence, tally);
            // When no channel stored anything (highest −1), the block is not resized.
            if (highest >= 0) budget.resize(*block, highest + 1);
        }
        song.appendBlock(std::move(block));
    }
    // A file with no patterns still gets one empty block.
    if (song.blockCount() == 0)
        song.appendBlock(budget.newBlock(kS3mPatternLines, channelCount, 2));
    budget.addMissingBlocks(song, kS3mPatternLines, channelCount, 2);

    // Format 2 and any unknown value are read as unsigned.
    const bool unsignedData = header.sampleFormat != 1;
    SampleBudget sampleBudget(file.size());
    const std::size_t instruments =
        std::min<std::size_t>(instrumentPointers.size(), Module::kSlots);
    for (std::size_t i = 0; i < instruments; ++i)
        readInstrument(file, *module, static_cast<int>(i), instrumentPointers[i], unsignedData,
                       sampleBudget);

    // Free panning is set only when the track pans sum to something other than 0.
    song.setFlag(songflag::FreePanning, anyPan(song));
    setTrackerMixLevel(song);
    resetEmptySlots(*module);
    return module;
}

} // namespace sx
