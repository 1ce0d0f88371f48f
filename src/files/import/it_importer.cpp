// Impulse Tracker modules: little-endian; a header with offset tables for
// instruments, samples and patterns. IT instruments are not carried over:
// each sample becomes the slot of its number and the patterns are rewritten
// through the instruments' note-to-sample maps.

#include "app/errors.h"
#include "app/message_sink.h"
#include "files/import/import_support.h"
#include "files/import/it_compressed.h"
#include "files/import/it_envelopes.h"
#include "files/import/it_patterns.h"
#include "files/import/rate_tuning.h"
#include "files/import/tracker_effects.h"
#include "files/import/tracker_importers.h"
#include "files/import/tracker_text.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sx {

namespace {

constexpr std::size_t kHeaderSize = 192; // up to the order list
constexpr std::size_t kNameSize = 26;
constexpr std::size_t kChannels = 64;
constexpr std::size_t kInstrumentMapOffset = 64;
// This bit is read as the opposite of the sample header's pan flag: here a clear bit 7 means the
// pan is used.
constexpr std::size_t kInstrumentPanOffset = 0x19; // "DfP", bit 7 set: not used
constexpr std::size_t kSamplePanOffset = 0x2F;     // "DfP", bit 7 set: used
constexpr std::size_t kSampleFlagsOffset = 0x12;
constexpr std::uint8_t kSixteenBitFlag = 0x02;
constexpr std::uint8_t kPanFlag = 0x80;
// The sample header is 80 bytes. Its last four bytes, 76..79, are the vibrato bytes passed to
// itSampleVibrato.
constexpr std::size_t kSampleHeaderSize = 80;
constexpr int kEmptyPatternLines = 64;
// Order entries beyond this many are skipped like markers, even when they name a real pattern.
constexpr std::size_t kMaxSequenceEntries = 409;
constexpr int kFullMixVolume = 128;
// What the format allows: Impulse Tracker's patterns have at most 200
// rows, and orders are bytes, so no order names a pattern past 255.
constexpr int kMaxRows = 200;
constexpr std::size_t kMaxPatterns = 256;
// Impulse Tracker numbers its patterns 0..199; higher orders are markers.
constexpr unsigned kPatternNumbers = 200;

// These are the song header fields taken from the first 192 bytes. The two 64-entry arrays are the
// initial pan and volume of each channel.
struct ItHeader {
    std::string name;
    std::uint16_t orderCount = 0;
    std::uint16_t instrumentCount = 0;
    std::uint16_t sampleCount = 0;
    std::uint16_t patternCount = 0;
    std::uint16_t compatibleVersion = 0;
    std::uint16_t flags = 0;
    std::uint16_t special = 0;
    std::uint8_t globalVolume = 0;
    std::uint8_t mixVolume = 0;
    std::uint8_t initialSpeed = 0;
    std::uint8_t initialTempo = 0;
    std::uint8_t separation = 0; // 0 mono .. 128 full stereo
    std::uint16_t messageLength = 0;
    std::uint32_t messageOffset = 0;
    std::array<std::uint8_t, kChannels> pans{};
    std::array<std::uint8_t, kChannels> volumes{};

