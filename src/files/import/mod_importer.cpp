// MOD: 31 instruments, 64-line patterns of 4-byte cells, big-endian.

#include "app/message_sink.h"
#include "files/import/import_support.h"
#include "files/import/mod_patterns.h"
#include "files/import/tracker_importers.h"
#include "files/import/tracker_text.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

// The header ends four bytes past the order table (952 + 128 = 1080); patterns begin right after
// it.
constexpr std::size_t kHeaderSize = 1084;
constexpr std::size_t kTitleSize = 20;
constexpr std::size_t kInstruments = 31;
constexpr std::size_t kInstrumentHeaderSize = 30;
constexpr std::size_t kInstrumentNameSize = 22;
constexpr std::size_t kSongLengthOffset = 950;
constexpr std::size_t kOrdersOffset = 952;
constexpr std::size_t kOrders = 128;
constexpr int kAmigaChannels = 4;

// Lengths and loop points are counted in 2-byte words, as the file stores them; they become bytes
// by doubling when used.
struct ModInstrument {
    std::string name;
    std::uint32_t lengthWords = 0;
    std::uint8_t finetune = 0;
    std::uint8_t volume = 0;
    std::uint32_t loopStartWords = 0;
    std::uint32_t loopLengthWords = 0;
};

std::uint16_t be16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// Instrument headers follow the 20-byte title at 30 bytes each. For example, index 2 starts at 80,
// with its name in 80..101, length in 102..103, finetune at 104, volume at 105, loop start in
// 106..107 and loop length in 108..109.
ModInstrument parseInstrument(const std::vector<std::uint8_t>& header, std::size_t index) {
    const std::size_t at = kTitleSize + index * kInstrumentHeaderSize;
    ModInstrument instrument;
    instrument.name = textFromAnsi(std::span(header).subspan(at, kInstrumentNameSize));
    const std::size_t fields = at + kInstrumentNameSize;
    instrument.lengthWords = be16(header, fields);
    instrument.finetune = header[fields + 2];
    instrument.volume = header[fields + 3];
    instrument.loopStartWords = be16(header, fields + 4);
    instrument.loopLengthWords = be16(header, fields + 6);
    return instrument;
}

// The pans repeat every four tracks over all 32 tracks, not just the used channels. For example,
// track 5 takes kPans[1], which is 16.
void applySongSettings(Song& song, int channels) {
    song.setFlag(songflag::NoSlidesOnFirstTick, true);
    song.setBpmMode(true);
    song.setLinesPerBeat(4);
    song.setTicksPerLine(6);
    song.setTempo(125);
    song.setChannels(channels);
    song.setFlag(songflag::Stereo, true);
    // The Amiga's hard left-right-right-left channel layout.
    constexpr std::array<int, 4> kPans = {-16, 16, 16, -16};
    for (int track = 0; track < 32; ++track)
        song.setTrackPan(track, kPans[static_cast<std::size_t>(track % 4)]);
}

void setInstrument(Module& module, int slot, const ModInstrument& source) {
    Instrument& instrument = module.instrument(slot);
    instrument.setName(limitUtf8(source.name, Instrument::kMaxNameLength));
    instrument.setVolume(trackerVolumeLevel(source.volume));
    instrument.setLoopStartRaw(source.loopStartWords * 2);
    instrument.setLoopLengthRaw(source.loopLengthWords * 2);
    // A loop length of 0 or 1 word leaves looping off.
    instrument.setFlag(instflag::Loop, source.loopLengthWords >= 2);
    instrument.setFinetune(static_cast<std::int8_t>(signedNibble(source.finetune)));
}

std::unique_ptr<SampleData> readSample(ModuleFile& file, std::uint32_t frames) {
    const std::vector<std::uint8_t> bytes = readRegion(file, frames);
    auto data = std::make_unique<SampleData>(frames, false, false);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(data->channelData(0)));
    return data;
}

} // namespace

