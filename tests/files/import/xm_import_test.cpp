// XM import: packed cells, the volume column and effects with their memory,
// instruments with several samples, delta-coded samples, the song's
// structure, pitch and panning as heard.

#include "app/errors.h"
#include "app/warning_list.h"
#include "files/import/tracker_effects.h"
#include "files/import/xm_patterns.h"
#include "import_render.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sx::test {
namespace {

std::optional<CommandCell> cmd(int c, int high, int low = 0) {
    return makeCommand(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(high),
                       static_cast<std::uint8_t>(low));
}

struct XmSampleSpec {
    std::uint32_t length = 0, loopStart = 0, loopLength = 0;
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t type = 0;
    std::int8_t relativeNote = 0;
    std::vector<std::uint8_t> data; // delta coded, length bytes
    std::string name = "sample";
    std::uint8_t panning = 128;
};

class XmFile {
public:
    XmFile(int channels, std::vector<std::uint8_t> orders, int patterns, int instruments,
           unsigned restart = 0) {
        b_.text("Extended Module: ", 17).text("xm song   ", 20).u8(0x1A).text("tracker", 20);
        b_.le16(0x0104).le32(276).le16(static_cast<unsigned>(orders.size())).le16(restart);
        b_.le16(static_cast<unsigned>(channels)).le16(static_cast<unsigned>(patterns));
        b_.le16(static_cast<unsigned>(instruments)).le16(1).le16(3).le16(150);
        orders.resize(256);
        b_.raw(orders);
    }
    XmFile& pattern(int rows, const std::vector<std::uint8_t>& packed) {
        b_.le32(9).u8(0).le16(static_cast<unsigned>(rows));
        b_.le16(static_cast<unsigned>(packed.size())).raw(packed);
        return *this;
    }
    // `keys` lists (first key, sample) from which keys play a sample; by
    // default every key plays the first.
    XmFile& instrument(const char* name, const std::vector<XmSampleSpec>& samples,
                       const std::vector<std::pair<int, int>>& keys = {}) {
        const std::size_t start = b_.size();
        b_.le32(263).text(name, 22).u8(0).le16(static_cast<unsigned>(samples.size()));
        if (!samples.empty()) {
            b_.le32(40);
            for (int key = 0; key < 96; ++key) {
                int sample = 0;
                for (const auto& [first, number] : keys)
                    if (key >= first) sample = number;
                b_.u8(static_cast<unsigned>(sample));
            }
        }
        b_.padTo(start + 263);
        for (const XmSampleSpec& s : samples) {
            b_.le32(s.length).le32(s.loopStart).le32(s.loopLength).u8(s.volume);
            b_.u8(static_cast<std::uint8_t>(s.finetune)).u8(s.type).u8(s.panning);
            b_.u8(static_cast<std::uint8_t>(s.relativeNote)).u8(0).text(s.name, 22);
        }
        for (const XmSampleSpec& s : samples)
            b_.raw(s.data);
        return *this;
    }
    std::vector<std::uint8_t>& bytes() { return b_.data(); }

private:
    Bytes b_;
};

TEST(XmImport, NotesVolumeColumnAndEffects) {
    const std::pair<std::uint8_t, std::uint8_t> notes[] = {
        {1, 1},   {12, 12}, {13, 1},   {49, 37}, {83, 71},
        {84, 72}, {96, 84}, {97, 128}, {98, 0},  {0, 0}, // up to B-7, each at its pitch
    };
    for (const auto& [xm, note] : notes)
        EXPECT_EQ(convertXmNote(xm), note) << int(xm);

    const std::pair<std::uint8_t, std::optional<CommandCell>> volumes[] = {
        {0x00, std::nullopt},    {0x0F, std::nullopt},  {0x10, cmd(0x0C, 0)},
        {0x11, cmd(0x0C, 1)},    {0x30, cmd(0x0C, 63)}, {0x50, cmd(0x0C, 127)},
        {0x51, std::nullopt},    {0x5F, std::nullopt},  {0x63, cmd(0x0D, 3)},
        {0x75, cmd(0x0D, 0x50)}, {0x85, cmd(0x1A, 5)},  {0x9F, cmd(0x1B, 15)},
        {0xA3, cmd(0x14, 0x30)}, {0xB3, cmd(0x14, 3)},  {0xC0, cmd(0x2E, 0xF0)},
        {0xC8, cmd(0x2E, 0)},    {0xCF, cmd(0x2E, 14)}, {0xD3, cmd(0x2B, 0xFD)}, // pan slides
        {0xE1, cmd(0x2B, 1)},    {0xF2, cmd(0x03, 2)},
    };
    for (const auto& [volume, expected] : volumes)
        EXPECT_EQ(convertXmVolume(volume), expected) << std::hex << int(volume);

    const std::pair<std::pair<int, int>, std::optional<CommandCell>> effects[] = {
        {{0x0, 0x37}, cmd(0x00, 0, 0x37)},  {{0x1, 0x12}, cmd(0x01, 0x12)},
        {{0x3, 0x08}, cmd(0x03, 0x08)},     {{0x7, 0x44}, cmd(0x07, 0x44)},
        {{0x4, 0x34}, cmd(0x14, 0x34)},     {{0x8, 0x00}, cmd(0x2E, 0xF0)}, // hard left
        {{0x8, 0x40}, cmd(0x2E, 0xF8)},     {{0x8, 0x80}, cmd(0x2E, 0)},    // the middle
        {{0x8, 0xC0}, cmd(0x2E, 8)},        {{0x8, 0xFF}, cmd(0x2E, 16)},   // hard right
        {{0x9, 0x10}, cmd(0x19, 0, 0x10)},  {{0xA, 0x0F}, cmd(0x0D, 0x0F)},
        {{0xB, 0x00}, cmd(0x0B, 0)},        {{0xB, 0x12}, cmd(0x0B, 0x12)},
        {{0xC, 0x00}, cmd(0x0C, 0)},        {{0xC, 0x20}, cmd(0x0C, 63)},
        {{0xC, 0x40}, cmd(0x0C, 127)},      {{0xC, 0x50}, cmd(0x0C, 127)},
        {{0xD, 0x00}, cmd(0x1D, 0)},        {{0xD, 0x16}, cmd(0x1D, 16)},
        {{0xE, 0x13}, cmd(0x11, 3)},        {{0xE, 0x5F}, cmd(0x15, 0xFF)},
        {{0xE, 0x90}, std::nullopt},        {{0xE, 0x92}, cmd(0x1F, 2)},
        {{0xE, 0xD0}, std::nullopt},        {{0xE, 0xD3}, cmd(0x1F, 0x30)},
        {{0xE, 0x32}, cmd(0x40, 3, 1)},     {{0xF, 0x20}, cmd(0x09, 0x20)},  // E3: glissando
        {{0xE, 0x46}, cmd(0x40, 0, 6)},     {{0xE, 0x71}, cmd(0x40, 1, 1)},  // waveforms
        {{0xF, 0x21}, cmd(0x0F, 0x21)},     {{0x10, 0x20}, cmd(0x28, 0x40)}, // G: half steps
        {{0x10, 0x50}, cmd(0x28, 0x80)},    {{0x11, 0x20}, cmd(0x2A, 4)},    // H up
        {{0x11, 0x03}, cmd(0x2A, 0xFA)},    {{0x14, 0x03}, cmd(0x42, 3)},    // H down; K
        {{0x15, 0x10}, cmd(0x43, 0, 0x10)}, {{0x19, 0x30}, cmd(0x2B, 3)},    // L; P right
        {{0x19, 0x05}, cmd(0x2B, 0xFB)},    {{0x1B, 0x82}, cmd(0x2D, 2, 8)}, // P left; R
        {{0x1D, 0x21}, cmd(0x2C, 3, 2)},    {{0x1C, 0x00}, std::nullopt},    // T; S: none
        {{0x21, 0x13}, cmd(0x11, 0, 0xC0)},                                  // X1y: extra fine
        {{0x21, 0x25}, cmd(0x12, 1, 0x40)}, {{0x21, 0x35}, std::nullopt},
    };
    for (const auto& [effect, expected] : effects)
        EXPECT_EQ(convertXmEffect(static_cast<std::uint8_t>(effect.first),
                                  static_cast<std::uint8_t>(effect.second)),
                  expected)
            << std::hex << effect.first << " " << effect.second;
}

TEST(XmImport, PatternsAndEffectMemory) {
    SinkScope messages;
    XmFile xm(4, {1, 0, 1}, 2, 0);
    xm.pattern(3, {
                      0x83, 0x31, 0x05,             // note and instrument only
                      0x00, 0x00, 0x00, 0x04, 0x34, // every field: effect 4, 0x34
                      0x98, 0x01, 0x20,             // effect 1 with 0x20
                      0x98, 0x0B, 0x01,             // B01: to position 1
                      0x80, 0x80, 0x98, 0x01, 0x00, // row 1: effect 1 continues with 0x20
                      0x88, 0x0C,                   // C without a parameter
                      0x85, 0x61, 0x40,             // note 97 is note-off; volume 0x40
                  });
    xm.pattern(128, {0x80, 0x80, 0x98, 0x01, 0x00}); // memory is per pattern
    const auto module = importBytes(xm.bytes(), "test.xm");
    const Song& song = module->currentSong();
    EXPECT_EQ(messages.sink.statusTexts.front(), "Loading XM module...");
    EXPECT_EQ(song.name(), "xm song");
    EXPECT_EQ(song.channels(), 4u);
    EXPECT_EQ(song.ticksPerLine(), 3);
    EXPECT_EQ(song.tempo(), 150);
    EXPECT_TRUE(song.flag(songflag::Stereo));
    EXPECT_EQ(song.playingSequence(0)->count(), 3u);

    ASSERT_EQ(song.blockCount(), 2u);
    const Block& first = *song.block(0);
    EXPECT_EQ(first.lines(), 3);
    EXPECT_EQ(first.tracks(), 4);
    EXPECT_EQ(first.pages(), 2);
    EXPECT_EQ(first.note(0, 0), (NoteCell{37, 5}));
    EXPECT_EQ(first.command(0, 0, 0), CommandCell{});
    EXPECT_EQ(first.command(0, 0, 1), CommandCell{});
    EXPECT_EQ(first.command(0, 1, 1), *cmd(0x14, 0x34));
    EXPECT_EQ(first.command(0, 2, 1), *cmd(0x01, 0x20));
    EXPECT_EQ(first.command(0, 3, 1), *cmd(0x0B, 1));
    EXPECT_EQ(first.command(1, 2, 1), *cmd(0x01, 0x20));
    EXPECT_EQ(first.command(1, 3, 1), *cmd(0x0C, 0));
    EXPECT_EQ(first.note(2, 0), (NoteCell{note::Off, 0}));
    EXPECT_EQ(first.command(2, 0, 0), *cmd(0x0C, 95));
    EXPECT_EQ(song.block(1)->lines(), 128);
    EXPECT_EQ(song.block(1)->command(0, 2, 1), *cmd(0x01, 0));
}

TEST(XmImport, SamplesThatNoKeyPlaysAreSkipped) {
    SinkScope messages;
    XmFile xm(2, {0}, 1, 2);
    xm.pattern(1, {});
    XmSampleSpec first{8, 1, 4, 0, -100, 0x01, -12, {0x10, 0x10, 0xF0, 0x80, 1, 1, 1, 1}};
    XmSampleSpec second{3, 0, 0, 64, 0, 0, 0, {1, 2, 3}};
    XmSampleSpec third{5, 0, 0, 64, 0, 0, 0, {4, 5, 6, 7, 8}};
    // 16-bit: lengths in bytes; deltas 0x0100, 0xFF00 (−256), 0x8000.
    XmSampleSpec wide{12, 2,    8,  32,
                      16, 0x12, 12, {0x00, 0x01, 0x00, 0xFF, 0x00, 0x80, 1, 0, 1, 0, 1, 0}};
    xm.instrument("three samples", {first, second, third}).instrument("wide", {wide});
    const auto module = importBytes(xm.bytes(), "test.xm");

    const Instrument& one = module->instrument(0);
    EXPECT_EQ(one.name(), "three samples");
    EXPECT_EQ(one.volume(), 0u);
    EXPECT_EQ(one.finetune(), -6); // −100 / 16, toward zero
    EXPECT_EQ(one.transpose(), -12);
    EXPECT_TRUE(one.flag(instflag::Loop));
    EXPECT_FALSE(one.flag(instflag::PingPong));
    EXPECT_EQ(one.loopStart(), 1u);
    EXPECT_EQ(one.loopLength(), 4u);
    const SampleData* data = module->sampleData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->length(), 8u);
    EXPECT_FALSE(data->sixteenBit());
    EXPECT_EQ(data->value(0, 0), 0x1000);
    EXPECT_EQ(data->value(1, 0), 0x2000);
    EXPECT_EQ(data->value(2, 0), 0x1000);
    EXPECT_EQ(data->value(3, 0), -0x7000); // 0x10 + 0x80 wraps to 0x90