    [[nodiscard]] bool stereo() const { return (flags & 0x01) != 0; }
    [[nodiscard]] bool usesInstruments() const { return (flags & 0x04) != 0; }
    [[nodiscard]] bool linearSlides() const { return (flags & 0x08) != 0; }
    [[nodiscard]] bool oldEffects() const { return (flags & 0x10) != 0; }
    [[nodiscard]] bool hasMessage() const { return (special & 0x01) != 0; }
    // Instruments with note-to-sample maps: a new-format file that stores
    // instruments and plays through them.
    [[nodiscard]] bool newInstruments() const {
        return compatibleVersion >= 0x200 && instrumentCount > 0 && usesInstruments();
    }
};

// Every field is read at a fixed offset inside the 192-byte header. The pan table starts at 64 and
// the volume table at 128.
ItHeader parseHeader(std::span<const std::uint8_t> bytes) {
    ItHeader header;
    // The name field is followed by the pattern highlight, never part of it.
    header.name = textFromOem(bytesAt(bytes, 4, kNameSize));
    header.orderCount = le16At(bytes, 32);
    header.instrumentCount = le16At(bytes, 34);
    header.sampleCount = le16At(bytes, 36);
    header.patternCount = le16At(bytes, 38);
    header.compatibleVersion = le16At(bytes, 42);
    header.flags = le16At(bytes, 44);
    header.special = le16At(bytes, 46);
    header.globalVolume = bytes[48];
    header.mixVolume = bytes[49];
    header.initialSpeed = bytes[50];
    header.initialTempo = bytes[51];
    header.separation = bytes[52];
    header.messageLength = le16At(bytes, 54);
    header.messageOffset = le32At(bytes, 56);
    std::copy_n(bytes.begin() + 64, kChannels, header.pans.begin());
    std::copy_n(bytes.begin() + 128, kChannels, header.volumes.begin());
    return header;
}

// IT's panning separation 0..128 as the first group's separation: full
// stereo plays as written, less of it narrows the mix.
std::int8_t stereoSeparation(std::uint8_t s) {
    // For example, 100 maps to -2 and 64 to -4. Only 121..128 keep the full width, 0.
    if (s < 65) return -4;
    if (s <= 96) return -3;
    if (s <= 112) return -2;
    if (s <= 120) return -1;
    return 0;
}

// IT's mix volume 0..128 scales every voice: at 128 a voice at full volume
// plays as loud as in the other trackers, at Impulse Tracker's usual 48 at
// 3/8 of that (songs with many channels leave room for them).
double voiceShare(std::uint8_t mixVolume) {
    // Mix volumes above 128 count as 128, so the share never exceeds kTrackerVoiceShare.
    return kTrackerVoiceShare * std::min<int>(mixVolume, kFullMixVolume) / kFullMixVolume;
}

void applySongSettings(Song& song, const ItHeader& header) {
    nameSong(song, header.name);
    song.setFlag(songflag::Stereo, header.stereo());
    // Slides act from the second tick of a line, by semitones in songs
    // made with linear slides.
    song.setFlag(songflag::NoSlidesOnFirstTick, true);
    song.setFlag(songflag::LinearSlides, header.linearSlides());
    // The global volume is halved, so 128 becomes 64.
    song.setMasterVolume(header.globalVolume / 2);
    song.setLinesPerBeat(4);
    // The header's initial speed and tempo are passed on unchecked.
    song.setTicksPerLine(header.initialSpeed);
    song.setTempo(header.initialTempo);
    song.effectGroups().get(0)->setStereoSeparation(stereoSeparation(header.separation));
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        const int track = static_cast<int>(channel);
        const std::uint8_t pan = header.pans[channel];
        // Bit 7 of a channel's pan mutes its track.
        if (pan & 0x80) song.setTrackVolume(track, 0);
        const int value = pan & 0x7F;
        // Values 0..64 set the pan. Anything above 64 in the low seven bits, such as 100, leaves
        // the track's pan as it was.
        if (value <= 64) song.setTrackPan(track, panOf64(static_cast<std::uint8_t>(value)));
    }
    // This runs after the pan loop, so tracks muted there keep volume 0 instead of taking the
    // header's channel volume.
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
        const int track = static_cast<int>(channel);
        if (song.trackVolume(track) != 0) song.setTrackVolume(track, header.volumes[channel]);
    }
}

std::vector<std::uint32_t> readOffsets(ModuleFile& file, std::size_t count) {
    // The table is count little-endian 32-bit offsets read from the file's current position. A
    // count of zero reads nothing.
    const std::vector<std::uint8_t> bytes = readRegion(file, count * 4);
    std::vector<std::uint32_t> offsets(count);
    for (std::size_t i = 0; i < count; ++i)
        offsets[i] = le32At(bytes, i * 4);
    return offsets;
}

