// IT import: old and new instrument modes with note-to-sample maps, channel
// settings, the volume column, effects, plain and compressed samples.

#include "app/errors.h"
#include "files/import/it_compressed.h"
#include "files/import/it_patterns.h"
#include "files/import/tracker_effects.h"
#include "import_render.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace sx::test {
namespace {

// An instrument header of the newer layout, through its pitch envelope.
constexpr std::size_t kItInstrumentBytes = 554;

std::optional<CommandCell> cmd(int c, int high, int low = 0) {
    return makeCommand(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(high),
                       static_cast<std::uint8_t>(low));
}

// Packs values of given widths into a stream, lowest bit first.
class BitWriter {
public:
    BitWriter& put(std::uint32_t value, int width) {
        for (int bit = 0; bit < width; ++bit) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> bit) & 1) bytes_.back() |= static_cast<std::uint8_t>(1 << used_);
            used_ = (used_ + 1) % 8;
        }
        return *this;
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// An 8-bit stream through every kind of width change, and what it unpacks to.
std::vector<std::uint8_t> packed8() {
    BitWriter w;
    w.put(5, 9).put(0xFB, 9);        // +5, −5
    w.put(0x100 | 2, 9);             // width 3
    w.put(1, 3).put(7, 3).put(3, 3); // +1, −1, +3
    w.put(4, 3).put(6, 3);           // width 7 + 1 = 8 (skips the width in force)
    w.put(0x10, 8).put(200, 8);      // +16, −56
    w.put(124, 8);                   // width 1
    w.put(0, 1).put(1, 1).put(0, 3); // +0; width 2
    w.put(1, 2).put(3, 2).put(2, 2); // +1, −1; width change
    w.put(7, 3).put(0x10, 9);        // width 9; +16
    return w.bytes();
}
const std::vector<std::int8_t> kUnpacked8 = {5, 0, 1, 0, 3, 19, -37, -37, -36, -37, -21};

std::vector<std::uint8_t> packed16() {
    BitWriter w;
    w.put(1000, 17).put(static_cast<std::uint16_t>(-2000), 17); // +1000, −2000
    w.put(0x10000 | 4, 17);                                     // width 5
    w.put(3, 5).put(0x1F, 5);                                   // +3, −1
    w.put(16, 5).put(11, 4);                                    // width 12 + 1 = 13
    w.put(100, 13).put(8092, 13);                               // +100, −100
    w.put(4091, 13);                                            // width 4
    w.put(1, 4).put(8, 4).put(15, 4);                           // +1; width 17
    w.put(1, 17);                                               // +1
    return w.bytes();
}
const std::vector<std::int16_t> kUnpacked16 = {1000, -1000, -997, -998, -898, -998, -997, -996};

TEST(ItCompressed, BlocksUnpackThroughEveryWidthChange) {
    std::vector<std::int8_t> eight(kUnpacked8.size());
    decodeItBlock8(packed8(), eight);
    EXPECT_EQ(eight, kUnpacked8);
    std::vector<std::int16_t> sixteen(kUnpacked16.size());
    decodeItBlock16(packed16(), sixteen);
    EXPECT_EQ(sixteen, kUnpacked16);
}

TEST(ItCompressed, BlocksThatClaimMoreThanTheyHoldAreRefused) {
    std::vector<std::uint8_t> cut = packed8();
    cut.pop_back();
    std::vector<std::int8_t> eight(kUnpacked8.size());
    EXPECT_THROW(decodeItBlock8(cut, eight), SX_EOF);
    std::vector<std::int16_t> sixteen(kUnpacked16.size() + 3);
    EXPECT_THROW(decodeItBlock16(packed16(), sixteen), SX_EOF);
    // Width codes no encoder writes: 8-bit width 9 → 242, 16-bit width 17 → 200.
    EXPECT_THROW(decodeItBlock8(BitWriter().put(0x1F0, 9).put(0, 16).bytes(), eight),
                 SX_Error_File);
    EXPECT_THROW(decodeItBlock16(BitWriter().put(0x10000 | 199, 17).put(0, 32).bytes(), sixteen),
                 SX_Error_File);
}