    // The second instrument is found after the data of all three.
    const Instrument& two = module->instrument(1);
    EXPECT_EQ(two.name(), "wide");
    EXPECT_EQ(two.volume(), 63u);
    EXPECT_EQ(two.finetune(), 1);
    EXPECT_EQ(two.transpose(), 12);
    EXPECT_TRUE(two.flag(instflag::Loop));
    EXPECT_TRUE(two.flag(instflag::PingPong));
    EXPECT_EQ(two.loopStart(), 1u); // bytes halved to frames
    EXPECT_EQ(two.loopLength(), 4u);
    const SampleData* wideData = module->sampleData(1);
    ASSERT_NE(wideData, nullptr);
    EXPECT_TRUE(wideData->sixteenBit());
    ASSERT_EQ(wideData->length(), 6u);
    EXPECT_EQ(wideData->value(0, 0), 0x0100);
    EXPECT_EQ(wideData->value(1, 0), 0);
    EXPECT_EQ(wideData->value(2, 0), -32768);
    EXPECT_EQ(module->sampleData(2), nullptr);
}

// A one-byte sample of `value`, delta coded.
XmSampleSpec oneFrame(std::uint8_t value, std::int8_t relativeNote, const char* name) {
    XmSampleSpec sample{1, 0, 0, 64, 0, 0, relativeNote, {value}};
    sample.name = name;
    return sample;
}

