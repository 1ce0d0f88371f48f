// S3M import: notes, channel settings, effect memory, unsigned samples.

#include "app/errors.h"
#include "files/import/s3m_patterns.h"
#include "files/import/tracker_effects.h"
#include "import_render.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <array>

namespace sx::test {
namespace {

// An S3M file assembled in memory: header, orders, pointer tables and an
// optional pan table, then patterns and instruments on paragraph bounds.
class S3mFile {
public:
    // Header bytes in order: a 28-byte title, 0x1A, type 16, 2 zero bytes, then little-endian
    // counts of orders, instruments and patterns, flags, tracker version and the value 2. Then
    // come "SCRM", the bytes 48, 5, 140, 0xB0 and 0, and a byte that is 0xFC only when a pan table
    // is given. Everything is padded to 64, so the channel settings fill 64 to 95 and the orders
    // start at 96. The tests read 48, 5 and 140 back as master volume, ticks per line and tempo.
    S3mFile(const std::array<std::uint8_t, 32>& channels, std::vector<std::uint8_t> orders,
            int instruments, int patterns, const std::vector<std::uint8_t>& panTable = {},
            unsigned trackerVersion = 0x1320, unsigned flags = 0)
        : instruments_(instruments) {
        b_.text("s3m song", 28).u8(0x1A).u8(16).fill(2);
        b_.le16(static_cast<unsigned>(orders.size())).le16(static_cast<unsigned>(instruments));
        b_.le16(static_cast<unsigned>(patterns)).le16(flags).le16(trackerVersion).le16(2);
        b_.text("SCRM", 4).u8(48).u8(5).u8(140).u8(0xB0).u8(0);
        b_.u8(panTable.empty() ? 0 : 0xFC).padTo(64).raw(channels);
        b_.raw(orders);
        // The pointer table starts right after the orders. It holds every instrument's pointer
        // first, then every pattern's, which is why pattern() adds instruments_ to its index.
        pointers_ = b_.size();
        // Zeroed slots, later filled by setPointer with paragraph numbers once each pattern's or
        // instrument's place is known.
        b_.fill(static_cast<std::size_t>(instruments + patterns) * 2);
        if (!panTable.empty()) {
            std::vector<std::uint8_t> table(panTable);
            // The pan table always takes 32 bytes; channels past the given entries get 0x20.
            table.resize(32, 0x20);
            b_.raw(table);
        }
    }

    // The pattern starts on a 16-byte boundary and its pointer is that paragraph number. Its
    // length word counts itself, hence packed.size() + 2.
    S3mFile& pattern(int index, const std::vector<std::uint8_t>& packed) {
        setPointer(static_cast<std::size_t>(instruments_ + index), align());
        b_.le16(static_cast<unsigned>(packed.size() + 2)).raw(packed);
        return *this;
    }

    // A sample instrument whose data follows it.
    S3mFile& instrument(int index, std::uint8_t type, std::uint8_t flags, std::uint32_t frames,
                        std::uint32_t loopStart, std::uint32_t loopEnd, std::uint8_t volume,
                        std::uint32_t c2Rate, const std::vector<std::uint8_t>& data) {
        // The instrument header holds a type byte, a 12-byte file name, 3 bytes reserved for the
        // data position, length, loop start, loop end, volume, two zero bytes, flags, a C2 rate,
        // 12 zeros, a 28-byte name and "SCRS".
        setPointer(static_cast<std::size_t>(index), align());
        const std::size_t header = b_.size();
        b_.u8(type).text("file", 12).fill(3).le32(frames).le32(loopStart).le32(loopEnd);
        b_.u8(volume).u8(0).u8(0).u8(flags).le32(c2Rate).fill(12).text("sample name", 28);
        b_.text("SCRS", 4);
        const std::size_t paragraph = align();
        // The data's paragraph is split over the three reserved bytes: bits 16 and up go at header
        // + 13, the low 16 bits little-endian at header + 14. Paragraph 0x12345 gives 0x01, then
        // 0x45 0x23.
        b_.data()[header + 13] = static_cast<std::uint8_t>(paragraph >> 16);
        b_.putLe16(header + 14, paragraph & 0xFFFF);
        b_.raw(data);
        return *this;
    }