TEST(ItImport, VolumeColumnAndEffects) {
    std::uint8_t memory = 0, pitchMemory = 0;
    const std::pair<std::uint8_t, std::optional<CommandCell>> volumes[] = {
        {0, cmd(0x0C, 0)},
        {1, cmd(0x0C, 1)},
        {64, cmd(0x0C, 127)},
        {66, cmd(0x1B, 1)},
        {65, cmd(0x1B, 1)},
        {77, cmd(0x1A, 2)},
        {75, cmd(0x1A, 2)},
        {88, cmd(0x0D, 3)},
        {85, cmd(0x0D, 3)},
        {99, cmd(0x0D, 0x40)},
        {95, cmd(0x0D, 0x40)},
        // Pitch slides by four units a step, 0 going on with the last.
        {107, cmd(0x02, 8)},
        {105, cmd(0x02, 8)},
        {118, cmd(0x01, 12)},
        {115, cmd(0x01, 12)},
        {127, std::nullopt},
        {128, cmd(0x2E, 0xF0)},
        {160, cmd(0x2E, 0)},
        {192, cmd(0x2E, 16)},
        {193, cmd(0x03, 0)},
        {197, cmd(0x03, 16)},
        {202, cmd(0x03, 255)},
        {205, cmd(0x14, 2)},
        {213, std::nullopt},
        {255, std::nullopt},
    };
    for (const auto& [volume, expected] : volumes) // in order: the memory carries over
        EXPECT_EQ(convertItVolume(volume, memory, pitchMemory), expected) << int(volume);
    EXPECT_EQ(convertItVolume(205, memory, pitchMemory, true), cmd(0x04, 2)); // old effects

    const std::tuple<char, std::uint8_t, bool, std::optional<CommandCell>> effects[] = {
        {'A', 0x06, false, cmd(0x09, 6)},
        {'B', 0x02, false, cmd(0x0B, 2)},
        {'C', 0x10, false, cmd(0x1D, 0x10)},
        {'D', 0x04, false, cmd(0x0D, 4)},
        {'D', 0x40, false, cmd(0x0D, 0x40)},
        {'D', 0x0F, false, cmd(0x0D, 0x0F)},
        {'D', 0xF0, false, cmd(0x0D, 0xF0)},
        {'D', 0x3F, false, cmd(0x1A, 3)},
        {'D', 0xFF, false, cmd(0x1A, 15)},
        {'D', 0xF3, false, cmd(0x1B, 3)},
        {'D', 0x35, false, cmd(0x0D, 0x35)},
        {'E', 0x20, false, cmd(0x02, 0x20)},
        {'F', 0x20, false, cmd(0x01, 0x20)},
        {'F', 0xF1, false, cmd(0x11, 1)},
        {'F', 0xE1, false, cmd(0x11, 0, 0x40)},
        {'E', 0xF4, false, cmd(0x12, 4)},
        {'E', 0xEF, false, cmd(0x12, 3, 0xC0)},
        {'G', 0x08, false, cmd(0x03, 8)},
        {'H', 0x44, false, cmd(0x14, 0x44)},
        {'H', 0x44, true, cmd(0x04, 0x44)},
        {'J', 0x37, false, cmd(0x00, 0, 0x37)},
        {'K', 0x05, false, cmd(0x06, 5)},
        {'L', 0x50, false, cmd(0x05, 0x50)},
        {'O', 0x10, false, cmd(0x19, 0, 0x10)},
        {'R', 0x44, false, cmd(0x07, 0x44)},
        {'S', 0xB2, false, cmd(0x16, 2)},
        {'S', 0xC3, false, cmd(0x18, 3)},
        {'S', 0xE4, false, cmd(0x1E, 4)},
        {'S', 0x80, false, cmd(0x2E, 0xF0)},
        {'S', 0x8F, false, cmd(0x2E, 16)},
        {'S', 0x91, false, cmd(0x2E, 0)},
        {'T', 0x96, false, cmd(0x0F, 0x96)},
        {'X', 0x00, false, cmd(0x2E, 0xF0)},
        {'X', 0xFF, false, cmd(0x2E, 16)},
        {'X', 0x80, false, cmd(0x2E, 0)},
        {'X', 0x40, false, cmd(0x2E, 0xF8)},
        // What our first commands lacked: tremor, track and master volume,
        // their slides and the pan slide (signed steps, level low 01 fine),
        // retrigger with volume, panbrello, fine vibrato, waveforms and
        // glissando, new-note actions, note delay, the filter.
        {'I', 0x31, false, cmd(0x2C, 3, 1)},
        {'I', 0x31, true, cmd(0x2C, 4, 2)},
        {'M', 0x11, false, cmd(0x26, 0x11)},
        {'M', 0x41, false, std::nullopt},
        {'N', 0x20, false, cmd(0x27, 2)},
        {'N', 0x03, false, cmd(0x27, 0xFD)},
        {'N', 0xF2, false, cmd(0x27, 0xFE, 1)},
        {'N', 0x2F, false, cmd(0x27, 2, 1)},
        {'N', 0x11, false, std::nullopt},
        {'W', 0x04, false, cmd(0x2A, 0xFC)},
        {'P', 0x02, false, cmd(0x2B, 8)},
        {'P', 0x30, false, cmd(0x2B, 0xF4)},
        {'P', 0xF1, false, cmd(0x2B, 4, 1)},
        {'P', 0x1F, false, cmd(0x2B, 0xFC, 1)},
        {'P', 0x11, false, std::nullopt},
        {'Q', 0x83, false, cmd(0x2D, 3, 8)},
        {'V', 0x11, false, cmd(0x28, 0x11)},
        {'V', 0xFF, false, cmd(0x28, 0x80)},
        {'Y', 0x48, false, cmd(0x2F, 0x48)},
        {'U', 0x44, false, cmd(0x30, 0x44)},
        {'S', 0x13, false, cmd(0x40, 3, 3)},
        {'S', 0x32, false, cmd(0x40, 0, 2)},
        {'S', 0x41, false, cmd(0x40, 1, 1)},
        {'S', 0x53, false, cmd(0x40, 2, 3)},
        {'S', 0x74, false, cmd(0x41, 4)},
        {'S', 0x7D, false, std::nullopt},
        {'S', 0xD3, false, cmd(0x1F, 0x30)},
        {'S', 0xA1, false, std::nullopt},
        {'Z', 0x40, false, cmd(0x44, 0x40)},
        {'Z', 0x84, false, cmd(0x45, 32)},
        {'Z', 0x90, false, std::nullopt},
    };
    for (const auto& [letter, parameter, oldEffects, expected] : effects)
        EXPECT_EQ(convertItEffect(static_cast<std::uint8_t>(letter - '@'), parameter, oldEffects),
                  expected)
            << letter << std::hex << int(parameter);
}