// Reads the instruments' note-to-sample maps and default pans; returns
// which samples the maps name.
std::array<bool, Module::kSlots> readInstruments(ModuleFile& file,
                                                 const std::vector<std::uint32_t>& offsets,
                                                 ItNoteMaps& maps, ItDefaultPans& pans) {
    std::array<bool, Module::kSlots> used{};
    // Only the first kItInstruments table entries are read, and a zero offset means no instrument.
    const std::size_t count = std::min<std::size_t>(offsets.size(), kItInstruments);
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i] == 0) continue;
        file.seek(offsets[i]);
        const std::vector<std::uint8_t> header =
            readRegion(file, kInstrumentMapOffset + kItMapNotes * 2);
        const auto pairs = std::span(header).subspan(kInstrumentMapOffset);
        const int instrument = static_cast<int>(i) + 1;
        if (const std::uint8_t pan = header[kInstrumentPanOffset]; (pan & kPanFlag) == 0)
            pans.instruments[static_cast<std::size_t>(instrument)] = pan;
        for (int note = 0; note < kItMapNotes; ++note) {
            ItMapEntry& entry = maps.entry(instrument, note);
            // The note is always stored. The sample is stored only when it names a slot, otherwise
            // the entry keeps what it held.
            entry.note = pairs[static_cast<std::size_t>(note) * 2];
            const std::uint8_t sample = pairs[static_cast<std::size_t>(note) * 2 + 1];
            if (sample >= 1 && sample <= Module::kSlots) {
                entry.sample = sample;
                // A sample any instrument maps to counts as used, and importIt reads only the
                // samples marked here.
                used[sample - 1] = true;
            }
        }
    }
    return used;
}

std::string readMessage(ModuleFile& file, const ItHeader& header) {
    file.seek(header.messageOffset);
    const std::vector<std::uint8_t> bytes = readRegion(file, header.messageLength);
    std::vector<std::uint8_t> text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (const std::uint8_t byte : bytes) {
        // The message stops at its first zero byte, even when messageLength is longer.
        if (byte == 0) break;
        text.push_back(byte);
        // Each carriage return gets a line feed after it. The reserve leaves room for about one
        // per 16 bytes.
        if (byte == '\r') text.push_back('\n');
    }
    return textFromOem(text);
}

// The default pans and widths of the samples, which the patterns need
// before the samples themselves are read.
void readSampleHeaders(ModuleFile& file, const std::vector<std::uint32_t>& offsets,
                       ItDefaultPans& pans, ItSampleWidths& sixteenBit) {
    const std::size_t count = std::min<std::size_t>(offsets.size(), Module::kSlots);
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i] == 0) continue;
        file.seek(offsets[i]);
        // This reads bytes 0..0x2F, just enough for the magic, the flags at 0x12 and the pan at
        // 0x2F.
        const std::vector<std::uint8_t> header = readRegion(file, kSamplePanOffset + 1);
        // An offset that does not point at "IMPS" is skipped, leaving that sample's pan and width
        // unset.
        if (std::memcmp(header.data(), "IMPS", 4) != 0) continue;
        if (const std::uint8_t pan = header[kSamplePanOffset]; (pan & kPanFlag) != 0)
            pans.samples[i + 1] = static_cast<std::uint8_t>(pan & ~kPanFlag);
        sixteenBit[i + 1] = (header[kSampleFlagsOffset] & kSixteenBitFlag) != 0;
    }
}