    std::vector<std::uint8_t>& bytes() { return b_.data(); }

private:
    // Pads to the next multiple of 16 and returns the paragraph index of the new end: a size of
    // 100 becomes 112, giving paragraph 7. A size already on a boundary is left as it is.
    std::size_t align() {
        b_.padTo((b_.size() + 15) / 16 * 16);
        return b_.size() / 16;
    }
    void setPointer(std::size_t index, std::size_t paragraph) {
        b_.putLe16(pointers_ + index * 2, static_cast<unsigned>(paragraph));
    }

    Bytes b_;
    std::size_t pointers_ = 0;
    int instruments_;
};

// All 32 settings start as 0xFF, which the tests treat as an unused channel; the given values
// replace the first entries in order.
std::array<std::uint8_t, 32> channelSettings(std::initializer_list<std::uint8_t> used) {
    std::array<std::uint8_t, 32> settings{};
    settings.fill(0xFF);
    std::size_t i = 0;
    for (const std::uint8_t setting : used)
        settings[i++] = setting;
    return settings;
}

TEST(S3mImport, NotesAreOctaveAndSemitone) {
    // The expected notes follow octave × 12 + semitone − 11: 0x40 gives 48 − 11 = 37 and 0xB6
    // gives 127. Anything that falls outside 1 to 127 gives 0 (0x0B, 0xB7, 0xFD, 0xFF), except
    // 0xFE, which gives 128.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x40, 37},  {0x10, 1}, {0x1B, 12},  {0x00, 0}, {0x0B, 0}, {0x7B, 84},
        {0xFE, 128}, {0xFF, 0}, {0xB6, 127}, {0xB7, 0}, {0xFD, 0}, // ^^ is a note-off
    };
    for (const auto& [s3m, note] : cases)
        EXPECT_EQ(convertS3mNote(s3m), note) << std::hex << int(s3m);
}

TEST(S3mImport, EffectsBecomeOurCommands) {
    const auto cmd = [](int c, int high, int low = 0) {
        return std::optional(makeCommand(static_cast<std::uint8_t>(c),
                                         static_cast<std::uint8_t>(high),
                                         static_cast<std::uint8_t>(low)));
    };
    // Fine and extra-fine slides get their own commands. DF3 and D4F become 0x1B 3 and 0x1A 4,
    // while D30, DF0 and D0F stay as 0x0D. EFx and FFx keep x; EEx and FEx count quarters, so FE8
    // gives 2 and EE3 goes to the low byte. S8x and X both map to 0x2E, with 0xF0 as the left end,
    // 0 as the middle and 16 as the right end.
    const std::tuple<char, std::uint8_t, std::optional<CommandCell>> cases[] = {
        {'A', 0x06, cmd(0x09, 6)},       {'B', 0x02, cmd(0x0B, 2)},
        {'C', 0x12, cmd(0x1D, 12)},      {'D', 0xF3, cmd(0x1B, 3)},
        {'D', 0x4F, cmd(0x1A, 4)},       {'D', 0x04, cmd(0x0D, 4)},
        {'D', 0x30, cmd(0x0D, 0x30)},    {'D', 0xF0, cmd(0x0D, 0xF0)},
        {'D', 0x0F, cmd(0x0D, 0x0F)},    {'E', 0x20, cmd(0x02, 0x20)},
        {'E', 0xF2, cmd(0x12, 2)},       {'E', 0xE3, cmd(0x12, 0, 0xC0)}, // extra fine: 3 quarters
        {'F', 0x10, cmd(0x01, 0x10)},    {'F', 0xF4, cmd(0x11, 4)},
        {'F', 0xE8, cmd(0x11, 2, 0)},    {'G', 0x08, cmd(0x03, 8)},
        {'H', 0x34, cmd(0x14, 0x34)},    {'J', 0x37, cmd(0x00, 0, 0x37)},
        {'K', 0x05, cmd(0x06, 5)},       {'L', 0x50, cmd(0x05, 0x50)},
        {'O', 0x10, cmd(0x19, 0, 0x10)}, {'Q', 0x13, cmd(0x1F, 3)},
        {'R', 0x44, cmd(0x07, 0x44)},    {'S', 0x00, cmd(0x0F, 0xF9)},
        {'S', 0x01, cmd(0x0F, 0xF8)},    {'S', 0x2E, cmd(0x15, 0xE)},
        {'S', 0xB2, cmd(0x16, 2)},       {'S', 0xC3, cmd(0x18, 3)},
        {'S', 0xD2, cmd(0x1F, 0x20)},    {'S', 0xE4, cmd(0x1E, 4)},
        {'S', 0x80, cmd(0x2E, 0xF0)},    {'S', 0x87, cmd(0x2E, 0)},
        {'S', 0x8F, cmd(0x2E, 16)},      {'S', 0x31, std::nullopt},
        {'T', 0x96, cmd(0x0F, 0x96)},    {'I', 0x11, std::nullopt},
        {'M', 0x11, std::nullopt},       {'N', 0x11, std::nullopt},
        {'P', 0x11, std::nullopt},       {'U', 0x11, std::nullopt},
        {'Z', 0x11, std::nullopt},       {'X', 0x00, cmd(0x2E, 0xF0)}, // X: 00 left,
        {'X', 0x40, cmd(0x2E, 0)},       {'X', 0x80, cmd(0x2E, 16)},   // 40 middle, 80 right,
        {'X', 0xA4, cmd(0x2E, 0)},       {'X', 0x90, std::nullopt},    // A4 surround
    };
    for (const auto& [letter, argument, expected] : cases) {
        SCOPED_TRACE(testing::Message() << letter << std::hex << int(argument));
        // Subtracting '@' turns the letter into the effect number the format stores, with A as 1.
        EXPECT_EQ(convertS3mEffect(static_cast<std::uint8_t>(letter - '@'), argument), expected);
    }
}

// Effect numbers as they appear in packed pattern data, used in the patterns below.
constexpr std::uint8_t B = 'B' - '@';
constexpr std::uint8_t D = 'D' - '@';

TEST(S3mImport, PatternsChannelsAndEffectMemory) {
    SinkScope messages;
    // Channel 2 is 0x88: a right channel that is switched off. Channel 3 is
    // unused, channel 4 an AdLib channel, so there are 5 channels.
    S3mFile s3m(channelSettings({0x00, 0x08, 0x88, 0xFF, 0x10}), {0, 0xFE, 1, 0xFF, 0}, 0, 2);
    // Each packed entry starts with a byte whose low 5 bits are the channel. Bit 0x20 adds note
    // and instrument, 0x40 adds volume and 0x80 adds effect and argument; a 0x00 byte ends the
    // row.
    s3m.pattern(0, {
                       0x20, 0x40, 0x01,             // channel 0: C-4, instrument 1
                       0x21, 0xFE, 0x00,             // channel 1: note cut, a note-off
                       0x42, 64,                     // channel 2: volume 64 on page 1
                       0xA7, 0x50, 0x02, D,    0x44, // channel 7 is dropped
                       0x00,                         // row 0 ends
                       0x82, D,    0x04, 0x00,       // channel 2: D04
                       0x82, D,    0x00, 0x00,       // D00 continues with 4
                   });
    // Channel 2: the memory starts empty again. Channel 0 jumps to order 2,
    // which plays at position 1 of the sequence without the marker.
    s3m.pattern(1, {0x82, D, 0x00, 0x80, B, 0x02, 0x00});

    const auto module = importBytes(s3m.bytes(), "test.s3m");
    const Song& song = module->currentSong();
    EXPECT_EQ(messages.sink.statusTexts.front(), "Loading S3M module...");
    EXPECT_EQ(song.name(), "s3m song");
    EXPECT_EQ(song.playingSequence(0)->entries(),
              (std::vector{SequenceEntry::block(0), SequenceEntry::block(1)}));
    EXPECT_EQ(song.channels(), 5u);
    EXPECT_EQ(song.trackPan(0), -16);
    EXPECT_EQ(song.trackPan(1), 16);
    EXPECT_EQ(song.trackPan(2), 16);
    EXPECT_EQ(song.trackVolume(2), 0);
    // The switched-off channel 2 gets volume 0, while channel 1 keeps 64.
    EXPECT_EQ(song.trackVolume(1), 64);
    // The AdLib channel 4 still counts toward the 5 channels but gets a centre pan.
    EXPECT_EQ(song.trackPan(4), 0);
    EXPECT_TRUE(song.flag(songflag::Stereo));
    EXPECT_TRUE(song.flag(songflag::FreePanning)); // −16 + 16 + 16 is not 0
    EXPECT_TRUE(song.flag(songflag::NoSlidesOnFirstTick));
    EXPECT_EQ(song.ticksPerLine(), 5);
    EXPECT_EQ(song.tempo(), 140);
    EXPECT_EQ(song.masterVolume(), 48);

    ASSERT_EQ(song.blockCount(), 2u);
    const Block& first = *song.block(0);
    // The volume column needs a second page of commands, so the block has 2 pages.
    EXPECT_EQ(first.pages(), 2);
    EXPECT_EQ(first.tracks(), 3); // the highest channel met is 2
    EXPECT_EQ(first.note(0, 0), (NoteCell{37, 1}));
    EXPECT_EQ(first.note(0, 1), (NoteCell{note::Off, 0}));
    // A volume of 64 is stored as 0x0C 127 on page 1.
    EXPECT_EQ(first.command(0, 2, 1), makeCommand(0x0C, 127));
    EXPECT_EQ(first.command(1, 2, 0), makeCommand(0x0D, 4));
    // D00 repeats the D04 stored in this channel's memory.
    EXPECT_EQ(first.command(2, 2, 0), makeCommand(0x0D, 4));
    const Block& second = *song.block(1);
    EXPECT_EQ(second.tracks(), 3);
    // The second pattern's D00 finds no earlier argument, so it stays 0.
    EXPECT_EQ(second.command(0, 2, 0), makeCommand(0x0D, 0));
    // Order 2 in the file becomes position 1, because the 0xFE marker before it is dropped.
    EXPECT_EQ(second.command(0, 0, 0), makeCommand(0x0B, 1));
}

TEST(S3mImport, NotesPlayAtTheirSamplesC4Speed) {
    SinkScope messages;
    S3mFile s3m(channelSettings({0x00}), {0}, 1, 1);
    // C-4 on line 0, C-5 on line 8, C-3 on line 16.
    std::vector<std::uint8_t> rows;
    for (const std::uint8_t note : {0x40, 0x50, 0x30}) {
        rows.insert(rows.end(), {0x20, note, 0x01, 0x00});
        rows.insert(rows.end(), 7, 0x00);
    }
    s3m.pattern(0, rows);
    std::vector<std::uint8_t> sine; // unsigned, as the header says
    for (int period = 0; period < 8; ++period)
        for (const std::int8_t value : sinePeriod(32))
            sine.push_back(static_cast<std::uint8_t>(value + 128));
    // Type 1 is a sample; flags 0x01 loop all 256 frames, with volume 64 and a C2 rate of 8363, so
    // C-4 plays the 32-frame period at 8363 / 32 Hz.
    s3m.instrument(0, 1, 0x01, 256, 0, 256, 64, 8363, sine);
    auto module = importBytes(s3m.bytes(), "test.s3m");
    const Rendered rendered = renderSong(*module, 3.0);
    const double c4 = 8363.0 / 32;
    EXPECT_NEAR(pitchOfLines(rendered, *module, 0, 8), c4, c4 * 0.003);
    EXPECT_NEAR(pitchOfLines(rendered, *module, 8, 8), 2 * c4, 2 * c4 * 0.003);
    EXPECT_NEAR(pitchOfLines(rendered, *module, 16, 8), c4 / 2, c4 / 2 * 0.003);
}

TEST(S3mImport, NoteCutSilencesTheNote) {
    SinkScope messages;
    S3mFile s3m(channelSettings({0x00}), {0}, 1, 1);
    std::vector<std::uint8_t> rows = {0x20, 0x40, 0x01, 0x00};
    rows.insert(rows.end(), 3, 0x00);
    rows.insert(rows.end(), {0x20, 0xFE, 0x00, 0x00}); // ^^ on line 4
    rows.insert(rows.end(), 4, 0x00);
    s3m.pattern(0, rows);
    std::vector<std::uint8_t> sine;
    for (int period = 0; period < 8; ++period)
        for (const std::int8_t value : sinePeriod(32))
            sine.push_back(static_cast<std::uint8_t>(value + 128));
    s3m.instrument(0, 1, 0x01, 256, 0, 256, 64, 8363, sine);
    auto module = importBytes(s3m.bytes(), "test.s3m");
    const Rendered rendered = renderSong(*module, 1.0);
    // True when channel 0 has any non-zero value from the start of line `from` up to the start of
    // line `to`.
    const auto sounding = [&](int from, int to) {
        const auto values =
            rendered.channel(0, framesOfLines(*module, from), framesOfLines(*module, to));
        return std::any_of(values.begin(), values.end(), [](auto v) { return v != 0; });
    };
    EXPECT_TRUE(sounding(0, 4));
    EXPECT_FALSE(sounding(4, 8));
}

TEST(S3mImport, SlidesMoveTheirPeriodsByTheFormatsAmounts) {
    SinkScope messages;
    constexpr std::uint8_t E = 'E' - '@', F = 'F' - '@';
    // C-4 on row 0, the effect on rows 1..4 at 5 ticks a row; in periods of
    // 14317056 / rate a unit of E or F is 4 on each tick but the first,
    // of EFx/FFx 4 once a row, of EEx/FEx 1 once a row.
    const std::tuple<std::uint8_t, std::uint8_t, double> cases[] = {
        {F, 0x02, -4 * 4 * 2 * 4}, {F, 0xF1, -4 * 4},    {F, 0xE4, -4 * 4},
        {E, 0xE2, 4 * 2},          {E, 0xF3, 4 * 3 * 4},
    };
    std::vector<std::uint8_t> sine;
    for (int period = 0; period < 8; ++period)
        for (const std::int8_t value : sinePeriod(32))
            sine.push_back(static_cast<std::uint8_t>(value + 128));
    for (const auto& [effect, argument, units] : cases) {
        SCOPED_TRACE(testing::Message() << char(effect + '@') << std::hex << int(argument));
        S3mFile s3m(channelSettings({0x00}), {0}, 1, 1);
        std::vector<std::uint8_t> rows = {0x20, 0x40, 0x01, 0x00};
        for (int row = 1; row <= 4; ++row)
            rows.insert(rows.end(), {0x80, effect, argument, 0x00});
        s3m.pattern(0, rows);
        s3m.instrument(0, 1, 0x01, 256, 0, 256, 64, 8363, sine);
        auto module = importBytes(s3m.bytes(), "test.s3m");
        const Rendered rendered = renderSong(*module, 1.0);
        ASSERT_GE(rendered.lineEndRates.size(), 5u);
        const double base = static_cast<double>(rendered.lineEndRates[0]);
        EXPECT_NEAR(semitones(base, static_cast<double>(rendered.lineEndRates[4])),
                    periodSlide(base, units), 0.1);
    }
}

TEST(S3mImport, PanTableAndTrackerVersion) {
    SinkScope messages;
    // The four entries override channels 0 to 3; every other channel takes the padding value 0x20.
    // Tracker version 0x1300 differs from the default 0x1320.
    S3mFile s3m(channelSettings({0x00, 0x08, 0x08, 0x00}), {0}, 0, 1, {0x00, 0x2F, 0x27, 0x2A},
                0x1300);
    s3m.pattern(0, {});
    const auto module = importBytes(s3m.bytes(), "test.s3m");
    const Song& song = module->currentSong();
    EXPECT_EQ(song.trackPan(0), -8); // bit 5 clear in stereo: half the pan
    EXPECT_EQ(song.trackPan(1), 16);
    EXPECT_EQ(song.trackPan(2), 0);
    // 0x2F gives the full right pan of 16, 0x27 gives the centre and 0x2A gives 6.
    EXPECT_EQ(song.trackPan(3), 6);
    EXPECT_EQ(song.trackPan(4), -16); // (p & 15) = 0
    // With version 0x1320, PatternsChannelsAndEffectMemory expects this flag set; here it is
    // clear.
    EXPECT_FALSE(song.flag(songflag::NoSlidesOnFirstTick));
    EXPECT_EQ(song.block(0)->tracks(), 4); // an empty pattern keeps the channels
}

TEST(S3mImport, InstrumentsAndUnsignedSamples) {
    SinkScope messages;
    S3mFile s3m(channelSettings({0x00}), {0}, 3, 1);
    s3m.pattern(0, {});
    // Flag 0x01 loops from 1 to 3, giving a loop length of 2. Volume 32 becomes 63, and the
    // unsigned bytes are centred by 128 and scaled by 256: 0x80 gives 0 and 0x00 gives −32768.
    s3m.instrument(0, 1, 0x01, 4, 1, 3, 32, 8363, {0x80, 0xFF, 0x00, 0x7F});
    // Flag 0x04 marks 16-bit data as unsigned little-endian words: bytes 00 80 make 0x8000, read
    // as 0, and 00 00 read as −32768. A C2 rate of 16726, twice 8363, transposes the instrument up
    // 12.
    s3m.instrument(1, 1, 0x04, 2, 0, 0, 64, 16726, {0x00, 0x80, 0x00, 0x00});
    s3m.instrument(2, 2, 0x00, 4, 0, 0, 64, 8363, {1, 2, 3, 4}); // AdLib: left empty
    const auto module = importBytes(s3m.bytes(), "test.s3m");

    const Instrument& first = module->instrument(0);
    EXPECT_EQ(first.name(), "sample name");
    EXPECT_EQ(first.volume(), 63u);
    EXPECT_EQ(first.loopStart(), 1u);
    EXPECT_EQ(first.loopLength(), 2u);
    EXPECT_TRUE(first.flag(instflag::Loop));
    EXPECT_EQ(first.transpose(), 0);
    EXPECT_EQ(first.finetune(), 0);
    const SampleData* eight = module->sampleData(0);
    ASSERT_NE(eight, nullptr);
    ASSERT_EQ(eight->length(), 4u);
    EXPECT_EQ(eight->value(0, 0), 0);
    EXPECT_EQ(eight->value(1, 0), 0x7F00);
    EXPECT_EQ(eight->value(2, 0), -32768);
    EXPECT_EQ(eight->value(3, 0), -256);

    EXPECT_EQ(module->instrument(1).transpose(), 12); // twice the rate: an octave up
    const SampleData* sixteen = module->sampleData(1);
    ASSERT_NE(sixteen, nullptr);
    EXPECT_TRUE(sixteen->sixteenBit());
    EXPECT_EQ(sixteen->value(0, 0), 0);
    EXPECT_EQ(sixteen->value(1, 0), -32768);

    EXPECT_EQ(module->sampleData(2), nullptr);
    EXPECT_TRUE(module->instrument(2).name().empty());
}

TEST(S3mImport, DataBeyondTheEndOfTheFileEndsLoading) {
    SinkScope messages;
    S3mFile cut(channelSettings({0x00}), {0}, 1, 1);
    cut.pattern(0, {});
    // The header claims 100 frames, but only 3 bytes follow it, so reading runs past the end of
    // the file and import throws SX_EOF.
    cut.instrument(0, 1, 0, 100, 0, 0, 64, 8363, {1, 2, 3}); // 97 bytes short
    EXPECT_THROW(importBytes(cut.bytes(), "test.s3m"), SX_EOF);

    S3mFile pointing(channelSettings({0x00}), {0}, 0, 1);
    pointing.bytes().resize(pointing.bytes().size() + 2);
    // Bytes 97 and 98 are the pattern's pointer, directly after the single order byte at 96; with
    // both set to 0xFF the pattern lies past the end of the file.
    pointing.bytes()[96 + 1] = 0xFF; // pattern 0 at paragraph 0xFF00, far past the end
    pointing.bytes()[96 + 2] = 0xFF;
    EXPECT_THROW(importBytes(pointing.bytes(), "test.s3m"), SX_EOF);
}

} // namespace
} // namespace sx::test