TEST(XmImport, InstrumentsKeepEverySampleTheirKeysPlay) {
    SinkScope messages;
    XmFile xm(1, {0}, 1, 4);
    xm.pattern(8, {
                      0x83, 37, 1,    // C-3 with instrument 1: the low sample
                      0x83, 61, 1,    // C-5: the high sample
                      0x81, 37,       // C-3 alone: the low sample again
                      0x81, 38,       // D-3 alone: the same slot goes on
                      0x89, 61, 0x03, // C-5 with a portamento glides: no slot
                      0x82, 1,        // instrument alone: the key last played
                      0x83, 37, 2,    // instrument 2 has one sample
                      0x81, 61,       // and keeps its slot for every key
                  });
    // Instrument 1: sample 0 is played by no key, sample 1 below C-4,
    // sample 2 from C-4 up. Instrument 3 holds a message, 4 nothing at all.
    xm.instrument("kit",
                  {oneFrame(10, 0, "unused"), oneFrame(20, 12, "low"), oneFrame(30, -12, "high")},
                  {{0, 1}, {48, 2}});
    xm.instrument("single", {oneFrame(40, 0, "")}).instrument("a message", {});
    xm.instrument("", {});
    const auto module = importBytes(xm.bytes(), "test.xm");

    const auto sound = [&](int slot) {
        const SampleData* data = module->sampleData(slot);
        return data == nullptr ? -1 : data->value(0, 0) / 256;
    };
    // The instrument's own slot plays its lowest key; the next sample goes
    // to slot 3, the first that no instrument claims.
    EXPECT_EQ(sound(0), 20);
    EXPECT_EQ(module->instrument(0).name(), "kit");
    EXPECT_EQ(module->instrument(0).transpose(), 12);
    EXPECT_EQ(sound(1), 40);
    EXPECT_EQ(sound(2), -1);
    EXPECT_EQ(module->instrument(2).name(), "a message");
    EXPECT_EQ(sound(3), 30);
    EXPECT_EQ(module->instrument(3).name(), "high");
    EXPECT_EQ(module->instrument(3).transpose(), -12);
    EXPECT_EQ(sound(4), -1); // sample 0 of the kit is never played

    const Block& block = *module->currentSong().block(0);
    const std::pair<int, NoteCell> cells[] = {
        {0, {25, 1}}, {1, {49, 4}}, {2, {25, 1}}, {3, {26, 0}},
        {4, {49, 0}}, {5, {0, 4}},  {6, {25, 2}}, {7, {49, 0}},
    };
    for (const auto& [line, cell] : cells)
        EXPECT_EQ(block.note(line, 0), cell) << line;
}

