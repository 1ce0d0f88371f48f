/*
 * Reads FastTracker 2 instrument headers together with their sample headers, and plans how those
 * samples fill our one-sound slots. readXmInstrument records where each sample's data starts but
 * does not read the data. planXmSlots then walks each instrument's key map in key order: the first
 * sample reached gets the instrument's own slot and each further sample gets the next free slot.
 * It records key → slot number in XmKeyMaps for the pattern decoder, and it needs the `named`
 * flags gathered from the patterns.
 */
#include "files/import/xm_instruments.h"

#include "files/import/import_support.h"
#include "files/import/tracker_text.h"
#include "files/import/xm_envelopes.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {

// The sample count is the 16-bit value at byte 23 of these 25 bytes.
constexpr std::size_t kCountFields = 22 + 1 + 2;    // name, type, sample count
constexpr std::uint32_t kKeyMapOffset = 33;         // from the instrument's start
constexpr std::uint32_t kSampleFields = 18;         // up to the relative note
constexpr std::uint32_t kSampleHeaderWithName = 40; // the name follows them
constexpr std::size_t kSampleNameSize = 22;
constexpr unsigned kXmMaxSamples = 16; // what FastTracker 2 lets an instrument hold

static_assert(Module::kSlots == 63, "XmKeyMaps holds one map per slot");

XmSampleHeader readSampleHeader(ModuleFile& file, std::uint32_t headerSize) {
    // A declared sample header shorter than 40 bytes yields no name, and only the first 18 bytes
    // are read.
    const std::vector<std::uint8_t> bytes = readRegion(
        file, headerSize >= kSampleHeaderWithName ? kSampleHeaderWithName : kSampleFields);
    XmSampleHeader sample;
    sample.length = le32At(bytes, 0);
    sample.loopStart = le32At(bytes, 4);
    sample.loopLength = le32At(bytes, 8);
    sample.volume = bytes[12];
    sample.finetune = static_cast<std::int8_t>(bytes[13]);
    sample.type = bytes[14];
    sample.panning = bytes[15];
    sample.relativeNote = static_cast<std::int8_t>(bytes[16]);
    if (bytes.size() >= kSampleHeaderWithName)
        sample.name =
            withoutTrailingBlanks(textFromOem(bytesAt(bytes, kSampleFields, kSampleNameSize)));
    return sample;
}

} // namespace

XmInstrumentHeader readXmInstrument(ModuleFile& file) {
    const std::uint64_t start = file.tell();
    // The header size counts from the instrument's start, this field included.
    const std::uint32_t headerSize = file.readU32LE();
    const std::vector<std::uint8_t> fields = readRegion(file, kCountFields);
    XmInstrumentHeader instrument;
    instrument.name = textFromOem(bytesAt(fields, 0, 22));
    const std::uint16_t sampleCount = le16At(fields, 23);
    if (sampleCount == 0) {
        // An instrument without samples has no sample header size or key map, so reading skips
        // straight to its end.
        file.seek(start + headerSize);
        return instrument;
    }
    const std::uint32_t sampleHeaderSize = file.readU32LE();
    // Writers that cut the header short leave every key on the first sample.
    if (headerSize >= kKeyMapOffset + kXmKeys) {
        const std::vector<std::uint8_t> keys = readRegion(file, kXmKeys);
        std::copy(keys.begin(), keys.end(), instrument.keyMap.begin());
        if (headerSize >= kXmEnvelopeOffset + kXmEnvelopeBytes)
            instrument.envelopes = parseXmEnvelopes(readRegion(file, kXmEnvelopeBytes));
    }

    // The data of all samples follow all headers, in the same order. Only
    // the samples a key can name are kept; the others' data are skipped.
    const std::uint64_t headers = start + headerSize;
    // Example: headerSize 263 with two 40-byte headers of lengths 1000 and 500 puts the headers at
    // start+263 and start+303, the data at start+343 and start+1343, and the file ends at
    // start+1843.
    std::uint64_t data = headers + std::uint64_t{sampleCount} * sampleHeaderSize;
    for (unsigned i = 0; i < sampleCount; ++i) {
        file.seek(headers + std::uint64_t{i} * sampleHeaderSize);
        XmSampleHeader sample = readSampleHeader(file, sampleHeaderSize);
        sample.dataOffset = data;
        data += sample.length;
        // Samples past the 16th still move the data offset on, so the file ends after their data
        // too.
        if (i < kXmMaxSamples) instrument.samples.push_back(std::move(sample));
    }
    file.seek(data);
    return instrument;
}

