// IT in instrument mode, compatible with version 2.14: the header, the
// order list, offset tables, the message, then each instrument (one per
// slot, every note playing the slot's one sample), the sample headers, the
// patterns and the sample data. Little-endian.

#include "files/export/byte_image.h"
#include "files/export/export_report.h"
#include "files/export/tracker_song.h"
#include "files/import/rate_tuning.h"
#include "files/note_rates.h"
#include "model/module.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

constexpr std::size_t kNameSize = 26;
constexpr unsigned kVersion = 0x0214;
constexpr std::uint32_t kInstrumentSize = 554;
constexpr int kMapNotes = 120;
constexpr int kPoints = 25;
constexpr int kChannels = 64;
constexpr int kNoteOffset = 23; // our "C-4" (37) is IT's C-5 (60)
constexpr std::uint8_t kNoteOff = 255, kNoteCut = 254, kEndOfSong = 255;
constexpr std::uint8_t kNoPan = 0x80;
constexpr std::uint32_t kMaxPackedPattern = 65535;

// The panning separation that reads back as the first group's.
std::uint8_t separationByte(int separation) {
    // Only separations −4..−1 have a byte of their own; 0 and every other value write 128.
    switch (separation) {
    case -4:
        return 32;
    case -3:
        return 80;
    case -2:
        return 104;
    case -1:
        return 116;
    default:
        return 128;
    }
}

// The rate at which IT's C-5 plays the sample: our "C-4" with the
// instrument's transpose and finetune.
std::uint32_t c5Speed(int transpose, int finetune) {
    // Index 36 is our "C-4" as a pitch index (note 37 − 1), so IT's C-5 plays at the rate of the
    // index that the transpose moves it to.
    const int index = 36 + transpose;
    if (index >= 0 && index <= 126) {
        // A rate half way between two notes reads back as the other one's:
        // the nearest rate that reads back as this tuning.
        const std::uint32_t rate = pitchTableRate(index, finetune);
        // The search widens outward one step at a time, trying rate − d before rate + d. The
        // nearest rate that tuningForRate maps back to the same transpose and finetune wins, and
        // the lower rate wins a tie. If none lies within reach, the table rate itself is written.
        // A rate of 8363 gives a reach of 132.
        const int reach = static_cast<int>(rate / 64) + 2; // about a quarter of a step
        for (int distance = 0; distance <= reach; ++distance)
            for (const int delta : {-distance, distance}) {
                const auto tried = static_cast<std::uint32_t>(static_cast<int>(rate) + delta);
                const RateTuning back = tuningForRate(tried);
                if (back.transpose == transpose && back.finetune == finetune) return tried;
            }
        return rate;
    }
    // Beyond the table, the rate is derived from C-4's rate in equal-tempered steps and clamped,
    // so a transpose of 96 multiplies it by 256.
    const double rate = pitchTableRate(36, finetune) * std::pow(2.0, transpose / 12.0);
    return static_cast<std::uint32_t>(std::clamp(rate, 1.0, 9999999.0));
}

void writeEnvelope(ByteImage& image, const Envelope& envelope) {
    std::uint8_t flags = 0;
    // The enable bit is set only for an envelope that is on and has points. The point area always
    // holds 25 slots, and the unused ones are zero.
    if (envelope.on() && envelope.count() > 0) flags |= 0x01;
    if (envelope.loop().on) flags |= 0x02;
    if (envelope.sustain().on) flags |= 0x04;
    image.u8(flags);
    image.u8(static_cast<unsigned>(envelope.count()));
    image.u8(envelope.loop().begin);
    image.u8(envelope.loop().end);
    image.u8(envelope.sustain().begin);
    image.u8(envelope.sustain().end);
    for (int i = 0; i < kPoints; ++i) {
        const EnvelopePoint point = i < envelope.count() ? envelope.point(i) : EnvelopePoint{};
        image.u8(static_cast<std::uint8_t>(point.value));
        image.le16(point.tick);
    }
    image.u8(0);
}