TEST(XmImport, SamplesBeyondTheSlotsPlayTheirInstrumentsOwnSlot) {
    SinkScope messages;
    XmFile xm(1, {0}, 1, 63);
    xm.pattern(2, {0x83, 37, 63, 0x83, 61, 63});
    for (int i = 0; i < 62; ++i)
        xm.instrument("named", {});
    xm.instrument("kit", {oneFrame(20, 0, "low"), oneFrame(30, 0, "high")}, {{48, 1}});
    WarningList warnings;
    const auto module = importBytes(xm.bytes(), "test.xm", &warnings);
    EXPECT_EQ(
        warnings.items(),
        std::vector<std::string>{"This module has more samples than the 63 instrument slots hold.\n"
                                 "Some notes play another sample of their instrument."});
    EXPECT_EQ(module->sampleData(62)->value(0, 0), 20 * 256);
    EXPECT_EQ(module->currentSong().block(0)->note(1, 0), (NoteCell{49, 63}));
}

TEST(XmImport, JumpsAndTheRestartPositionKeepTheSongStructure) {
    SinkScope messages;
    // Orders 0 and 1 are a song that B00 loops; 2 and 3 another one.
    XmFile subSongs(1, {0, 1, 2, 3}, 4, 0);
    subSongs.pattern(2, {}).pattern(2, {0x80, 0x98, 0x0B, 0x00}).pattern(2, {}).pattern(2, {});
    auto module = importBytes(subSongs.bytes(), "test.xm");
    EXPECT_EQ(module->currentSong().playingSequence(0)->count(), 4u); // restart 0: no jump
    EXPECT_EQ(blocksPlayed(*module, 0.8, 8), (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));

    // Restarting at order 1 plays the intro once.
    XmFile intro(1, {0, 1, 2}, 3, 0, 1);
    intro.pattern(2, {}).pattern(2, {}).pattern(2, {});
    module = importBytes(intro.bytes(), "test.xm");
    EXPECT_EQ(module->currentSong().playingSequence(0)->entries(),
              (std::vector{SequenceEntry::block(0), SequenceEntry::block(1),
                           SequenceEntry::block(2), SequenceEntry::gotoPosition(1)}));
    EXPECT_EQ(blocksPlayed(*module, 0.7, 7), (std::vector<std::int32_t>{0, 1, 2, 1, 2, 1, 2}));
}

