// FastTracker 2 modules: little-endian; a header, the patterns one after
// the other, then the instruments, each followed by its samples' headers
// and delta-coded data.

#include "app/message_sink.h"
#include "files/import/import_support.h"
#include "files/import/tracker_importers.h"
#include "files/import/tracker_text.h"
#include "files/import/xm_patterns.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {

constexpr std::uint64_t kSignatureSize = 17;   // "Extended Module: "
constexpr std::uint64_t kHeaderSizeField = 60; // the header size counts from here
constexpr std::size_t kMaxOrders = 256;
// Fast Tracker 2's limits: patterns follow one another in the file, so a
// count above the format's is refused rather than cut.
constexpr unsigned kMaxPatterns = 256;
constexpr int kMaxRows = 256;
constexpr std::size_t kSampleHeaderFields = 18; // up to and including the relative note

struct XmHeader {
    std::string name;
    std::uint32_t headerSize = 0;
    std::uint16_t songLength = 0;
    std::uint16_t channels = 0;
    std::uint16_t patterns = 0;
    std::uint16_t instruments = 0;
    std::uint16_t ticksPerLine = 0;
    std::uint16_t bpm = 0;
    std::vector<std::uint8_t> orders;
};

XmHeader readHeader(ModuleFile& file) {
    file.seek(kSignatureSize);
    const std::vector<std::uint8_t> start = readRegion(file, 20 + 21 + 2 + 4);
    XmHeader header;
    header.name = withoutTrailingBlanks(textFromOem(bytesAt(start, 0, 20)));
    header.headerSize = le32At(start, 43);
    const std::vector<std::uint8_t> fields = readRegion(file, 16);
    header.songLength = le16At(fields, 0);
    header.channels = le16At(fields, 4);
    header.patterns = le16At(fields, 6);
    header.instruments = le16At(fields, 8);
    header.ticksPerLine = le16At(fields, 12);
    header.bpm = le16At(fields, 14);
    header.orders = readRegion(file, std::min<std::size_t>(header.songLength, kMaxOrders));
    return header;
}

void readPatterns(ModuleFile& file, Song& song, const XmHeader& header) {
    if (header.patterns > kMaxPatterns) throwTrackerCorrupted();
    file.seek(kHeaderSizeField + header.headerSize);
    CellBudget budget;
    for (unsigned pattern = 0; pattern < header.patterns; ++pattern) {
        const std::uint64_t start = file.tell();
        const std::vector<std::uint8_t> patternHeader = readRegion(file, 9);
        const std::uint32_t headerLength = le32At(patternHeader, 0);
        const std::uint16_t rows = le16At(patternHeader, 5);
        const std::uint16_t packedSize = le16At(patternHeader, 7);
        file.seek(start + headerLength);
        const std::vector<std::uint8_t> data = readRegion(file, packedSize);
        auto block = budget.newBlock(std::min<int>(rows, kMaxRows), header.channels, 2);
        decodeXmPattern(data, *block, header.channels);
        song.appendBlock(std::move(block));
    }
    if (song.blockCount() == 0) song.appendBlock(budget.newBlock(64, header.channels, 2));
}

struct XmSample {
    std::uint32_t length = 0; // bytes
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint8_t volume = 0;
    std::int8_t finetune = 0;
    std::uint8_t type = 0;
    std::int8_t relativeNote = 0;

    [[nodiscard]] bool sixteenBit() const { return (type & 0x10) != 0; }
    [[nodiscard]] int loopKind() const { return type & 3; }
};

XmSample readSampleHeader(ModuleFile& file) {
    const std::vector<std::uint8_t> bytes = readRegion(file, kSampleHeaderFields);
    XmSample sample;
    sample.length = le32At(bytes, 0);
    sample.loopStart = le32At(bytes, 4);
    sample.loopLength = le32At(bytes, 8);
    sample.volume = bytes[12];
    sample.finetune = static_cast<std::int8_t>(bytes[13]);
    sample.type = bytes[14];
    sample.relativeNote = static_cast<std::int8_t>(bytes[16]);
    return sample;
}

