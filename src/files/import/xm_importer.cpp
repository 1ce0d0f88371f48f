// FastTracker 2 modules: little-endian; a header, the patterns one after
// the other, then the instruments, each followed by its samples' headers
// and delta-coded data.

#include "app/message_sink.h"
#include "app/warning_list.h"
#include "files/import/import_support.h"
#include "files/import/tracker_effects.h"
#include "files/import/tracker_importers.h"
#include "files/import/tracker_text.h"
#include "files/import/xm_instruments.h"
#include "files/import/xm_patterns.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

constexpr std::uint64_t kSignatureSize = 17;   // "Extended Module: "
constexpr std::uint64_t kHeaderSizeField = 60; // the header size counts from here
constexpr std::size_t kMaxOrders = 256;

constexpr std::string_view kWarnSlotsRanOut =
    "This module has more samples than the 63 instrument slots hold.\n"
    "Some notes play another sample of their instrument.";
// Fast Tracker 2's limits: patterns follow one another in the file, so a
// count above the format's is refused rather than cut.
constexpr unsigned kMaxPatterns = 256;
constexpr int kMaxRows = 256;
constexpr int kEmptyPatternRows = 64;

struct XmHeader {
    std::string name;
    std::uint32_t headerSize = 0;
    std::uint16_t songLength = 0;
    std::uint16_t restartPosition = 0;
    std::uint16_t channels = 0;
    std::uint16_t patterns = 0;
    std::uint16_t instruments = 0;
    std::uint16_t flags = 0; // bit 0: linear frequencies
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
    header.restartPosition = le16At(fields, 2);
    header.channels = le16At(fields, 4);
    header.patterns = le16At(fields, 6);
    header.instruments = le16At(fields, 8);
    header.flags = le16At(fields, 10);
    header.ticksPerLine = le16At(fields, 12);
    header.bpm = le16At(fields, 14);
    header.orders = readRegion(file, std::min<std::size_t>(header.songLength, kMaxOrders));
    return header;
}

// Makes a block for every pattern and returns the patterns' packed data,
// decoded once the instruments' key maps are known.
std::vector<std::vector<std::uint8_t>> readPatterns(ModuleFile& file, Song& song,
                                                    const XmHeader& header) {
    if (header.patterns > kMaxPatterns) throwTrackerCorrupted();
    file.seek(kHeaderSizeField + header.headerSize);
    CellBudget budget;
    std::vector<std::vector<std::uint8_t>> patterns;
    for (unsigned pattern = 0; pattern < header.patterns; ++pattern) {
        const std::uint64_t start = file.tell();
        const std::vector<std::uint8_t> patternHeader = readRegion(file, 9);
        const std::uint32_t headerLength = le32At(patternHeader, 0);
        const std::uint16_t rows = le16At(patternHeader, 5);
        const std::uint16_t packedSize = le16At(patternHeader, 7);
        file.seek(start + headerLength);
        patterns.push_back(readRegion(file, packedSize));
        song.appendBlock(budget.newBlock(std::min<int>(rows, kMaxRows), header.channels, 2));
    }
    if (song.blockCount() == 0) song.appendBlock(budget.newBlock(64, header.channels, 2));
    // Fast Tracker 2 plays an order naming no pattern as an empty one.
    budget.addMissingBlocks(song, kEmptyPatternRows, header.channels, 2);
    return patterns;
}

// One block entry per order; a song that restarts elsewhere than at its
// start ends with a jump to its restart position.
std::vector<SequenceEntry> playingSequence(const XmHeader& header) {
    std::vector<SequenceEntry> entries;
    for (const std::uint8_t order : header.orders)
        entries.push_back(SequenceEntry::block(order));
    if (header.restartPosition != 0 && header.restartPosition < entries.size())
        entries.push_back(SequenceEntry::gotoPosition(header.restartPosition));
    return entries;
}