TEST(XmImport, SongsPlayInStereoAtTheirPitch) {
    SinkScope messages;
    XmFile xm(1, {0}, 1, 1);
    std::vector<std::uint8_t> rows = {0x9B, 49, 1, 0x8, 0x00}; // C-4, panned hard left
    rows.insert(rows.end(), 7, 0x80);
    rows.insert(rows.end(), {0x99, 61, 0x8, 0xFF}); // C-5, hard right
    rows.insert(rows.end(), 7, 0x80);
    rows.insert(rows.end(), {0x85, 85, 0xC8}); // C-7, above the classic table, the middle
    rows.insert(rows.end(), 7, 0x80);
    xm.pattern(24, rows);
    XmSampleSpec sine{256, 0, 256, 64, 0, 0x01, 0, {}};
    std::int8_t previous = 0;
    for (int period = 0; period < 8; ++period) {
        for (const std::int8_t value : sinePeriod(32)) {
            sine.data.push_back(static_cast<std::uint8_t>(value - previous));
            previous = value;
        }
    }
    xm.instrument("sine", {sine});
    auto module = importBytes(xm.bytes(), "test.xm");
    const Rendered rendered = renderSong(*module, 2.0);
    ASSERT_EQ(rendered.channels, 2);

    const auto silent = [&](int channel, int line) {
        const std::vector<std::int32_t> values = rendered.channel(
            channel, framesOfLines(*module, line), framesOfLines(*module, line + 8));
        return std::all_of(values.begin(), values.end(), [](auto v) { return v == 0; });
    };
    const double c4 = 8363.0 / 32; // relative note 0 plays C-4 at 8363 Hz
    EXPECT_NEAR(pitchOfLines(rendered, *module, 0, 8, 0), c4, c4 * 0.003);
    EXPECT_TRUE(silent(1, 0));
    EXPECT_NEAR(pitchOfLines(rendered, *module, 8, 8, 1), 2 * c4, 2 * c4 * 0.003);
    EXPECT_TRUE(silent(0, 8));
    for (const int channel : {0, 1})
        EXPECT_NEAR(pitchOfLines(rendered, *module, 16, 8, channel), 8 * c4, 8 * c4 * 0.003);
    EXPECT_EQ(rendered.channel(0, framesOfLines(*module, 16), framesOfLines(*module, 24)),
              rendered.channel(1, framesOfLines(*module, 16), framesOfLines(*module, 24)));
}

