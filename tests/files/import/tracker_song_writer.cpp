/*
 * Writes IT and XM module files byte by byte from the tests' song descriptions, so the importers
 * can be run on them, and makes the sine samples these songs play. itFile lays out a header with a
 * zeroed offset table, then instruments, samples and packed patterns, patching each part's offset
 * into the table once its position is known. xmFile writes one pattern, one instrument and one
 * sample on a single channel, and stores the sample as deltas.
 */
#include "tracker_song_writer.h"

#include "import_test_support.h"

#include <cmath>
#include <numbers>

namespace sx::test {

namespace {

constexpr std::size_t kInstrumentBytes = 554;
constexpr std::size_t kEnvelopeBytes = 82;
constexpr std::size_t kSampleHeaderBytes = 80;

// Points are written as a value byte followed by a 16-bit tick, and each envelope is padded to a
// fixed 82 bytes, so the three envelopes of an instrument follow one another at fixed places.
void writeEnvelope(Bytes& b, const ItEnvelope& e) {
    const std::size_t at = b.size();
    b.u8(e.flags).u8(static_cast<unsigned>(e.points.size()));
    b.u8(e.loopBegin).u8(e.loopEnd).u8(e.sustainBegin).u8(e.sustainEnd);
    for (const auto& [tick, value] : e.points)
        b.u8(static_cast<std::uint8_t>(value)).le16(static_cast<unsigned>(tick));
    b.padTo(at + kEnvelopeBytes);
}

void writeInstrument(Bytes& b, const ItInstrument& i) {
    const std::size_t at = b.size();
    // Padding to 0x11 skips the file name, so the new-note action, duplicate check, duplicate
    // action and fade-out land at their fixed offsets.
    b.text("IMPI", 4).padTo(at + 0x11);
    b.u8(i.newNoteAction).u8(i.duplicateCheck).u8(i.duplicateAction).le16(i.fadeOut);
    b.u8(0).u8(60).u8(128).u8(0x80 | 32); // no pitch-pan, full volume, no default pan
    b.padTo(at + 0x3A).u8(i.cutoff).u8(i.resonance).padTo(at + 0x40);
    // The note map has 120 entries. With split at kG5 (67), note 66 plays i.sample and note 67
    // plays upperSample.
    for (int note = 0; note < 120; ++note)
        b.u8(static_cast<unsigned>(note)).u8(note < i.split ? i.sample : i.upperSample);
    for (const ItEnvelope* e : {&i.volume, &i.panning, &i.pitch})
        writeEnvelope(b, *e);
    b.padTo(at + kInstrumentBytes);
}

void writeSample(Bytes& b, const ItSample& s) {
    const std::size_t at = b.size();
    const auto frames = static_cast<std::uint32_t>(s.data.size());
    // The flag byte marks a 16-bit sample, with the loop bit added when s.loop is set.
    b.text("IMPS", 4).fill(12).u8(0).u8(64).u8(0x01 | 0x02 | (s.loop ? 0x10 : 0)).u8(64);
    b.text("sample", 26).u8(0x01).u8(32);
    // The length, loop begin 0, loop end at the last frame, then the C5 rate.
    b.le32(frames).le32(0).le32(frames).le32(s.c5Rate).le32(0).le32(0);
    // The data pointer is the header's own position plus 80, because the frames follow the header
    // directly.
    b.le32(static_cast<std::uint32_t>(at + kSampleHeaderBytes)).le32(0);
    for (const std::int16_t value : s.data)
        b.le16(static_cast<std::uint16_t>(value));
}

// One pattern's packed rows: every cell with all its fields, no repeats.
std::vector<std::uint8_t> packPattern(const std::vector<ItCell>& pattern, int rows) {
    std::vector<std::uint8_t> cells;
    for (int row = 0; row < rows; ++row) {
        for (const ItCell& c : pattern) {
            // The cells are scanned again for each row, so their order in the vector does not
            // matter.
            if (c.row != row) continue;
            std::uint8_t mask = 0;
            std::vector<std::uint8_t> fields;
            if (c.note >= 0) {
                mask |= 1;
                fields.push_back(static_cast<std::uint8_t>(c.note));
            }
            if (c.instrument != 0) {
                mask |= 2;
                fields.push_back(static_cast<std::uint8_t>(c.instrument));
            }
            if (c.volume >= 0) {
                mask |= 4;
                fields.push_back(static_cast<std::uint8_t>(c.volume));
            }
            if (c.effect != 0) {
                mask |= 8;
                // IT numbers effect letters from 'A' as 1, so 'Z' becomes 26.
                fields.push_back(static_cast<std::uint8_t>(c.effect - '@'));
                fields.push_back(static_cast<std::uint8_t>(c.parameter));
            }
            // Bit 0x80 says a mask byte follows; the mask is written for every cell, so no cell
            // reuses an earlier one. Channel 0 becomes 0x81.
            cells.push_back(static_cast<std::uint8_t>((c.channel + 1) | 0x80));
            cells.push_back(mask);
            cells.insert(cells.end(), fields.begin(), fields.end());
        }
        // A zero byte ends each row, and it is written for empty rows too.
        cells.push_back(0);
    }
    return cells;
}

} // namespace

std::vector<std::uint8_t> itFile(const ItSong& song) {
    Bytes b;
    const auto instruments = static_cast<unsigned>(song.instruments.size());
    const auto samples = static_cast<unsigned>(song.samples.size());
    // The flags set stereo, instruments and linear slides, and add old effects when asked.
    const unsigned flags = 0x01 | 0x04 | 0x08 | (song.oldEffects ? 0x10 : 0);
    b.text("IMPM", 4).text("test", 26).u8(4).u8(16);
    // A second pattern exists only when nextRows > 0, and the order list then plays patterns 0 and
    // 1 in turn.
    const unsigned patternCount = song.nextRows > 0 ? 2 : 1; // as many orders
    b.le16(patternCount).le16(instruments).le16(samples).le16(patternCount);
    b.le16(0x0214).le16(0x0214).le16(flags);
    b.le16(0).u8(song.globalVolume).u8(128).u8(static_cast<unsigned>(song.speed));
    b.u8(static_cast<unsigned>(song.tempo)).u8(128).u8(0).le16(0).le32(0).le32(0);
    b.fill(64, 32).fill(64, 64);
    for (unsigned p = 0; p < patternCount; ++p)
        b.u8(p);
    // The offset table starts as zeros: instruments first, then samples, then patterns, each entry
    // filled in below.
    const std::size_t tables = b.size();
    b.fill((instruments + samples + patternCount) * 4);
    for (unsigned i = 0; i < instruments; ++i) {
        b.putLe32(tables + i * 4, static_cast<std::uint32_t>(b.size()));
        writeInstrument(b, song.instruments[i]);
    }
    for (unsigned s = 0; s < samples; ++s) {
        b.putLe32(tables + (instruments + s) * 4, static_cast<std::uint32_t>(b.size()));
        writeSample(b, song.samples[s]);
    }
    const std::vector<std::pair<const std::vector<ItCell>*, int>> patterns =
        song.nextRows > 0 ? std::vector{std::pair{&song.cells, song.rows},
                                        std::pair{&song.nextCells, song.nextRows}}
                          : std::vector{std::pair{&song.cells, song.rows}};
    for (unsigned p = 0; p < patterns.size(); ++p) {
        const auto& [pattern, rows] = patterns[p];
        const std::vector<std::uint8_t> cells = packPattern(*pattern, rows);
        b.putLe32(tables + (instruments + samples + p) * 4, static_cast<std::uint32_t>(b.size()));
        // Each pattern header holds the packed length, the row count and four reserved bytes.
        b.le16(static_cast<unsigned>(cells.size())).le16(static_cast<unsigned>(rows)).le32(0);
        b.raw(cells);
    }
    return b.data();
}

std::vector<std::uint8_t> xmFile(const XmSong& song) {
    Bytes b;
    b.text("Extended Module: ", 17).text("test", 20).u8(0x1A).text("tracker", 20);
    // Linear frequencies, one order, one channel, one pattern, one instrument.
    b.le16(0x0104).le32(276).le16(1).le16(0).le16(1).le16(1).le16(1).le16(1).le16(6).le16(125);
    // The order table is all zeros, so its one order plays pattern 0.
    b.fill(256);
    std::vector<std::uint8_t> cells;
    for (int row = 0; row < song.rows; ++row) {
        const XmCell* cell = nullptr;
        for (const XmCell& c : song.cells)
            if (c.row == row) cell = &c;
        if (cell == nullptr) {
            // 0x80 with no field bits set is an empty cell.
            cells.push_back(0x80);
            continue;
        }
        // 0x9F marks all five fields as present; a negative type writes no effect and a zero
        // parameter.
        cells.insert(cells.end(),
                     {0x9F, static_cast<std::uint8_t>(cell->note),
                      static_cast<std::uint8_t>(cell->instrument),
                      static_cast<std::uint8_t>(cell->volume),
                      static_cast<std::uint8_t>(cell->type < 0 ? 0 : cell->type),
                      static_cast<std::uint8_t>(cell->type < 0 ? 0 : cell->parameter)});
    }
    // The pattern header is 9 bytes long with packing type 0.
    b.le32(9)
        .u8(0)
        .le16(static_cast<unsigned>(song.rows))
        .le16(static_cast<unsigned>(cells.size()));
    b.raw(cells);

    const std::size_t start = b.size();
    // The header size is 263, with one sample and a 40-byte sample header; the 96 zeros map every
    // note to that sample.
    b.le32(263).text("instrument", 22).u8(0).le16(1).le32(40).fill(96);
    const std::size_t points = b.size();
    for (const auto& [tick, value] : song.volumeEnvelope)
        b.le16(static_cast<unsigned>(tick)).le16(static_cast<unsigned>(value));
    // The volume and panning points take 48 bytes each, so the volume points are padded past both.
    b.padTo(points + 96);
    b.u8(static_cast<unsigned>(song.volumeEnvelope.size())).u8(0);
    b.u8(song.sustainPoint < 0 ? 0 : static_cast<unsigned>(song.sustainPoint)).u8(0).u8(0);
    b.u8(0).u8(0).u8(0);
    // Type bit 1 turns the volume envelope on and bit 2 its sustain; an empty envelope stays off.
    unsigned type = song.volumeEnvelope.empty() ? 0 : 1;
    if (song.sustainPoint >= 0) type |= 2;
    b.u8(type).u8(0).u8(0).u8(0).u8(0).u8(0).le16(song.fadeOut);
    b.padTo(start + 263);
    const auto bytes = static_cast<std::uint32_t>(song.sample.size() * 2);
    // The lengths are in bytes (two per frame), and type 0x11 is a 16-bit forward loop over the
    // whole sample.
    b.le32(bytes).le32(0).le32(bytes).u8(64).u8(0).u8(0x11).u8(128).u8(0).u8(0);
    b.text("sample", 22);
    int previous = 0;
    for (const std::int16_t value : song.sample) {
        // Each frame is stored as its difference from the one before, wrapping in 16 bits: 0, 100,
        // 50 is written as 0, 100, -50.
        b.le16(static_cast<std::uint16_t>(value - previous));
        previous = value;
    }
    return b.data();
}

// Repeats one sine period `periods` times. With 16 frames, frame 4 is sin(π/2), the full
// amplitude.
std::vector<std::int16_t> sineSample(int frames, int periods, int amplitude) {
    std::vector<std::int16_t> out;
    for (int p = 0; p < periods; ++p)
        for (int i = 0; i < frames; ++i)
            out.push_back(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * i / frames))));
    return out;
}

} // namespace sx::test