TEST(ItImport, MappedNotesKeepTheirPitch) {
    // C-5 (60) is our "C-4"; the lowest octave folds up, the highest notes
    // keep their own pitch.
    const std::pair<int, int> cases[] = {
        {-1, 0},  {0, 1},   {11, 12}, {12, 1},   {23, 12},  {24, 1},  {60, 37},
        {72, 49}, {95, 72}, {96, 73}, {100, 77}, {119, 96}, {120, 0},
    };
    for (const auto& [mapped, note] : cases)
        EXPECT_EQ(convertItNote(mapped), note) << mapped;
}

struct ItSampleSpec {
    std::uint8_t flags = 0x01;
    std::uint8_t volume = 64;
    std::uint8_t convert = 0x01;
    std::uint32_t length = 0, loopBegin = 0, loopEnd = 0, c5Rate = 8363;
    std::vector<std::uint8_t> data;
    bool imps = true;
    std::uint32_t sharedData = 0; // the offset of another sample's data
    std::uint8_t defaultPan = 32; // bit 7 set: notes of the sample take the pan
};

// An IT file assembled in memory; offsets are filled in as parts are added.
class ItFile {
public:
    ItFile(unsigned compatible, unsigned flags, std::vector<std::uint8_t> orders, int instruments,
           int samples, int patterns)
        : instruments_(instruments), samples_(samples) {
        b_.text("IMPM", 4).text("it song", 26).u8(4).u8(16);
        b_.le16(static_cast<unsigned>(orders.size())).le16(static_cast<unsigned>(instruments));
        b_.le16(static_cast<unsigned>(samples)).le16(static_cast<unsigned>(patterns));
        b_.le16(0x0214).le16(compatible).le16(flags).le16(0);
        b_.u8(128).u8(48).u8(6).u8(125).u8(100).u8(0).le16(0).le32(0).le32(0);
        for (int channel = 0; channel < 64; ++channel)
            b_.u8(32);
        for (int channel = 0; channel < 64; ++channel)
            b_.u8(64);
        b_.raw(orders);
        tables_ = b_.size();
        b_.fill(static_cast<std::size_t>(instruments + samples + patterns) * 4);
    }
    ItFile& channel(int index, std::uint8_t pan, std::uint8_t volume) {
        b_.data()[64 + static_cast<std::size_t>(index)] = pan;
        b_.data()[128 + static_cast<std::size_t>(index)] = volume;
        return *this;
    }
    ItFile& mixVolume(std::uint8_t volume) {
        b_.data()[49] = volume;
        return *this;
    }
    ItFile& separation(std::uint8_t value) {
        b_.data()[52] = value;
        return *this;
    }
    ItFile& message(std::string_view text) {
        b_.putLe16(46, 1).putLe16(54, static_cast<unsigned>(text.size()));
        b_.putLe32(56, static_cast<std::uint32_t>(b_.size()));
        b_.text(text, text.size());
        return *this;
    }
    // An instrument whose map sends every note to (note, sample), except
    // the notes listed in `special`.
    // `defaultPan` with bit 7 clear is a pan its notes take (as real files
    // have it, most turn it off).
    ItFile& instrument(int index, std::uint8_t sample,
                       std::initializer_list<std::tuple<int, int, int>> special,
                       std::uint8_t defaultPan = 0xA0) {
        offset(static_cast<std::size_t>(index));
        const std::size_t start = b_.size();
        b_.text("IMPI", 4).padTo(b_.size() + 60);
        b_.data()[start + 0x19] = defaultPan;
        std::array<std::pair<std::uint8_t, std::uint8_t>, 120> map;
        for (int note = 0; note < 120; ++note)
            map[note] = {static_cast<std::uint8_t>(note), sample};
        for (const auto& [note, mapped, mappedSample] : special)
            map[note] = {static_cast<std::uint8_t>(mapped),
                         static_cast<std::uint8_t>(mappedSample)};
        for (const auto& [note, s] : map)
            b_.u8(note).u8(s);
        // The three envelopes follow the map, all off.
        b_.padTo(start + kItInstrumentBytes);
        return *this;
    }
    ItFile& sample(int index, const ItSampleSpec& s) {
        offset(static_cast<std::size_t>(instruments_ + index));
        b_.text(s.imps ? "IMPS" : "IMPX", 4).text("file", 12).u8(0).u8(64).u8(s.flags);
        b_.u8(s.volume).text("sample " + std::to_string(index + 1), 26).u8(s.convert);
        b_.u8(s.defaultPan);
        b_.le32(s.length).le32(s.loopBegin).le32(s.loopEnd).le32(s.c5Rate).le32(0).le32(0);
        lastData_ = static_cast<std::uint32_t>(b_.size() + 8);
        b_.le32(s.sharedData != 0 ? s.sharedData : s.data.empty() ? 0 : lastData_).le32(0);
        b_.raw(s.data);
        return *this;
    }
    [[nodiscard]] std::uint32_t lastData() const { return lastData_; }
    ItFile& pattern(int index, int rows, const std::vector<std::uint8_t>& packed) {
        offset(static_cast<std::size_t>(instruments_ + samples_ + index));
        b_.le16(static_cast<unsigned>(packed.size())).le16(static_cast<unsigned>(rows)).le32(0);
        b_.raw(packed);
        return *this;
    }
    std::vector<std::uint8_t>& bytes() { return b_.data(); }

private:
    void offset(std::size_t index) {
        b_.putLe32(tables_ + index * 4, static_cast<std::uint32_t>(b_.size()));
    }