// A looping sine of 8 periods of 32 frames, delta coded.
XmSampleSpec sineSample(std::uint8_t panning = 128) {
    XmSampleSpec sine{256, 0, 256, 64, 0, 0x01, 0, {}};
    sine.panning = panning;
    std::int8_t previous = 0;
    for (int period = 0; period < 8; ++period) {
        for (const std::int8_t value : sinePeriod(32)) {
            sine.data.push_back(static_cast<std::uint8_t>(value - previous));
            previous = value;
        }
    }
    return sine;
}

TEST(XmImport, NotesUpToTheTopPlayAtTheirPitch) {
    SinkScope messages;
    // A sine of 128 frames a period: C-4 (49) plays it at 8363 Hz.
    XmSampleSpec sine{512, 0, 512, 64, 0, 0x01, 0, {}};
    std::int8_t previous = 0;
    for (int period = 0; period < 4; ++period) {
        for (const std::int8_t value : sinePeriod(128)) {
            sine.data.push_back(static_cast<std::uint8_t>(value - previous));
            previous = value;
        }
    }
    XmFile xm(1, {0}, 1, 1);
    const int notes[] = {85, 90, 96};
    std::vector<std::uint8_t> rows;
    for (const int note : notes) {
        rows.insert(rows.end(), {0x83, static_cast<std::uint8_t>(note), 1});
        rows.insert(rows.end(), 7, 0x80);
    }
    xm.pattern(24, rows).instrument("sine", {sine});
    auto module = importBytes(xm.bytes(), "test.xm");
    const Rendered rendered = renderSong(*module, 2.0);
    for (int i = 0; i < 3; ++i) {
        const double expected = 8363.0 / 128 * std::exp2((notes[i] - 49) / 12.0);
        EXPECT_NEAR(pitchOfLines(rendered, *module, 8 * i, 8), expected, expected * 0.003)
            << notes[i];
    }
}