// Delta-coded sample data: each value is added to the running sum, which
// wraps in the sample's own width.
std::unique_ptr<SampleData> readDeltaSample(ModuleFile& file, const XmSampleHeader& header) {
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

// One sample of an instrument into a slot. The instrument's own slot is
// named after the instrument, other slots after their sample when it has a
// name.
void loadSample(ModuleFile& file, Module& module, const XmSlotAssignment& assignment,
                const XmInstrumentHeader& source) {
    const XmSampleHeader& sample = source.samples[assignment.sample];
    Instrument& instrument = module.instrument(assignment.slot);
    const bool own = assignment.slot == static_cast<int>(assignment.instrument);
    const std::string& name = own || sample.name.empty() ? source.name : sample.name;
    instrument.setName(limitUtf8(name, Instrument::kMaxNameLength));
    instrument.setEnvelopes(source.envelopes);
    if (sample.volume != 0) instrument.setVolume(sample.volume * 2 - 1);
    instrument.setFinetune(sample.finetune / 16);
    instrument.setTranspose(sample.relativeNote);
    if (sample.length > 0) {
        file.seek(sample.dataOffset);
        module.setSampleData(assignment.slot, readDeltaSample(file, sample));
    }
    const std::uint32_t divisor = sample.sixteenBit() ? 2 : 1;
    const int kind = sample.loopKind();
    module.setLoop(assignment.slot, sample.loopStart / divisor, sample.loopLength / divisor,
                   kind == 1 || kind == 2);
    if (kind == 2) instrument.setFlag(instflag::PingPong, true);
}

// Reads the instruments we keep; the file is left after the last one read.
std::vector<XmInstrumentHeader> readInstruments(ModuleFile& file, Module& module,
                                                const XmHeader& header) {
    std::vector<XmInstrumentHeader> instruments;
    const int count = std::min<int>(header.instruments, Module::kSlots);
    for (int slot = 0; slot < count; ++slot) {
        instruments.push_back(readXmInstrument(file));
        module.instrument(slot).setName(
            limitUtf8(instruments.back().name, Instrument::kMaxNameLength));
    }
    return instruments;
}

// The pan of every slot's sample, which notes naming an instrument set on
// their track. When every sample has the same pan and no cell pans, the
// tracks simply start there and the patterns need no pan commands.
XmSlotPans slotPans(Song& song, const std::vector<std::vector<std::uint8_t>>& patterns,
                    int channels, const XmSlotPlan& plan,
                    const std::vector<XmInstrumentHeader>& instruments) {
    XmSlotPans pans;
    std::optional<std::int8_t> shared;
    bool allShared = true;
    for (const XmSlotAssignment& assignment : plan.assignments) {
        const XmSampleHeader& sample =
            instruments[assignment.instrument].samples[assignment.sample];
        const auto pan = static_cast<std::int8_t>(panOfByte(sample.panning));
        pans[static_cast<std::size_t>(assignment.slot) + 1] = pan;
        if (shared && *shared != pan) allShared = false;
        shared = pan;
    }
    for (std::size_t i = 0; i < patterns.size() && allShared; ++i)
        if (xmPatternPans(patterns[i], song.block(i)->lines(), channels)) allShared = false;
    if (!allShared) return pans;
    for (int track = 0; track < Song::kTracks; ++track)
        song.setTrackPan(track, shared.value_or(0));
    return {};
}

} // namespace

std::unique_ptr<Module> importXm(ModuleFile& file) {
    WarningList ignored;
    return importXm(file, ignored);
}

std::unique_ptr<Module> importXm(ModuleFile& file, WarningList& warnings, EffectTally* tally) {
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
    // Slides act from the second tick of a line, by semitones in songs
    // made with linear frequencies.
    song.setFlag(songflag::NoSlidesOnFirstTick, true);
    song.setFlag(songflag::LinearSlides, (header.flags & 0x01) != 0);
    // Panning commands place the channels; without them every track is in
    // the middle.
    song.setFlag(songflag::Stereo, true);
    setTrackerMixLevel(song);
    song.appendSection(0);
    song.appendPlayingSequence(std::make_unique<PlayingSequence>(playingSequence(header)));

    const std::vector<std::vector<std::uint8_t>> patterns = readPatterns(file, song, header);
    const std::vector<XmInstrumentHeader> instruments = readInstruments(file, *module, header);
    std::array<bool, 256> named{};
    for (std::size_t i = 0; i < patterns.size(); ++i)
        markXmInstruments(patterns[i], song.block(i)->lines(), header.channels, named);
    const XmSlotPlan plan = planXmSlots(instruments, named);
    if (plan.slotsRanOut) warnings.add(kWarnSlotsRanOut);
    for (const XmSlotAssignment& assignment : plan.assignments)
        loadSample(file, *module, assignment, instruments[assignment.instrument]);
    const XmSlotPans pans = slotPans(song, patterns, header.channels, plan, instruments);
    for (std::size_t i = 0; i < patterns.size(); ++i)
        decodeXmPattern(patterns[i], *song.block(i), header.channels, plan.keyMaps, pans, tally);
    resetEmptySlots(*module);
    return module;
}

} // namespace sx