// Every key of map i gives i + 1, the instrument's own number.
XmKeyMaps::XmKeyMaps() {
    for (std::size_t i = 0; i < maps_.size(); ++i)
        maps_[i].fill(static_cast<std::uint8_t>(i + 1));
}

std::uint8_t XmKeyMaps::slotFor(int instrument, int note) const {
    // Instrument numbers outside 1..63 give 0.
    if (instrument < 1 || instrument > static_cast<int>(maps_.size())) return 0;
    const auto& map = maps_[static_cast<std::size_t>(instrument - 1)];
    if (note < 1 || note > kXmKeys) return static_cast<std::uint8_t>(instrument);
    return map[static_cast<std::size_t>(note - 1)];
}

void XmKeyMaps::set(int instrument, int key, std::uint8_t number) {
    // Here the instrument is 1-based but the key is 0-based; an index out of range makes at()
    // throw std::out_of_range.
    maps_.at(static_cast<std::size_t>(instrument - 1)).at(static_cast<std::size_t>(key)) = number;
}

XmSlotPlan planXmSlots(const std::vector<XmInstrumentHeader>& instruments,
                       const std::array<bool, 256>& named) {
    XmSlotPlan plan;
    const std::size_t count = std::min<std::size_t>(instruments.size(), Module::kSlots);
    // Slot indices match 0-based instrument indices, while `named` is indexed by 1-based
    // instrument number, hence index + 1.
    const auto isFree = [&](int slot) {
        const auto index = static_cast<std::size_t>(slot);
        if (index >= count) return true;
        const XmInstrumentHeader& instrument = instruments[index];
        return instrument.samples.empty() && withoutTrailingBlanks(instrument.name).empty() &&
               !named[index + 1];
    };
    int nextFree = 0;
    // nextFree only moves forward, so each free slot is handed out at most once, and -1 means none
    // is left.
    const auto takeFree = [&]() {
        while (nextFree < Module::kSlots && !isFree(nextFree))
            ++nextFree;
        return nextFree < Module::kSlots ? nextFree++ : -1;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const XmInstrumentHeader& instrument = instruments[i];
        const std::size_t samples = instrument.samples.size();
        if (samples == 0) continue;
        const int own = static_cast<int>(i);
        // The slot each sample plays from, found in key order; −1 not yet.
        std::vector<int> slotOfSample(samples, -1);
        bool ownTaken = false;
        for (int key = 0; key < kXmKeys; ++key) {
            std::size_t sample = instrument.keyMap[static_cast<std::size_t>(key)];
            if (sample >= samples) sample = 0; // no such sample: the first plays
            int& slot = slotOfSample[sample];
            // Each sample gets a slot only on the first key that maps to it; later keys reuse that
            // slot.
            if (slot < 0) {
                if (!ownTaken) {
                    slot = own;
                    ownTaken = true;
                    plan.assignments.push_back({slot, i, sample});
                } else if (const int free = takeFree(); free >= 0) {
                    slot = free;
                    plan.assignments.push_back({slot, i, sample});
                } else {
                    plan.slotsRanOut = true;
                    // A sample left without a slot plays the own slot, and because slot is now
                    // set, later keys of that sample do not report the shortage again.
                    slot = own;
                }
            }
            // Example: if keys 0..47 map to sample 0 and keys 48..95 to sample 1 in instrument
            // index 2, and slot 5 is the first free one, then keys 0..47 get 3 and keys 48..95 get
            // 6.
            plan.keyMaps.set(own + 1, key, static_cast<std::uint8_t>(slot + 1));
        }
    }
    return plan;
}

} // namespace sx