TEST(XmImport, NamingAnInstrumentPansTheTrackToItsSample) {
    SinkScope messages;
    // Instrument 1's sample sits at 64 (a quarter from the left), instrument
    // 2's hard right.
    XmFile xm(1, {0}, 1, 2);
    std::vector<std::uint8_t> rows;
    const auto row = [&](std::initializer_list<std::uint8_t> cell) {
        rows.insert(rows.end(), cell);
        rows.insert(rows.end(), 7, 0x80);
    };
    row({0x83, 49, 1});                  // C-4, instrument 1
    row({0x83, 49, 2});                  // instrument 2
    row({0x9B, 49, 1, 0x8, 0x80});       // instrument 1 with its own pan: the middle
    row({0x81, 49});                     // no instrument named: the pan stays
    row({0x9F, 49, 1, 0x30, 0xA, 0x01}); // instrument 1 again, both columns in use
    xm.pattern(40, rows);
    xm.instrument("quarter", {sineSample(64)}).instrument("right", {sineSample(255)});
    auto module = importBytes(xm.bytes(), "test.xm");
    const Block& block = *module->currentSong().block(0);
    EXPECT_EQ(block.command(0, 0, 0), *cmd(0x2E, 0xF8));
    EXPECT_EQ(block.command(8, 0, 0), *cmd(0x2E, 16));
    EXPECT_EQ(block.command(16, 0, 1), *cmd(0x2E, 0));
    EXPECT_EQ(block.command(16, 0, 0), CommandCell{});
    EXPECT_EQ(block.command(24, 0, 0), CommandCell{});
    // Both columns are taken: the pan goes on a page of its own.
    EXPECT_EQ(block.pages(), 3);
    EXPECT_EQ(block.command(32, 0, 2), *cmd(0x2E, 0xF8));

    const Rendered rendered = renderSong(*module, 3.0);
    // A pan p of 0..255 sends (256 − p) : p to the left and right.
    EXPECT_NEAR(balanceOfLines(rendered, *module, 0, 8), 20 * std::log10(192.0 / 64), 1.0);
    EXPECT_EQ(levelOfLines(rendered, *module, 8, 8, 0), 0);
    EXPECT_NEAR(balanceOfLines(rendered, *module, 16, 8), 0, 0.1);
    EXPECT_NEAR(balanceOfLines(rendered, *module, 24, 8), 0, 0.1);
    EXPECT_NEAR(balanceOfLines(rendered, *module, 32, 8), 20 * std::log10(192.0 / 64), 1.0);
}

TEST(XmImport, LinearSlidesMoveByTheFormatsAmounts) {
    SinkScope messages;
    struct Case {
        std::uint8_t type, parameter;
        double semitones;
        bool note = false; // row 1 starts C-5 (the portamento's target)
    };
    // C-4 on row 0, the effect on rows 1..4 at 6 ticks a row: a unit is
    // 1/16 semitone on each tick but the first; E1y/E2y slide by y/16 and
    // X1y/X2y by y/64 once a row.
    const Case cases[] = {
        {0x1, 0x08, 4 * 5 * 0.5},        {0x2, 0x04, -4 * 5 * 0.25},  {0xE, 0x1F, 4 * 15.0 / 16},
        {0xE, 0x28, -4 * 0.5},           {0x21, 0x1F, 4 * 15.0 / 64}, {0x21, 0x24, -4 * 4.0 / 64},
        {0x3, 0x04, 4 * 5 * 0.25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.type) << ' ' << int(c.parameter));
        XmFile xm(1, {0}, 1, 1);
        std::vector<std::uint8_t> rows = {0x9B, 49, 1, 0xF, 0x06}; // C-4, speed 6
        for (int row = 1; row <= 4; ++row) {
            if (row == 1 && c.note)
                rows.insert(rows.end(), {0x99, 61, c.type, c.parameter});
            else
                rows.insert(rows.end(), {0x98, c.type, c.parameter});
        }
        rows.push_back(0x80);
        xm.pattern(6, rows).instrument("sine", {sineSample()});
        auto module = importBytes(xm.bytes(), "test.xm");
        EXPECT_TRUE(module->currentSong().flag(songflag::LinearSlides));
        const Rendered rendered = renderSong(*module, 1.0);
        ASSERT_GE(rendered.lineEndRates.size(), 5u);
        EXPECT_NEAR(semitones(static_cast<double>(rendered.lineEndRates[0]),
                              static_cast<double>(rendered.lineEndRates[4])),
                    c.semitones, 0.1);
    }
}