// Delta-coded sample data: each value is added to the running sum, which
// wraps in the sample's own width.
std::unique_ptr<SampleData> readDeltaSample(ModuleFile& file, const XmSample& header) {
    const std::vector<std::uint8_t> bytes = readRegion(file, header.length);
    if (header.sixteenBit()) {
        const std::uint32_t frames = header.length / 2;
        auto data = std::make_unique<SampleData>(frames, false, true);
        auto* out = reinterpret_cast<std::int16_t*>(data->channelData(0));
        std::uint16_t sum = 0;
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            sum = static_cast<std::uint16_t>(sum + (bytes[frame * 2] | bytes[frame * 2 + 1] << 8));
            out[frame] = static_cast<std::int16_t>(sum);
        }
        return data;
    }
    auto data = std::make_unique<SampleData>(header.length, false, false);
    auto* out = reinterpret_cast<std::uint8_t*>(data->channelData(0));
    std::uint8_t sum = 0;
    for (std::uint32_t frame = 0; frame < header.length; ++frame) {
        sum = static_cast<std::uint8_t>(sum + bytes[frame]);
        out[frame] = sum;
    }
    return data;
}

void readInstrument(ModuleFile& file, Module& module, int slot) {
    const std::uint64_t start = file.tell();
    const std::uint32_t headerSize = file.readU32LE();
    const std::vector<std::uint8_t> fields = readRegion(file, 22 + 1 + 2);
    const std::uint16_t sampleCount = le16At(fields, 23);
    Instrument& instrument = module.instrument(slot);
    instrument.setName(limitUtf8(textFromOem(bytesAt(fields, 0, 22)), Instrument::kMaxNameLength));
    if (sampleCount == 0) {
        file.seek(start + headerSize);
        return;
    }
    const std::uint32_t sampleHeaderSize = file.readU32LE();

    // Only the first sample becomes the instrument; the others are skipped.
    const std::uint64_t headers = start + headerSize;
    std::uint64_t dataBytes = 0;
    XmSample first;
    for (unsigned i = 0; i < sampleCount; ++i) {
        file.seek(headers + std::uint64_t{i} * sampleHeaderSize);
        const XmSample sample = readSampleHeader(file);
        if (i == 0) first = sample;
        dataBytes += sample.length;
    }
    const std::uint64_t dataStart = headers + std::uint64_t{sampleCount} * sampleHeaderSize;

    if (first.volume != 0) instrument.setVolume(first.volume * 2 - 1);
    instrument.setFinetune(first.finetune / 16);
    instrument.setTranspose(first.relativeNote);
    if (first.length > 0) {
        file.seek(dataStart);
        module.setSampleData(slot, readDeltaSample(file, first));
    }
    const std::uint32_t divisor = first.sixteenBit() ? 2 : 1;
    const int kind = first.loopKind();
    module.setLoop(slot, first.loopStart / divisor, first.loopLength / divisor,
                   kind == 1 || kind == 2);
    if (kind == 2) instrument.setFlag(instflag::PingPong, true);
    file.seek(dataStart + dataBytes);
}

} // namespace

std::unique_ptr<Module> importXm(ModuleFile& file) {
    showStatus("Loading XM module...");
    auto module = newImportModule();
    Song& song = module->currentSong();
    const XmHeader header = readHeader(file);
    nameSong(song, header.name);
    song.setChannels(header.channels);
    song.setTicksPerLine(header.ticksPerLine);
    song.setTempo(header.bpm);
    song.setBpmMode(true);
    song.setLinesPerBeat(4);
    song.appendSection(0);
    std::vector<SequenceEntry> entries;
    for (const std::uint8_t order : header.orders)
        entries.push_back(SequenceEntry::block(order));
    song.appendPlayingSequence(std::make_unique<PlayingSequence>(std::move(entries)));

    readPatterns(file, song, header);
    const int instruments = std::min<int>(header.instruments, Module::kSlots);
    for (int slot = 0; slot < instruments; ++slot)
        readInstrument(file, *module, slot);
    resetEmptySlots(*module);
    return module;
}

} // namespace sx