    Bytes b_;
    std::size_t tables_ = 0;
    std::uint32_t lastData_ = 0;
    int instruments_, samples_;
};

TEST(ItImport, OldFormatSongChannelsPatternsAndMessage) {
    SinkScope messages;
    ItFile it(0x100, 0x01, {0, 254, 1, 255, 5}, 0, 0, 2);
    it.channel(0, 0, 48).channel(1, 0xA0, 20).channel(2, 64, 64).channel(3, 100, 64);
    it.message("line one\rline two");
    it.pattern(0, 32,
               {
                   0x81,
                   0x03,
                   60,
                   3, // channel 0: note 60, instrument 3
                   0x86,
                   0x04,
                   192,  // channel 5: volume column 192
                   0x00, // row 0 ends
                   0x81,
                   0x02,
                   4,
                   0x00, // channel 0: instrument alone
                   0x01,
                   4, // the same mask again
                   0x00,
               });
    const auto module = importBytes(it.bytes(), "test.it");
    const Song& song = module->currentSong();
    EXPECT_EQ(messages.sink.statusTexts.front(), "Loading IT module...");
    EXPECT_EQ(song.name(), "it song");
    EXPECT_TRUE(song.flag(songflag::Stereo));
    EXPECT_EQ(song.masterVolume(), 64);
    // Mix volume 48 of 128: a voice at full volume plays at 48/128 of a
    // quarter of full scale, whatever the channel count (6 in stereo: our
    // mixer divides by 3).
    EXPECT_EQ(song.volumeAdjust(), 56);
    EXPECT_TRUE(song.flag(songflag::SoftClipping));
    EXPECT_EQ(song.ticksPerLine(), 6);
    EXPECT_EQ(song.tempo(), 125);
    EXPECT_EQ(song.effectGroups().get(0)->stereoSeparation, -2);
    EXPECT_EQ(module->annotationLong(), "line one\r\nline two");
    // Pattern 5 is missing: it plays as an empty pattern.
    EXPECT_EQ(
        song.playingSequence(0)->entries(),
        (std::vector{SequenceEntry::block(0), SequenceEntry::block(1), SequenceEntry::block(5)}));

    EXPECT_EQ(song.trackPan(0), -16);
    EXPECT_EQ(song.trackVolume(0), 48);
    EXPECT_EQ(song.trackPan(1), 0); // 0xA0: switched off, pan 32
    EXPECT_EQ(song.trackVolume(1), 0);
    EXPECT_EQ(song.trackPan(2), 16);
    EXPECT_EQ(song.trackPan(3), 0); // 100 is no pan we keep

    ASSERT_EQ(song.blockCount(), 6u);
    EXPECT_EQ(song.block(5)->lines(), 64);
    const Block& block = *song.block(0);
    EXPECT_EQ(block.lines(), 32);
    EXPECT_EQ(block.tracks(), 6); // the highest channel used is 5
    EXPECT_EQ(block.pages(), 2);
    EXPECT_EQ(block.note(0, 0), (NoteCell{37, 3}));
    EXPECT_EQ(block.command(0, 5, 1), *cmd(0x2E, 16)); // 192: hard right
    EXPECT_EQ(block.note(1, 0), (NoteCell{0, 4}));
    EXPECT_EQ(block.note(2, 0), (NoteCell{0, 4}));
    EXPECT_EQ(song.block(1)->lines(), 64); // offset 0: an empty block
    EXPECT_EQ(song.block(1)->tracks(), 1);
    EXPECT_EQ(song.channels(), 6u);
}

TEST(ItImport, TheMixVolumeScalesEveryVoice) {
    SinkScope messages;
    // One mono channel: our mixer gives a voice the volume adjust as its
    // share. At IT's full 128 a voice plays at a quarter of full scale.
    for (const auto& [mixVolume, percent] : {std::pair{48, 9}, {128, 25}, {255, 25}, {0, 1}}) {
        ItFile it(0x214, 0, {0}, 0, 0, 1);
        it.mixVolume(static_cast<std::uint8_t>(mixVolume)).pattern(0, 1, {});
        EXPECT_EQ(importBytes(it.bytes(), "test.it")->currentSong().volumeAdjust(), percent)
            << mixVolume;
    }
}