void readPatterns(ModuleFile& file, Song& song, const std::vector<std::uint32_t>& offsets,
                  const ItPatternRules& rules) {
    CellBudget budget;
    int widest = 1;
    for (const std::uint32_t offset : offsets) {
        // A zero offset still appends a 64-row, one-track block, so block k stays pattern k.
        if (offset == 0) {
            song.appendBlock(budget.newBlock(kEmptyPatternLines, 1, 2));
            continue;
        }
        file.seek(offset);
        const std::vector<std::uint8_t> header = readRegion(file, 8);
        // The 8-byte pattern header starts with the packed data length and the row count. Its
        // remaining bytes are not used.
        const std::uint16_t packedLength = le16At(header, 0);
        const std::uint16_t rows = le16At(header, 2);
        const std::vector<std::uint8_t> data = readRegion(file, packedLength);
        // Sized to the highest channel that stores anything, as if made
        // with 64 tracks and cut down after reading.
        const int lines = std::clamp<int>(rows, 1, kMaxRows);
        // The scan runs before the block is made so the block gets exactly highest + 1 tracks, or
        // at least one if nothing is stored.
        const int highest = scanItPattern(data, lines, rules);
        auto block = budget.newBlock(lines, std::max(highest + 1, 1), 2);
        decodeItPattern(data, *block, rules);
        // The song's channel count becomes the widest block's track count, and at least 1.
        widest = std::max(widest, block->tracks());
        song.appendBlock(std::move(block));
    }
    // A song whose pattern table is empty still gets one empty 64-row block.
    if (song.blockCount() == 0) song.appendBlock(budget.newBlock(kEmptyPatternLines, 1, 2));
    budget.addMissingBlocks(song, kEmptyPatternLines, 1, 2);
    song.setChannels(widest);
}

// These are the sample header fields the import uses. Flag bits choose 16-bit, compressed, loop
// and ping-pong, and the convert bits choose signed, big-endian and delta storage.
struct ItSample {
    std::uint8_t flags = 0;
    std::uint8_t volume = 0;
    std::string name;
    std::uint8_t convert = 0;
    std::uint32_t length = 0;
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t c5Rate = 0;
    std::uint32_t dataOffset = 0;

    [[nodiscard]] bool sixteenBit() const { return (flags & 0x02) != 0; }
    [[nodiscard]] bool compressed() const { return (flags & 0x08) != 0; }
    [[nodiscard]] bool loop() const { return (flags & 0x10) != 0; }
    [[nodiscard]] bool pingPong() const { return (flags & 0x40) != 0; }
    [[nodiscard]] bool isSigned() const { return (convert & 0x01) != 0; }
    [[nodiscard]] bool bigEndian() const { return (convert & 0x02) != 0; }
};

std::unique_ptr<SampleData> readPlain8(ModuleFile& file, const ItSample& sample) {
    const std::vector<std::uint8_t> bytes = readRegion(file, sample.length);
    auto data = std::make_unique<SampleData>(sample.length, false, false);
    auto* out = reinterpret_cast<std::uint8_t*>(data->channelData(0));
    // For 8-bit data, delta storage is convert bit 0x08. Each byte is added to a wrapping running
    // sum.
    const bool delta = (sample.convert & 0x08) != 0;
    // Unsigned data is shifted by 128 into the signed range. For example, 0x80 (silence) becomes
    // 0x00 and 0x00 becomes 0x80 (-128).
    const std::uint8_t offset = sample.isSigned() ? 0 : 128;
    std::uint8_t sum = 0;
    for (std::uint32_t frame = 0; frame < sample.length; ++frame) {
        sum = delta ? static_cast<std::uint8_t>(sum + bytes[frame]) : bytes[frame];
        out[frame] = static_cast<std::uint8_t>(sum + offset);
    }
    return data;
}