void writeInstrument(ByteImage& image, const ExportInstrument& instrument, int number) {
    const std::size_t start = image.size();
    image.text("IMPI", 4);
    image.zeros(12);
    image.u8(0);
    image.u8(0); // new note action: cut
    image.u8(0);
    image.u8(0);
    // The fade-out is divided by 64 and capped at 1024, so 4096 gives 64.
    image.le16(std::min<unsigned>(instrument.envelopes.fadeOut / 64, 1024));
    image.u8(0);
    image.u8(60);
    image.u8(128);         // global volume
    image.u8(kNoPan | 32); // no default pan
    image.u8(0);
    image.u8(0);
    image.le16(kVersion);
    image.u8(instrument.hasSound() ? 1 : 0);
    image.u8(0);
    image.text(oemText(instrument.name), kNameSize);
    image.u8(0);
    image.u8(0);
    image.u8(0);
    image.u8(0);
    image.le16(0);
    // Every note 0..119 maps to itself on this instrument's one sample, so pitch comes only from
    // the sample's C-5 speed.
    for (int note = 0; note < kMapNotes; ++note) {
        image.u8(static_cast<unsigned>(note));
        image.u8(static_cast<unsigned>(number));
    }
    writeEnvelope(image, instrument.envelopes.volume);
    writeEnvelope(image, instrument.envelopes.panning);
    writeEnvelope(image, instrument.envelopes.pitch);
    // The record is padded with zeros to its fixed size, counted from where it began.
    image.zeros(kInstrumentSize - (image.size() - start));
}

std::uint8_t vibratoType(VibratoWave wave) {
    switch (wave) {
    // Both ramp directions share type 1.
    case VibratoWave::RampDown:
    case VibratoWave::RampUp:
        return 1;
    case VibratoWave::Square:
        return 2;
    case VibratoWave::Random:
        return 3;
    default:
        return 0;
    }
}

// Returns where the header's data pointer is, to fill in later.
std::size_t writeSampleHeader(ByteImage& image, const ExportInstrument& instrument,
                              bool sixteenBit) {
    image.text("IMPS", 4);
    image.zeros(12);
    image.u8(0);
    image.u8(64); // global volume
    std::uint8_t flags = 0;
    if (instrument.hasSound()) flags |= 0x01;
    if (sixteenBit) flags |= 0x02;
    if (instrument.loop) flags |= 0x10;
    if (instrument.pingPong) flags |= 0x40;
    image.u8(flags);
    image.u8(instrument.volume);
    image.text(oemText(instrument.name), kNameSize);
    image.u8(0x01); // signed values
    image.u8(32);   // default pan, not used
    image.le32(static_cast<std::uint32_t>(instrument.frames.size()));
    image.le32(instrument.loopStart);
    // The field after the loop start holds the loop's end, which is start + length, not its
    // length.
    image.le32(instrument.loopStart + instrument.loopLength);
    image.le32(c5Speed(instrument.transpose, instrument.finetune));
    image.le32(0);
    image.le32(0);
    // The data offset is left at 0 here. writeItImage patches it once the sample data's place is
    // known.
    const std::size_t pointer = image.size();
    image.le32(0);
    const AutoVibrato& vibrato = instrument.envelopes.vibrato;
    image.u8(std::min<unsigned>(vibrato.speed, 64));
    image.u8(std::min<unsigned>(vibrato.depth, 64));
    unsigned rate = 0;
    // The sweep becomes a rate of depth × 256 / sweep, rounded up and kept within 1..255; a sweep
    // of 0 writes 0. For example, depth 8 with sweep 16 gives (2048 + 15) / 16 = 128.
    if (vibrato.sweep != 0)
        rate = std::clamp<unsigned>((vibrato.depth * 256u + vibrato.sweep - 1) / vibrato.sweep, 1,
                                    255);
    image.u8(rate);
    image.u8(vibratoType(vibrato.wave));
    return pointer;
}