TEST(ItImport, NotesPlayAtTheirSamplesSpeed) {
    SinkScope messages;
    ItFile it(0x214, 0, {0}, 0, 1, 1);
    std::vector<std::uint8_t> sine;
    for (int period = 0; period < 8; ++period)
        for (const std::int8_t value : sinePeriod(32))
            sine.push_back(static_cast<std::uint8_t>(value));
    it.sample(0, {0x11, 64, 0x01, 256, 0, 256, 8363, sine});
    // C-5 with sample 1 on line 0, then C-6 on line 8 and C-3 on line 16.
    std::vector<std::uint8_t> rows = {0x81, 0x03, 60, 1, 0x00};
    for (const int note : {72, 36}) {
        rows.insert(rows.end(), 7, 0x00);
        rows.insert(rows.end(), {0x81, 0x01, static_cast<std::uint8_t>(note), 0x00});
    }
    it.pattern(0, 24, rows);
    auto module = importBytes(it.bytes(), "test.it");
    const Rendered rendered = renderSong(*module, 3.0);
    // A sample's C5 speed is the rate at which C-5 plays it.
    const double c5 = 8363.0 / 32;
    EXPECT_NEAR(pitchOfLines(rendered, *module, 0, 8), c5, c5 * 0.003);
    EXPECT_NEAR(pitchOfLines(rendered, *module, 8, 8), 2 * c5, 2 * c5 * 0.003);
    EXPECT_NEAR(pitchOfLines(rendered, *module, 16, 8), c5 / 4, c5 / 4 * 0.003);
}

std::vector<std::uint8_t> sineSample(int periodFrames = 32) {
    std::vector<std::uint8_t> sine;
    for (int period = 0; period < 256 / periodFrames; ++period)
        for (const std::int8_t value : sinePeriod(periodFrames))
            sine.push_back(static_cast<std::uint8_t>(value));
    return sine;
}

TEST(ItImport, NotesUpToTheTopPlayAtTheirPitch) {
    SinkScope messages;
    ItFile it(0x214, 0, {0}, 0, 1, 1);
    it.sample(0, {0x11, 64, 0x01, 256, 0, 256, 8363, sineSample(128)});
    const int notes[] = {96, 108, 119};
    std::vector<std::uint8_t> rows;
    for (const int note : notes) {
        rows.insert(rows.end(), {0x81, 0x03, static_cast<std::uint8_t>(note), 1, 0x00});
        rows.insert(rows.end(), 7, 0x00);
    }
    it.pattern(0, 24, rows);
    auto module = importBytes(it.bytes(), "test.it");
    const Rendered rendered = renderSong(*module, 3.0);
    for (int i = 0; i < 3; ++i) {
        // A sample's C5 speed is the rate at which C-5 (60) plays it.
        const double expected = 8363.0 / 128 * std::exp2((notes[i] - 60) / 12.0);
        EXPECT_NEAR(pitchOfLines(rendered, *module, 8 * i, 8), expected, expected * 0.003)
            << notes[i];
    }
}

// Packed rows: each cell given is a row of its own, followed by 7 empty rows.
std::vector<std::uint8_t> rowsEvery8(std::initializer_list<std::vector<std::uint8_t>> cells) {
    std::vector<std::uint8_t> rows;
    for (const auto& cell : cells) {
        rows.insert(rows.end(), cell.begin(), cell.end());
        rows.insert(rows.end(), 8, 0x00);
    }
    return rows;
}

TEST(ItImport, PansKeepTheFullWidth) {
    SinkScope messages;
    // Full separation; channel 0 starts hard left. Sample 1 has a default
    // pan of 16 (a quarter of the way from the left), sample 2 none.
    ItFile it(0x214, 0x01, {0}, 0, 2, 1);
    it.separation(128).channel(0, 0, 64);
    ItSampleSpec sine{0x11, 64, 0x01, 256, 0, 256, 8363, sineSample()};
    ItSampleSpec panned = sine;
    panned.defaultPan = 0x80 | 16;
    it.sample(0, panned).sample(1, sine);
    constexpr std::uint8_t X = 'X' - '@';
    it.pattern(0, 32,
               rowsEvery8({
                   {0x81, 0x03, 60, 2},           // the channel's pan
                   {0x81, 0x03, 60, 1},           // the sample's pan
                   {0x81, 0x0B, 60, 2, X, 0xFF},  // X FF
                   {0x81, 0x07, 60, 2, 128 + 48}, // volume column pan 48
               }));
    auto module = importBytes(it.bytes(), "test.it");
    EXPECT_EQ(module->currentSong().effectGroups().get(0)->stereoSeparation, 0);
    EXPECT_EQ(module->currentSong().block(0)->command(8, 0, 0), makeCommand(0x2E, 0xF8));
    const Rendered rendered = renderSong(*module, 4.0);
    ASSERT_EQ(rendered.channels, 2);
    EXPECT_GT(levelOfLines(rendered, *module, 0, 8, 0), 1000);
    EXPECT_EQ(levelOfLines(rendered, *module, 0, 8, 1), 0);
    // A pan p of 0..64 sends (64 − p) : p to the left and right.
    EXPECT_NEAR(balanceOfLines(rendered, *module, 8, 8), 20 * std::log10(48.0 / 16), 1.0);
    EXPECT_EQ(levelOfLines(rendered, *module, 16, 8, 0), 0);
    EXPECT_GT(levelOfLines(rendered, *module, 16, 8, 1), 1000);
    EXPECT_NEAR(balanceOfLines(rendered, *module, 24, 8), 20 * std::log10(16.0 / 48), 1.0);
}