std::unique_ptr<SampleData> readPlain16(ModuleFile& file, const ItSample& sample) {
    const std::vector<std::uint8_t> bytes = readRegion(file, std::uint64_t{sample.length} * 2);
    auto data = std::make_unique<SampleData>(sample.length, false, true);
    auto* out = reinterpret_cast<std::int16_t*>(data->channelData(0));
    // For 16-bit data, the delta bit is 0x04, not the 0x08 used for 8-bit.
    const bool delta = (sample.convert & 0x04) != 0;
    // Unsigned 16-bit data is shifted by 32768, so 0x8000 becomes 0.
    const std::uint16_t offset = sample.isSigned() ? 0 : 32768;
    std::uint16_t sum = 0;
    for (std::uint32_t frame = 0; frame < sample.length; ++frame) {
        const std::uint8_t* word = &bytes[std::size_t{frame} * 2];
        // The convert byte's bit 0x02 decides which byte of each pair is the high one.
        const auto value = static_cast<std::uint16_t>(sample.bigEndian() ? word[0] << 8 | word[1]
                                                                         : word[1] << 8 | word[0]);
        sum = delta ? static_cast<std::uint16_t>(sum + value) : value;
        out[frame] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sum + offset));
    }
    return data;
}

std::unique_ptr<SampleData> readCompressed(ModuleFile& file, const ItSample& sample) {
    // Every frame costs at least one bit: a longer sample cannot be there.
    if (sample.length / 8 > file.remaining()) throw SX_EOF{};
    auto data = std::make_unique<SampleData>(sample.length, false, sample.sixteenBit());
    if (sample.sixteenBit()) {
        readItCompressed16(
            file, std::span(reinterpret_cast<std::int16_t*>(data->channelData(0)), sample.length));
    } else {
        readItCompressed8(
            file, std::span(reinterpret_cast<std::int8_t*>(data->channelData(0)), sample.length));
    }
    return data;
}

void readSample(ModuleFile& file, Module& module, int slot, std::uint32_t offset,
                SampleBudget& budget) {
    file.seek(offset);
    const std::vector<std::uint8_t> bytes = readRegion(file, 4);
    if (std::memcmp(bytes.data(), "IMPS", 4) != 0) return;
    // The magic has already been read, so the rest of the 80-byte header is 76 bytes.
    const std::vector<std::uint8_t> header = readRegion(file, kSampleHeaderSize - 4);
    // Offsets below count from the start of the header, "IMPS" included.
    const auto field8 = [&](std::size_t at) { return byteAt(header, at - 4); };
    const auto field32 = [&](std::size_t at) { return le32At(header, at - 4); };
    ItSample sample;
    sample.flags = field8(18);
    sample.volume = field8(19);
    sample.name = textFromOem(bytesAt(header, 20 - 4, kNameSize));
    sample.convert = field8(46);
    sample.length = field32(48);
    sample.loopBegin = field32(52);
    sample.loopEnd = field32(56);
    sample.c5Rate = field32(60);
    sample.dataOffset = field32(72);

    // Name, volume, tuning and vibrato are set before the data check, so a sample without data
    // still configures its slot.
    Instrument& instrument = module.instrument(slot);
    instrument.setName(limitUtf8(sample.name, Instrument::kMaxNameLength));
    instrument.setVolume(trackerVolumeLevel(sample.volume));
    // The C5 rate is turned into a transpose and finetune for the slot.
    const RateTuning tuning = tuningForRate(sample.c5Rate);
    instrument.setTranspose(tuning.transpose);
    instrument.setFinetune(tuning.finetune);
    instrument.envelopes().vibrato = itSampleVibrato(bytesAt(header, 76 - 4, 4).first<4>());
    // A zero length or zero data offset leaves the slot without sample data.
    if (sample.length == 0 || sample.dataOffset == 0) return;

    // The budget is charged with the full size, at one or two bytes a frame, before any data is
    // read or allocated.
    budget.take(sample.length, 1, sample.sixteenBit() ? 2 : 1);
    file.seek(sample.dataOffset);
    std::unique_ptr<SampleData> data;
    if (sample.compressed()) {
        data = readCompressed(file, sample);
    } else if (sample.sixteenBit()) {
        data = readPlain16(file, sample);
    } else {
        data = readPlain8(file, sample);
    }
    module.setSampleData(slot, std::move(data));
    // The loop length is end minus begin, or 0 when end is not past begin. For example, 100..400
    // gives 300.
    module.setLoop(slot, sample.loopBegin,
                   sample.loopEnd > sample.loopBegin ? sample.loopEnd - sample.loopBegin : 0,
                   sample.loop());
    if (sample.pingPong()) instrument.setFlag(instflag::PingPong, true);
}

} // namespace