std::vector<std::uint8_t> packPattern(const TrackerPattern& pattern) {
    ByteImage data;
    for (int row = 0; row < pattern.rows; ++row) {
        // Empty cells write nothing, and channels past 64 are dropped. Each written cell starts
        // with channel + 1 and 0x80, which says a mask byte follows, and every row ends with a 0
        // byte.
        for (int channel = 0; channel < pattern.channels && channel < kChannels; ++channel) {
            const TrackerCell& cell = pattern.cell(row, channel);
            if (cell.empty()) continue;
            std::uint8_t mask = 0;
            if (cell.note != 0) mask |= 0x01;
            if (cell.instrument != 0) mask |= 0x02;
            if (cell.volume) mask |= 0x04;
            if (cell.effect) mask |= 0x08;
            data.u8(static_cast<unsigned>(channel + 1) | 0x80);
            data.u8(mask);
            if (mask & 0x01) {
                // Note-off writes a cut or an off according to offCuts. Other notes are shifted by
                // kNoteOffset and capped at 119, so our note 97 would give 120 and is written as
                // 119.
                if (cell.note == TrackerCell::kOff)
                    data.u8(cell.offCuts ? kNoteCut : kNoteOff);
                else
                    data.u8(static_cast<unsigned>(std::min(cell.note + kNoteOffset, 119)));
            }
            if (mask & 0x02) data.u8(cell.instrument);
            if (mask & 0x04) data.u8(*cell.volume);
            if (mask & 0x08) {
                data.u8(cell.effect->effect);
                data.u8(cell.effect->parameter);
            }
        }
        data.u8(0);
    }
    return data.take();
}

// Model text with CR line breaks, as IT keeps its message.
std::string itMessage(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR before an LF is skipped and the LF becomes CR. A lone LF also becomes CR, and a
        // lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\n' ? '\r' : text[i];
    }
    return oemText(out);
}

} // namespace