TEST(ItImport, InstrumentsDefaultPansUnlessTheirSampleHasOne) {
    SinkScope messages;
    // Instrument 1 pans its notes to 0 (hard left) and plays sample 1,
    // which has no pan of its own; instrument 2 pans to 0 too but plays
    // sample 2, whose own pan of 64 (hard right) wins.
    ItFile it(0x214, 0x05, {0}, 2, 2, 1);
    it.separation(128);
    ItSampleSpec sine{0x11, 64, 0x01, 256, 0, 256, 8363, sineSample()};
    ItSampleSpec right = sine;
    right.defaultPan = 0x80 | 64;
    it.instrument(0, 1, {}, 0).instrument(1, 2, {}, 0).sample(0, sine).sample(1, right);
    it.pattern(0, 16, rowsEvery8({{0x81, 0x03, 60, 1}, {0x81, 0x03, 60, 2}}));
    auto module = importBytes(it.bytes(), "test.it");
    const Rendered rendered = renderSong(*module, 2.0);
    EXPECT_EQ(levelOfLines(rendered, *module, 0, 8, 1), 0);
    EXPECT_GT(levelOfLines(rendered, *module, 0, 8, 0), 1000);
    EXPECT_EQ(levelOfLines(rendered, *module, 8, 8, 0), 0);
    EXPECT_GT(levelOfLines(rendered, *module, 8, 8, 1), 1000);
}

TEST(ItImport, SlidesMoveByTheFormatsAmounts) {
    SinkScope messages;
    constexpr std::uint8_t E = 'E' - '@', F = 'F' - '@';
    struct Case {
        bool linear;
        std::uint8_t effect, parameter;
        double semitones; // linear: the format's amount; Amiga: period units
    };
    // C-5 on row 0, the effect on rows 1..4 at 6 ticks a row. Linear slides
    // move by 1/16 semitone per unit on each tick but the first, fine ones
    // (Fx) by 1/16 and extra fine ones (Ex) by 1/64 once a row.
    const Case cases[] = {
        {true, F, 0x08, 4 * 5 * 0.5},     {true, E, 0x04, -4 * 5 * 0.25}, {true, F, 0xF1, 0.25},
        {true, F, 0xE1, 4.0 / 64},        {true, E, 0xF4, -1.0},          {true, E, 0xE8, -0.5},
        {false, F, 0x02, -4 * 5 * 2 * 4}, {false, F, 0xF1, -4 * 4},       {false, F, 0xE1, -4},
        {false, E, 0xF2, 4 * 2 * 4},      {false, E, 0xE3, 4 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.linear ? "linear " : "Amiga ") << char(c.effect + '@')
                                        << std::hex << int(c.parameter));
        ItFile it(0x214, c.linear ? 0x09 : 0x01, {0}, 0, 1, 1);
        it.sample(0, {0x11, 64, 0x01, 256, 0, 256, 8363, sineSample()});
        std::vector<std::uint8_t> rows = {0x81, 0x03, 60, 1, 0x00};
        for (int row = 1; row <= 4; ++row)
            rows.insert(rows.end(), {0x81, 0x08, c.effect, c.parameter, 0x00});
        it.pattern(0, 6, rows);
        auto module = importBytes(it.bytes(), "test.it");
        const Rendered rendered = renderSong(*module, 1.0);
        ASSERT_GE(rendered.lineEndRates.size(), 5u);
        const double base = static_cast<double>(rendered.lineEndRates[0]);
        const double expected = c.linear ? c.semitones : periodSlide(base, c.semitones);
        EXPECT_NEAR(semitones(base, static_cast<double>(rendered.lineEndRates[4])), expected, 0.1);
    }
}

TEST(ItImport, JumpsLandOnTheOrderTheyNameDespiteMarkers) {
    SinkScope messages;
    // The markers are left out of the sequence: order 4 (pattern 2) is its
    // position 2. Pattern 3 jumps there, pattern 1 to the end marker.
    ItFile it(0x214, 0, {0, 254, 1, 254, 2, 3, 255}, 0, 0, 4);
    constexpr std::uint8_t B = 'B' - '@';
    it.pattern(0, 2, {0x00, 0x00}).pattern(2, 2, {0x00, 0x00});
    it.pattern(1, 2, {0x00, 0x81, 0x08, B, 6, 0x00});
    it.pattern(3, 2, {0x00, 0x81, 0x08, B, 4, 0x00});
    auto module = importBytes(it.bytes(), "test.it");
    Song& song = module->currentSong();
    EXPECT_EQ(song.playingSequence(0)->count(), 4u);
    EXPECT_EQ(song.block(3)->command(1, 0, 0), *cmd(0x0B, 2));
    EXPECT_EQ(song.block(1)->command(1, 0, 0), *cmd(0x0B, 4)); // past the end: from the start
    EXPECT_EQ(blocksPlayed(*module, 2.0, 6), (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1}));
    song.block(1)->command(1, 0, 0) = CommandCell{};
    EXPECT_EQ(blocksPlayed(*module, 2.0, 8), (std::vector<std::int32_t>{0, 1, 2, 3, 2, 3, 2, 3}));
}

