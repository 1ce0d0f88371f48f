// XM: the header with the order table, the patterns packed cell by cell,
// then each instrument with its one sample, delta coded. Little-endian.

#include "files/export/byte_image.h"
#include "files/export/export_report.h"
#include "files/export/tracker_song.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

// That field (4), the eight 16-bit fields after it (16) and the 256-byte order table: 4 + 16 + 256
// = 276.
constexpr std::uint32_t kHeaderSize = 276; // from the header size field on
// The fields writeInstrument writes come to 241 bytes; zeros pad them to this size.
constexpr std::uint32_t kInstrumentHeaderSize = 263;
// Three 32-bit lengths, six single bytes and the 22-byte name: 12 + 6 + 22 = 40.
constexpr std::uint32_t kSampleHeaderSize = 40;
constexpr std::size_t kNameSize = 20;
constexpr std::size_t kInstrumentNameSize = 22;
// Each envelope always takes 12 points of two 16-bit values (48 bytes); points past the twelfth
// are not written, and the counts are capped to match.
constexpr int kPoints = 12;
constexpr std::uint8_t kKeyOff = 97;
constexpr int kNoteOffset = 12; // our "C-1" (1) is XM's 13

// Packs one cell: a mask with bit 7 set says which of note, instrument, volume, effect type and
// parameter (bits 0 to 4) follow, and zero fields are left out, so a lone note is written as 0x81
// and the note.
void writeCell(ByteImage& image, const TrackerCell& cell) {
    std::uint8_t note = 0;
    if (cell.note == TrackerCell::kOff)
        note = kKeyOff;
    else if (cell.note != 0)
        note = static_cast<std::uint8_t>(cell.note + kNoteOffset);
    const std::uint8_t volume = cell.volume.value_or(0);
    const std::uint8_t type = cell.effect ? cell.effect->effect : 0;
    const std::uint8_t parameter = cell.effect ? cell.effect->parameter : 0;
    std::uint8_t mask = 0x80;
    if (note != 0) mask |= 0x01;
    if (cell.instrument != 0) mask |= 0x02;
    if (volume != 0) mask |= 0x04;
    if (type != 0) mask |= 0x08;
    if (parameter != 0) mask |= 0x10;
    // With all five present, the mask would add a sixth byte, so the cell is written unpacked as
    // its five bytes with no mask.
    if (mask == 0x9F) {
        image.u8(note);
        image.u8(cell.instrument);
        image.u8(volume);
        image.u8(type);
        image.u8(parameter);
        return;
    }
    image.u8(mask);
    if (mask & 0x01) image.u8(note);
    if (mask & 0x02) image.u8(cell.instrument);
    if (mask & 0x04) image.u8(volume);
    if (mask & 0x08) image.u8(type);
    if (mask & 0x10) image.u8(parameter);
}

// With centre 32, as for panning, a value of -32 is written as 0 and 0 as 32; results are clamped
// to 0..64, and points past the count are written as zeros.
void writeEnvelopePoints(ByteImage& image, const Envelope& envelope, int centre) {
    for (int i = 0; i < kPoints; ++i) {
        if (i < envelope.count()) {
            const EnvelopePoint& point = envelope.point(i);
            image.le16(point.tick);
            image.le16(static_cast<unsigned>(std::clamp(point.value + centre, 0, 64)));
        } else {
            image.le16(0);
            image.le16(0);
        }
    }
}

// Bit 0 is set only when the envelope is on and has points; sustain (0x02) and loop (0x04) follow
// their own flags.
std::uint8_t envelopeType(const Envelope& envelope) {
    std::uint8_t type = 0;
    if (envelope.on() && envelope.count() > 0) type |= 0x01;
    if (envelope.sustain().on) type |= 0x02;
    if (envelope.loop().on) type |= 0x04;
    return type;
}

// Waves not listed here give 0.
std::uint8_t vibratoType(VibratoWave wave) {
    switch (wave) {
    case VibratoWave::Square:
        return 1;
    case VibratoWave::RampDown:
        return 2;
    case VibratoWave::RampUp:
        return 3;
    default:
        return 0;
    }
}