// Reads the file front to back in one pass: header, then patterns, then samples. The reads keep no
// offsets of their own, so the pattern reads must leave the file exactly where the sample data
// starts.
std::unique_ptr<Module> importMod(ModuleFile& file, int channels, EffectTally* tally) {
    showStatus("Loading tracker module...");
    if (channels < 1 || channels > Block::kMaxTracks) throwTrackerCorrupted();
    file.seek(0);
    const std::uint64_t fileSize = file.size();
    const std::vector<std::uint8_t> header = readRegion(file, kHeaderSize);

    std::array<ModInstrument, kInstruments> instruments;
    std::int64_t sampleBytes = 0;
    for (std::size_t i = 0; i < kInstruments; ++i) {
        instruments[i] = parseInstrument(header, i);
        sampleBytes += std::int64_t{instruments[i].lengthWords} * 2;
    }
    // Patterns are not counted by the header. Whatever lies between the header and the samples is
    // taken as pattern data. For example, a 100000-byte file with 40000 sample bytes leaves 100000
    // − 1084 − 40000 = 58916 pattern bytes.
    std::int64_t patternBytesLeft =
        static_cast<std::int64_t>(fileSize) - static_cast<std::int64_t>(kHeaderSize) - sampleBytes;
    if (patternBytesLeft < 0) throwTrackerCorrupted();

    const std::size_t songLength = std::min<std::size_t>(header[kSongLengthOffset], kOrders);
    const auto orders = std::span(header).subspan(kOrdersOffset, kOrders);
    // The count uses the highest entry of all 128 orders, including those past the song length.
    // For example, orders 0, 1, 5 give 6 patterns.
    const int patternCount = *std::max_element(orders.begin(), orders.end()) + 1;

    auto module = newImportModule();
    Song& song = module->currentSong();
    nameSong(song, textFromAnsi(std::span(header).first(kTitleSize)));

    CellBudget budget;
    const std::int64_t patternSize = std::int64_t{channels} * kModPatternLines * 4;
    // The loop stops early once the pattern bytes run out, so fewer blocks than patternCount can
    // be made. Either way, the file is left at the first sample byte.
    for (int pattern = 0; pattern < patternCount && patternBytesLeft > 0; ++pattern) {
        const std::int64_t present = std::min(patternBytesLeft, patternSize);
        std::vector<std::uint8_t> cells = readRegion(file, static_cast<std::uint64_t>(present));
        // A truncated last pattern is zero-padded to full size, so convertModPattern always sees
        // whole rows.
        cells.resize(static_cast<std::size_t>(patternSize)); // missing bytes count as zero
        patternBytesLeft -= present;
        auto block = budget.newBlock(kModPatternLines, channels, 1);
        convertModPattern(cells, *block, tally);
        song.appendBlock(std::move(block));
    }
    // A song always has a block, even when the file held no pattern.
    if (song.blockCount() == 0) song.appendBlock(budget.newBlock(kModPatternLines, channels, 1));

    std::vector<SequenceEntry> entries;
    // Each order names its pattern number directly as a block index, since blocks were appended in
    // pattern order from 0.
    for (std::size_t order = 0; order < songLength; ++order)
        entries.push_back(SequenceEntry::block(orders[order]));
    song.appendPlayingSequence(std::make_unique<PlayingSequence>(std::move(entries)));
    song.appendSection(0);
    applySongSettings(song, channels);
    setTrackerMixLevel(song);
    // Four Amiga channels, two to a side, reach full scale and never pass
    // it: their loudest values stay as they are.
    if (channels <= kAmigaChannels) song.setFlag(songflag::SoftClipping, false);

    // All 31 slots get their names and settings, even those whose sample is empty.
    for (std::size_t i = 0; i < kInstruments; ++i)
        setInstrument(*module, static_cast<int>(i), instruments[i]);
    // Samples lie back to back in slot order, so they must be read in this order, skipping only
    // zero-length slots, which take no bytes in the file.
    for (std::size_t i = 0; i < kInstruments; ++i) {
        if (instruments[i].lengthWords == 0) continue;
        module->setSampleData(static_cast<int>(i),
                              readSample(file, instruments[i].lengthWords * 2));
    }
    resetEmptySlots(*module);
    return module;
}

} // namespace sx