TEST(ItImport, ChannelsWithOnlyCommandsKeepTheirTracks) {
    SinkScope messages;
    ItFile it(0x214, 0, {0}, 0, 0, 1);
    it.pattern(0, 4, {0x81, 0x01, 60, 0x88, 0x08, 'T' - '@', 0x90, 0x00});
    const auto module = importBytes(it.bytes(), "test.it");
    EXPECT_EQ(module->currentSong().block(0)->tracks(), 8);
    EXPECT_EQ(module->currentSong().block(0)->command(0, 7, 0), *cmd(0x0F, 0x90));
}

// Two instruments that play samples 2 and 5; samples 1, 3 and 4 are in the
// file but no instrument names them.
ItFile mappedFile(unsigned flags) {
    ItFile it(0x214, flags, {0}, 2, 5, 1);
    it.instrument(0, 2, {{60, 72, 5}, {100, 100, 2}}).instrument(1, 2, {});
    for (int sample = 0; sample < 5; ++sample)
        it.sample(sample, {0x01, 64, 0x01, 4, 0, 0, 8363, {1, 2, 3, 4}});
    it.pattern(0, 8,
               {
                   0x81, 0x03, 60,  1,    0x00, // instrument 1, note 60 → 72 on sample 5
                   0x81, 0x03, 61,  1,    0x00, // note 61 → sample 2
                   0x81, 0x03, 100, 1,    0x00, // note 100: above the pitch table
                   0x81, 0x02, 1,   0x00,       // instrument alone: the remembered note
                   0x81, 0x01, 255, 0x00,       // note-off
               });
    return it;
}

TEST(ItImport, NewInstrumentsRewriteNotesThroughTheirMaps) {
    SinkScope messages;
    ItFile it = mappedFile(0x04);
    const auto module = importBytes(it.bytes(), "test.it");
    const Block& block = *module->currentSong().block(0);
    EXPECT_EQ(block.note(0, 0), (NoteCell{49, 5}));
    EXPECT_EQ(block.note(1, 0), (NoteCell{38, 2}));
    EXPECT_EQ(block.note(2, 0), (NoteCell{77, 2}));
    EXPECT_EQ(block.note(3, 0), (NoteCell{0, 2}));
    EXPECT_EQ(block.note(4, 0), (NoteCell{note::Off, 0}));
    for (int slot : {0, 2, 3})
        EXPECT_EQ(module->sampleData(slot), nullptr) << slot;
    for (int slot : {1, 4})
        EXPECT_NE(module->sampleData(slot), nullptr) << slot;
}

TEST(ItImport, InstrumentsNotPlayedThroughNameSamplesDirectly) {
    SinkScope messages;
    ItFile it = mappedFile(0x00); // instruments stored, but flags bit 2 clear
    const auto module = importBytes(it.bytes(), "test.it");
    const Block& block = *module->currentSong().block(0);
    EXPECT_EQ(block.note(0, 0), (NoteCell{37, 1}));
    EXPECT_EQ(block.note(2, 0), (NoteCell{77, 1}));
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_NE(module->sampleData(slot), nullptr) << slot;
}