std::vector<std::uint8_t> writeItImage(const TrackerSong& song, ExportReport& report) {
    const Song& model = *song.song;
    const std::vector<ExportInstrument>& instruments = song.instruments.numbers;
    const double gain = song.level.sampleGain;
    // A gain that differs from 1 by more than rounding noise means the frames are rescaled. In
    // that case every sample with frames is written as 16-bit.
    const bool scaled = std::abs(gain - 1) > 1e-9;

    std::vector<std::vector<std::uint8_t>> packed;
    for (const TrackerPattern& pattern : song.patterns) {
        packed.push_back(packPattern(pattern));
        if (packed.back().size() > kMaxPackedPattern) {
            report.add({song.songIndex, std::nullopt, std::nullopt, std::nullopt},
                       "a pattern too full for IT, written empty");
            // One 0 byte per row writes each row empty, so the pattern keeps its row count.
            packed.back().assign(static_cast<std::size_t>(pattern.rows), 0);
        }
    }
    std::vector<std::uint8_t> orders;
    for (const int order : song.layout.orders)
        orders.push_back(static_cast<std::uint8_t>(order));
    // The order list ends with the end-of-song marker, and that marker is counted in the written
    // order count.
    orders.push_back(kEndOfSong);
    const std::string message = song.module->annotationLong().empty()
                                    ? std::string()
                                    : itMessage(song.module->annotationLong());

    ByteImage image;
    image.text("IMPM", 4);
    // The placeholder name "<unnamed>" is written as an empty name.
    image.text(oemText(model.name() == "<unnamed>" ? "" : model.name()), kNameSize);
    image.u8(4);
    image.u8(16);
    image.le16(static_cast<unsigned>(orders.size()));
    // The instrument and sample counts are equal: one sample per instrument.
    image.le16(static_cast<unsigned>(instruments.size()));
    image.le16(static_cast<unsigned>(instruments.size()));
    image.le16(static_cast<unsigned>(packed.size()));
    image.le16(kVersion);
    image.le16(kVersion);
    unsigned flags = 0x04; // instruments
    if (model.flag(songflag::Stereo)) flags |= 0x01;
    if (model.flag(songflag::LinearSlides)) flags |= 0x08;
    if (song.itOldEffects) flags |= 0x10;
    image.le16(flags);
    image.le16(message.empty() ? 0 : 1);
    image.u8(static_cast<unsigned>(song.level.itGlobalVolume));
    image.u8(static_cast<unsigned>(song.level.itMixVolume));
    image.u8(static_cast<unsigned>(std::clamp(song.speed, 1, 255)));
    image.u8(static_cast<unsigned>(song.bpm));
    image.u8(separationByte(model.effectGroups().get(0)->stereoSeparation));
    image.u8(0);
    // This remembers where the message length and offset go; they are filled in only when there is
    // a message.
    const std::size_t messageFields = image.size();
    image.le16(0);
    image.le32(0);
    image.le32(0);
    const bool stereo = model.flag(songflag::Stereo);
    for (int channel = 0; channel < kChannels; ++channel) {
        // A mono song writes a pan of 0 for every channel.
        const std::uint8_t pan = itPanOf(stereo ? model.trackPan(channel) : 0);
        image.u8(pan);
    }
    for (int channel = 0; channel < kChannels; ++channel)
        image.u8(std::min<unsigned>(model.trackVolume(channel), 64));
    image.raw(orders);
    // Three offset tables are reserved as zeros and filled in as each part's position becomes
    // known. The parts follow in the order message, instruments, sample headers, patterns, sample
    // data.
    const std::size_t instrumentTable = image.size();
    image.zeros(instruments.size() * 4);
    const std::size_t sampleTable = image.size();
    image.zeros(instruments.size() * 4);
    const std::size_t patternTable = image.size();
    image.zeros(packed.size() * 4);

    if (!message.empty()) {
        // Both the stored length and the written size count one byte past the text.
        image.putLe16(messageFields, static_cast<unsigned>(message.size() + 1));
        image.putLe32(messageFields + 2, static_cast<std::uint32_t>(image.size()));
        image.text(message, message.size() + 1);
    }
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        image.putLe32(instrumentTable + i * 4, static_cast<std::uint32_t>(image.size()));
        writeInstrument(image, instruments[i], static_cast<int>(i + 1));
    }
    std::vector<std::size_t> pointers;
    std::vector<std::vector<std::int16_t>> frames;
    std::vector<bool> sixteenBit;
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        image.putLe32(sampleTable + i * 4, static_cast<std::uint32_t>(image.size()));
        frames.push_back(scaledFrames(instruments[i], gain));
        // A sample is 16-bit when its source is 16-bit, or when gain scaling applies and it has
        // frames.
        sixteenBit.push_back(instruments[i].sixteenBit || (scaled && !frames.back().empty()));
        pointers.push_back(writeSampleHeader(image, instruments[i], sixteenBit.back()));
    }
    for (std::size_t i = 0; i < packed.size(); ++i) {
        image.putLe32(patternTable + i * 4, static_cast<std::uint32_t>(image.size()));
        // Each pattern is preceded by its packed size, its rows and 4 zero bytes.
        image.le16(static_cast<unsigned>(packed[i].size()));
        image.le16(static_cast<unsigned>(song.patterns[i].rows));
        image.zeros(4);
        image.raw(packed[i]);
    }
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        // An instrument without frames keeps a data offset of 0.
        if (frames[i].empty()) continue;
        image.putLe32(pointers[i], static_cast<std::uint32_t>(image.size()));
        for (const std::int16_t value : frames[i]) {
            // 8-bit values are rounded to the nearest 256th and clamped. For example, 32767 gives
            // (32767 + 128) >> 8 = 128, which is clamped to 127.
            if (sixteenBit[i])
                image.le16(static_cast<std::uint16_t>(value));
            else
                image.u8(static_cast<std::uint8_t>(
                    static_cast<std::int8_t>(std::clamp((value + 128) >> 8, -128, 127))));
        }
    }
    return image.take();
}

} // namespace sx
