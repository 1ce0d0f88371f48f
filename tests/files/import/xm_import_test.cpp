// XM import: packed cells, the volume column and effects with their memory,
// the first-sample rule and delta-coded samples.

#include "app/errors.h"
#include "files/import/tracker_effects.h"
#include "files/import/xm_patterns.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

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
};

class XmFile {
public:
    XmFile(int channels, std::vector<std::uint8_t> orders, int patterns, int instruments) {
        b_.text("Extended Module: ", 17).text("xm song   ", 20).u8(0x1A).text("tracker", 20);
        b_.le16(0x0104).le32(276).le16(static_cast<unsigned>(orders.size())).le16(0);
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
    XmFile& instrument(const char* name, const std::vector<XmSampleSpec>& samples) {
        const std::size_t start = b_.size();
        b_.le32(263).text(name, 22).u8(0).le16(static_cast<unsigned>(samples.size()));
        if (!samples.empty()) b_.le32(40);
        b_.padTo(start + 263);
        for (const XmSampleSpec& s : samples) {
            b_.le32(s.length).le32(s.loopStart).le32(s.loopLength).u8(s.volume);
            b_.u8(static_cast<std::uint8_t>(s.finetune)).u8(s.type).u8(128);
            b_.u8(static_cast<std::uint8_t>(s.relativeNote)).u8(0).text("sample", 22);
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
        {1, 1}, {12, 12}, {13, 1}, {49, 37}, {83, 71}, {84, 0}, {96, 0}, {97, 128}, {98, 0}, {0, 0},
    };
    for (const auto& [xm, note] : notes)
        EXPECT_EQ(convertXmNote(xm), note) << int(xm);

    const std::pair<std::uint8_t, std::optional<CommandCell>> volumes[] = {
        {0x00, std::nullopt},    {0x0F, std::nullopt},  {0x10, cmd(0x0C, 0)},
        {0x11, cmd(0x0C, 1)},    {0x30, cmd(0x0C, 63)}, {0x50, cmd(0x0C, 127)},
        {0x51, std::nullopt},    {0x5F, std::nullopt},  {0x63, cmd(0x0D, 3)},
        {0x75, cmd(0x0D, 0x50)}, {0x85, cmd(0x1A, 5)},  {0x9F, cmd(0x1B, 15)},
        {0xA3, cmd(0x14, 0x30)}, {0xB3, cmd(0x14, 3)},  {0xC8, std::nullopt},
        {0xE1, std::nullopt},    {0xF2, cmd(0x03, 2)},
    };
    for (const auto& [volume, expected] : volumes)
        EXPECT_EQ(convertXmVolume(volume), expected) << std::hex << int(volume);

    const std::tuple<int, int, bool, std::optional<CommandCell>> effects[] = {
        {0x0, 0x37, true, cmd(0x00, 0, 0x37)}, {0x1, 0x12, true, cmd(0x01, 0x12)},
        {0x3, 0x08, true, cmd(0x03, 0x08)},    {0x7, 0x44, true, cmd(0x07, 0x44)},
        {0x4, 0x34, true, cmd(0x14, 0x34)},    {0x8, 0x80, true, cmd(0x2E, 0xF8)},
        {0x8, 0x7F, true, cmd(0x2E, 7)},       {0x8, 0xF1, true, cmd(0x2E, 0)},
        {0x9, 0x10, true, cmd(0x19, 0, 0x10)}, {0xA, 0x0F, true, cmd(0x0D, 0x0F)},
        {0xD, 0x00, true, cmd(0x1D, 0)},       {0xD, 0x10, true, cmd(0x0F, 0)},
        {0xE, 0x13, true, cmd(0x11, 3)},       {0xE, 0x5F, true, cmd(0x15, 0xFF)},
        {0xE, 0x90, true, std::nullopt},       {0xE, 0x92, true, cmd(0x1F, 2)},
        {0xE, 0xD0, true, std::nullopt},       {0xE, 0xD3, true, cmd(0x1F, 0x30)},
        {0xE, 0x32, true, std::nullopt},       {0xF, 0x20, true, cmd(0x09, 0x20)},
        {0xF, 0x21, true, cmd(0x0F, 0x21)},    {0xB, 0x02, true, std::nullopt},
        {0xC, 0x40, true, std::nullopt},       {0xB, 0x00, false, cmd(0x0B, 0)},
        {0xC, 0x00, false, cmd(0x0C, 0)},      {0x10, 0x40, true, std::nullopt},
        {0x11, 0x00, false, std::nullopt},
    };
    for (const auto& [type, parameter, hasParameter, expected] : effects)
        EXPECT_EQ(convertXmEffect(static_cast<std::uint8_t>(type),
                                  static_cast<std::uint8_t>(parameter), hasParameter),
                  expected)
            << std::hex << type << " " << parameter;
}

TEST(XmImport, PatternsAndEffectMemory) {
    SinkScope messages;
    XmFile xm(4, {1, 0, 1}, 2, 0);
    xm.pattern(3, {
                      0x83, 0x31, 0x05,             // note and instrument only
                      0x00, 0x00, 0x00, 0x04, 0x34, // every field: effect 4, 0x34
                      0x98, 0x01, 0x20,             // effect 1 with 0x20
                      0x98, 0x0B, 0x07,             // B with a parameter: nothing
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
    EXPECT_EQ(first.command(0, 3, 1), CommandCell{});
    EXPECT_EQ(first.command(1, 2, 1), *cmd(0x01, 0x20));
    EXPECT_EQ(first.command(1, 3, 1), *cmd(0x0C, 0));
    EXPECT_EQ(first.note(2, 0), (NoteCell{note::Off, 0}));
    EXPECT_EQ(first.command(2, 0, 0), *cmd(0x0C, 95));
    EXPECT_EQ(song.block(1)->lines(), 128);
    EXPECT_EQ(song.block(1)->command(0, 2, 1), *cmd(0x01, 0));
}

TEST(XmImport, OnlyTheFirstSampleOfAnInstrumentIsLoaded) {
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