TEST(ItImport, PlainAndCompressedSamples) {
    SinkScope messages;
    ItFile it(0x214, 0, {0}, 0, 7, 1);
    it.pattern(0, 1, {});
    // Signed, then unsigned, then delta-coded 8-bit data.
    it.sample(0, {0x11, 32, 0x01, 8, 2, 6, 8363, {0, 0x7F, 0x80, 0xFF, 1, 2, 3, 4}});
    it.sample(1, {0x01, 64, 0x00, 4, 0, 0, 16726, {0x80, 0xFF, 0x00, 0x7F}});
    it.sample(2, {0x01, 0, 0x09, 4, 0, 0, 8363, {0x10, 0x10, 0xF0, 0x80}});
    // 16-bit: big-endian and signed, then little-endian delta-coded unsigned.
    it.sample(3, {0x53, 64, 0x03, 5, 1, 5, 8363, {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF, 0, 0, 0, 0}});
    it.sample(4, {0x03, 64, 0x04, 2, 0, 0, 8363, {0x00, 0x01, 0x00, 0x01}});
    const std::vector<std::uint8_t> stream8 = packed8(), stream16 = packed16();
    std::vector<std::uint8_t> compressed8{static_cast<std::uint8_t>(stream8.size()), 0};
    compressed8.insert(compressed8.end(), stream8.begin(), stream8.end());
    it.sample(5, {0x09, 64, 0x01, static_cast<std::uint32_t>(kUnpacked8.size()), 0, 0, 8363,
                  compressed8});
    std::vector<std::uint8_t> compressed16{static_cast<std::uint8_t>(stream16.size()), 0};
    compressed16.insert(compressed16.end(), stream16.begin(), stream16.end());
    it.sample(6, {0x0B, 64, 0x01, static_cast<std::uint32_t>(kUnpacked16.size()), 0, 0, 8363,
                  compressed16});
    const auto module = importBytes(it.bytes(), "test.it");

    const auto values = [&](int slot) {
        std::vector<int> out;
        const SampleData* data = module->sampleData(slot);
        if (data != nullptr)
            for (std::uint32_t frame = 0; frame < data->length(); ++frame)
                out.push_back(data->value(frame, 0));
        return out;
    };
    EXPECT_EQ(values(0),
              (std::vector<int>{0, 0x7F00, -0x8000, -0x100, 0x100, 0x200, 0x300, 0x400}));
    EXPECT_EQ(values(1), (std::vector<int>{0, 0x7F00, -0x8000, -0x100}));
    EXPECT_EQ(values(2), (std::vector<int>{0x1000, 0x2000, 0x1000, -0x7000}));
    EXPECT_EQ(values(3), (std::vector<int>{0x1234, -0x8000, -1, 0, 0}));
    EXPECT_EQ(values(4), (std::vector<int>{-0x7F00, -0x7E00}));
    std::vector<int> eight, sixteen;
    for (const std::int8_t v : kUnpacked8)
        eight.push_back(v * 256);
    sixteen.assign(kUnpacked16.begin(), kUnpacked16.end());
    EXPECT_EQ(values(5), eight);
    EXPECT_EQ(values(6), sixteen);

    const Instrument& first = module->instrument(0);
    EXPECT_EQ(first.name(), "sample 1");
    EXPECT_EQ(first.volume(), 63u);
    EXPECT_TRUE(first.flag(instflag::Loop));
    EXPECT_EQ(first.loopStart(), 2u);
    EXPECT_EQ(first.loopLength(), 4u);
    EXPECT_EQ(module->instrument(1).transpose(), 12);
    EXPECT_EQ(module->instrument(2).volume(), 0u);
    EXPECT_TRUE(module->sampleData(3)->sixteenBit());
    EXPECT_TRUE(module->instrument(3).flag(instflag::PingPong));
    EXPECT_TRUE(module->instrument(3).flag(instflag::Loop));
}

TEST(ItImport, DamagedSamples) {
    SinkScope messages;
    ItFile skipped(0x214, 0, {0}, 0, 2, 1);
    skipped.pattern(0, 1, {});
    ItSampleSpec notImps{0x01, 64, 0x01, 4, 0, 0, 8363, {1, 2, 3, 4}};
    notImps.imps = false;
    skipped.sample(0, notImps).sample(1, {0x01, 64, 0x01, 4, 0, 0, 8363, {1, 2, 3, 4}});
    const auto module = importBytes(skipped.bytes(), "test.it");
    EXPECT_EQ(module->sampleData(0), nullptr);
    EXPECT_NE(module->sampleData(1), nullptr);

    ItFile cut(0x214, 0, {0}, 0, 1, 1);
    cut.pattern(0, 1, {});
    cut.sample(0, {0x01, 64, 0x01, 1000, 0, 0, 8363, {1, 2, 3, 4}});
    EXPECT_THROW(importBytes(cut.bytes(), "test.it"), SX_EOF);

    ItFile claims(0x214, 0, {0}, 0, 1, 1); // a block of 200 bytes, 8 of them there
    claims.pattern(0, 1, {});
    claims.sample(0, {0x09, 64, 0x01, 100, 0, 0, 8363, {200, 0, 1, 2, 3, 4, 5, 6, 7, 8}});
    EXPECT_THROW(importBytes(claims.bytes(), "test.it"), SX_EOF);
}

TEST(ItImport, SamplesSharingTheirDataCannotMultiplyTheFile) {
    SinkScope messages;
    ItFile it(0x214, 0, {0}, 0, 40, 1);
    it.pattern(0, 1, {});
    it.sample(0, {0x01, 64, 0x01, 8000, 0, 0, 8363, std::vector<std::uint8_t>(8000, 1)});
    ItSampleSpec again{0x01, 64, 0x01, 8000, 0, 0, 8363, {}};
    again.sharedData = it.lastData();
    for (int sample = 1; sample < 40; ++sample)
        it.sample(sample, again);
    try {
        importBytes(it.bytes(), "test.it");
        FAIL() << "imported 40 samples out of one";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Error loading tracker module!\nFile seems to be corrupted.");
    }
}

TEST(ItImport, PatternsKeepAtMost200Rows) {
    SinkScope messages;
    // A pattern that claims 9999 rows and holds a note on each of 300.
    ItFile it(0x214, 0, {0}, 0, 0, 1);
    std::vector<std::uint8_t> packed;
    for (int row = 0; row < 300; ++row)
        packed.insert(packed.end(), {0x81, 0x01, static_cast<std::uint8_t>(24 + row % 48), 0x00});
    it.pattern(0, 9999, packed);
    const auto module = importBytes(it.bytes(), "test.it");
    const Block& block = *module->currentSong().block(0);
    EXPECT_EQ(block.lines(), 200);
    EXPECT_EQ(block.note(199, 0).note, convertItNote(24 + 199 % 48));
}

} // namespace
} // namespace sx::test