// The instrument header is measured from its own start and padded to 263 bytes; the 40-byte sample
// header and the delta-coded data follow only when there is a sample.
void writeInstrument(ByteImage& image, const ExportInstrument& instrument, double gain) {
    const std::vector<std::int16_t> frames = scaledFrames(instrument, gain);
    // Scaled samples keep their detail in 16 bits.
    const bool sixteenBit = instrument.sixteenBit || (std::abs(gain - 1) > 1e-9 && !frames.empty());
    // An instrument with no frames, no name and a negative slot is written with no sample, so
    // nothing follows its header.
    const bool hasSample = !frames.empty() || !instrument.name.empty() || instrument.slot >= 0;
    const std::size_t start = image.size();
    image.le32(kInstrumentHeaderSize);
    image.text(oemText(instrument.name), kInstrumentNameSize);
    image.u8(0);
    image.le16(hasSample ? 1 : 0);
    image.le32(kSampleHeaderSize);
    image.zeros(96); // every key plays the one sample
    const InstrumentEnvelopes& envelopes = instrument.envelopes;
    writeEnvelopePoints(image, envelopes.volume, 0);
    writeEnvelopePoints(image, envelopes.panning, 32);
    image.u8(static_cast<unsigned>(std::min(envelopes.volume.count(), kPoints)));
    image.u8(static_cast<unsigned>(std::min(envelopes.panning.count(), kPoints)));
    image.u8(envelopes.volume.sustain().begin);
    image.u8(envelopes.volume.loop().begin);
    image.u8(envelopes.volume.loop().end);
    image.u8(envelopes.panning.sustain().begin);
    image.u8(envelopes.panning.loop().begin);
    image.u8(envelopes.panning.loop().end);
    image.u8(envelopeType(envelopes.volume));
    image.u8(envelopeType(envelopes.panning));
    image.u8(vibratoType(envelopes.vibrato.wave));
    image.u8(std::min<unsigned>(envelopes.vibrato.sweep, 255));
    image.u8(envelopes.vibrato.depth);
    image.u8(envelopes.vibrato.speed);
    // Fade-out is halved and capped at 0x7FFF: 1000 gives 500.
    image.le16(std::min<unsigned>(envelopes.fadeOut / 2, 0x7FFF));
    image.zeros(kInstrumentHeaderSize - (image.size() - start));
    if (!hasSample) return;

    const std::uint32_t width = sixteenBit ? 2 : 1;
    // Lengths and loop bounds are in bytes, frames times width: 1000 frames at 16 bits give 2000.
    image.le32(static_cast<std::uint32_t>(frames.size()) * width);
    image.le32(instrument.loopStart * width);
    image.le32(instrument.loopLength * width);
    image.u8(instrument.volume);
    // Fine-tune times 16 as a signed byte, clamped: 3 gives 48, and -9 gives -128.
    image.u8(static_cast<std::uint8_t>(
        static_cast<std::int8_t>(std::clamp(instrument.finetune * 16, -128, 127))));
    // No loop gives 0, a loop 1 and a ping-pong loop 2; 0x10 is added for 16-bit data.
    std::uint8_t type = instrument.loop ? (instrument.pingPong ? 2 : 1) : 0;
    if (sixteenBit) type |= 0x10;
    image.u8(type);
    image.u8(xmPanOf(instrument.pan.value_or(0)));
    image.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(instrument.transpose)));
    image.u8(0);
    image.text(oemText(instrument.name), kInstrumentNameSize);
    // The data as differences from the value before, in the sample's width.
    if (sixteenBit) {
        std::int16_t before = 0;
        for (const std::int16_t value : frames) {
            image.le16(static_cast<std::uint16_t>(value - before));
            before = value;
        }
    } else {
        std::int8_t before = 0;
        for (const std::int16_t value : frames) {
            // The 16-bit value is rounded to 8 bits: 300 gives (300 + 128) >> 8 = 1, and 32767
            // gives 128, which is clamped to 127.
            const auto byte = static_cast<std::int8_t>(std::clamp((value + 128) >> 8, -128, 127));
            image.u8(static_cast<std::uint8_t>(byte - before));
            before = byte;
        }
    }
}

} // namespace

// Writes the header and order table, then each pattern, then each instrument, in that order.
std::vector<std::uint8_t> writeXmImage(const TrackerSong& song, ExportReport&) {
    ByteImage image;
    image.text("Extended Module: ", 17);
    image.text(oemText(song.song->name() == "<unnamed>" ? "" : song.song->name()), kNameSize);
    image.u8(0x1A);
    image.text("Sonorix", 20);
    image.le16(0x0104);
    image.le32(kHeaderSize);
    const std::vector<int>& orders = song.layout.orders;
    image.le16(static_cast<unsigned>(orders.size()));
    image.le16(static_cast<unsigned>(song.layout.restartOrder.value_or(0)));
    image.le16(static_cast<unsigned>(song.layout.channels));
    image.le16(static_cast<unsigned>(song.patterns.size()));
    image.le16(static_cast<unsigned>(song.instruments.numbers.size()));
    image.le16(song.song->flag(songflag::LinearSlides) ? 1 : 0);
    image.le16(static_cast<unsigned>(song.speed));
    image.le16(static_cast<unsigned>(song.bpm));
    for (std::size_t i = 0; i < 256; ++i)
        image.u8(i < orders.size() ? static_cast<unsigned>(orders[i]) : 0);

    for (const TrackerPattern& pattern : song.patterns) {
        // Pattern header length: this field (4), packing type (1), rows (2) and packed size (2)
        // make 9.
        image.le32(9);
        image.u8(0);
        image.le16(static_cast<unsigned>(pattern.rows));
        // The packed size is unknown until the cells are written, so a 0 is put here and patched
        // afterwards.
        const std::size_t sizeAt = image.size();
        image.le16(0);
        const std::size_t dataAt = image.size();
        for (int row = 0; row < pattern.rows; ++row)
            for (int channel = 0; channel < pattern.channels; ++channel)
                writeCell(image, pattern.cell(row, channel));
        image.putLe16(sizeAt, static_cast<unsigned>(image.size() - dataAt));
    }
    for (const ExportInstrument& instrument : song.instruments.numbers)
        writeInstrument(image, instrument, song.level.sampleGain);
    return image.take();
}

} // namespace sx