TEST(XmImport, SamplesOfOnePanNeedNoPanCommands) {
    SinkScope messages;
    XmFile xm(2, {0}, 1, 1);
    xm.pattern(2, {0x83, 49, 1, 0x83, 49, 1, 0x80, 0x83, 52, 1});
    xm.instrument("left", {sineSample(0)});
    auto module = importBytes(xm.bytes(), "test.xm");
    const Song& song = module->currentSong();
    EXPECT_EQ(song.trackPan(0), -16);
    EXPECT_EQ(song.trackPan(1), -16);
    const Block& block = *song.block(0);
    for (int line = 0; line < 2; ++line)
        for (int track = 0; track < 2; ++track)
            for (int page = 0; page < block.pages(); ++page)
                EXPECT_EQ(block.command(line, track, page), CommandCell{});
}

TEST(XmImport, OrdersNamingMissingPatternsPlayEmptyOnes) {
    SinkScope messages;
    XmFile xm(1, {0, 3, 0}, 1, 0);
    xm.pattern(2, {});
    auto module = importBytes(xm.bytes(), "test.xm");
    const Song& song = module->currentSong();
    ASSERT_EQ(song.blockCount(), 4u);
    EXPECT_EQ(song.block(3)->lines(), 64);
    EXPECT_EQ(song.block(3)->tracks(), 1);
    // 0.05 s a line: the empty pattern takes its 64 lines.
    EXPECT_EQ(blocksPlayed(*module, 3.2, 3), (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(blocksPlayed(*module, 3.5, 3), (std::vector<std::int32_t>{0, 3, 0}));
}

TEST(XmImport, SampleDataPastTheEndEndsLoading) {
    SinkScope messages;
    XmFile xm(2, {0}, 1, 1);
    xm.pattern(1, {});
    xm.instrument("short", {XmSampleSpec{100, 0, 0, 64, 0, 0, 0, {1, 2, 3}}});
    EXPECT_THROW(importBytes(xm.bytes(), "test.xm"), SX_EOF);
}

TEST(XmImport, PatternSizesBeyondAnyRealModuleAreRefused) {
    SinkScope messages;
    // 300 empty patterns of 256 rows × 64 channels: 4.9 million cells from
    // a file of less than 3 KB.
    XmFile xm(64, {0}, 300, 0);
    for (int pattern = 0; pattern < 300; ++pattern)
        xm.pattern(256, {});
    try {
        importBytes(xm.bytes(), "test.xm");
        FAIL() << "imported";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Error loading tracker module!\nFile seems to be corrupted.");
    }
}

TEST(XmImport, PatternsKeepAtMost256Rows) {
    SinkScope messages;
    XmFile xm(2, {0}, 1, 0);
    xm.pattern(9999, {});
    const auto module = importBytes(xm.bytes(), "test.xm");
    EXPECT_EQ(module->currentSong().block(0)->lines(), 256);
}

} // namespace
} // namespace sx::test