std::unique_ptr<Module> importIt(ModuleFile& file, EffectTally* tally) {
    showStatus("Loading IT module...");
    file.seek(0);
    auto module = newImportModule();
    Song& song = module->currentSong();
    // The header is read first. The order list, the three offset tables and the rest follow in
    // this order from the file position it leaves.
    const std::vector<std::uint8_t> headerBytes = readRegion(file, kHeaderSize);
    const ItHeader header = parseHeader(headerBytes);
    applySongSettings(song, header);

    // The markers 254 "+++" and 255 "---" (and numbers past the format's
    // patterns) play nothing and are left out; a pattern the file lacks
    // plays as an empty one of 64 rows.
    OrderSequence sequence;
    // Reading the order list advances the file to the instrument offset table, which the
    // readOffsets calls below depend on.
    for (const std::uint8_t order : readRegion(file, header.orderCount)) {
        if (order < kPatternNumbers && sequence.size() < kMaxSequenceEntries) {
            sequence.add(order);
        } else {
            sequence.skip();
        }
    }
    song.appendSection(0);
    song.appendPlayingSequence(std::make_unique<PlayingSequence>(sequence.entries()));

    const std::vector<std::uint32_t> instrumentOffsets = readOffsets(file, header.instrumentCount);
    const std::vector<std::uint32_t> sampleOffsets = readOffsets(file, header.sampleCount);
    // At most 256 pattern offsets are read. The rest of the table is never read because nothing
    // follows it here.
    const std::vector<std::uint32_t> patternOffsets =
        readOffsets(file, std::min<std::size_t>(header.patternCount, kMaxPatterns));

    ItNoteMaps maps;
    ItDefaultPans pans;
    std::array<bool, Module::kSlots> used{};
    std::vector<ItInstrumentEnvelopes> envelopes;
    // Only new-format files that play through instruments get note maps and envelopes. For any
    // other file, every sample counts as used and the patterns keep their sample numbers.
    if (header.newInstruments()) {
        used = readInstruments(file, instrumentOffsets, maps, pans);
        envelopes = readItEnvelopes(file, instrumentOffsets);
    } else {
        used.fill(true);
    }
    ItSampleWidths sixteenBit{};
    // Sample pans and widths are read before the patterns because the pattern rules hold
    // references to both.
    readSampleHeaders(file, sampleOffsets, pans, sixteenBit);

    if (header.hasMessage() && header.messageLength != 0)
        module->setAnnotationLong(readMessage(file, header));

    // The maps, pans and widths must all be filled before this call, since the rules refer to them
    // while the patterns are decoded.
    readPatterns(file, song, patternOffsets,
                 {maps, header.oldEffects(), sequence, pans, &sixteenBit, tally});
    setTrackerMixLevel(song, voiceShare(header.mixVolume));

    SampleBudget budget(file.size());
    const std::size_t samples = std::min<std::size_t>(sampleOffsets.size(), Module::kSlots);
    // Only samples with an offset that some map uses are loaded. Each is loaded into the slot with
    // its own index.
    for (std::size_t i = 0; i < samples; ++i)
        if (sampleOffsets[i] != 0 && used[i])
            readSample(file, *module, static_cast<int>(i), sampleOffsets[i], budget);
    // This comes after readSample, which sets each slot's vibrato, because applyItEnvelopes keeps
    // the vibrato a slot already has.
    applyItEnvelopes(*module, envelopes);
    resetEmptySlots(*module);
    return module;
}

} // namespace sx
