// MOD import: periods, the effect table, instruments and damaged files.

#include "app/errors.h"
#include "file_test_support.h"
#include "files/import/tracker_effects.h"
#include "import_render.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include "audio/pcm_convert.h"
#include "player/player.h"
#include "player/song_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace sx::test {
namespace {

// One row of the effect table: the MOD effect nibble, its argument byte, and the command
// convertModEffect must return, or nullopt where the effect is dropped.
struct EffectCase {
    std::uint8_t effect, argument;
    std::optional<CommandCell> expected;
};

TEST(ModImport, EffectsBecomeOurCommands) {
    // Wraps makeCommand in an optional so a row compares directly with convertModEffect's result;
    // the third byte defaults to zero.
    const auto cmd = [](int c, int high, int low = 0) {
        return std::optional(makeCommand(static_cast<std::uint8_t>(c),
                                         static_cast<std::uint8_t>(high),
                                         static_cast<std::uint8_t>(low)));
    };
    // The rows show the argument being reshaped per effect. C40 becomes 0x0C 127, while C01 stays
    // 1 and CFF stays 255. D reads its hex digits as decimal, so D15 gives 0x1D 15, and D00 gives
    // 0x0F 0. F splits by argument: F00 gives 0x0F 0xFE, 01 to 20 give speed 0x09, and 21 and
    // above give 0x0F with the value kept. E0x, E90, ED0, EF1 and E81 are dropped.
    const EffectCase cases[] = {
        {0x0, 0x00, std::nullopt},
        {0x0, 0x37, cmd(0x00, 0, 0x37)},
        {0x1, 0x12, cmd(0x01, 0x12)},
        {0x3, 0x40, cmd(0x03, 0x40)},
        {0x8, 0x21, cmd(0x08, 0x21)},
        {0xB, 0x05, cmd(0x0B, 0x05)},
        {0x4, 0x34, cmd(0x14, 0x34)},
        {0x9, 0x10, cmd(0x19, 0, 0x10)},
        {0xA, 0x0F, cmd(0x0D, 0x0F)},
        {0xC, 0x00, cmd(0x0C, 0)},
        {0xC, 0x40, cmd(0x0C, 127)},
        {0xC, 0x01, cmd(0x0C, 1)},
        {0xC, 0xFF, cmd(0x0C, 255)}, // no wrap past the byte
        {0xD, 0x00, cmd(0x0F, 0)},
        {0xD, 0x15, cmd(0x1D, 15)},
        {0xD, 0x64, cmd(0x1D, 64)},
        {0xE, 0x03, std::nullopt},
        {0xE, 0x13, cmd(0x11, 3)},
        {0xE, 0x24, cmd(0x12, 4)},
        {0xE, 0x35, cmd(0x40, 3, 1)},
        {0xE, 0x55, cmd(0x15, 5)}, // E3: glissando       {0xE, 0x5F,
                                   // cmd(0x15, 0xFF)},
        {0xE, 0x58, cmd(0x15, 0xF8)},
        {0xE, 0x62, cmd(0x16, 2)},
        {0xE, 0x90, std::nullopt},
        {0xE, 0x93, cmd(0x1F, 3)},
        {0xE, 0xA1, cmd(0x1A, 1)},
        {0xE, 0xB2, cmd(0x1B, 2)},
        {0xE, 0xC3, cmd(0x18, 3)},
        {0xE, 0xD0, std::nullopt},
        {0xE, 0xD2, cmd(0x1F, 0x20)},
        {0xE, 0xE4, cmd(0x1E, 4)},
        {0xE, 0xF1, std::nullopt},
        {0xF, 0x00, cmd(0x0F, 0xFE)},
        {0xF, 0x01, cmd(0x09, 1)},
        {0xF, 0x20, cmd(0x09, 32)},
        {0xF, 0x21, cmd(0x0F, 33)},
        {0xF, 0x7D, cmd(0x0F, 0x7D)},
        {0xE, 0x42, cmd(0x40, 0, 2)}, // E4, E7: waveforms
        {0xE, 0x77, cmd(0x40, 1, 7)},
        {0xE, 0x81, std::nullopt},
    };
    // The trace prints effect and argument in hex, so a failing row can be found in the table.
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.effect) << " " << int(c.argument));
        EXPECT_EQ(convertModEffect(c.effect, c.argument), c.expected);
    }
}

// The pairs pin both ends of the range. 428 gives 37, and each halving of the period adds 12 (214
// gives 49). 856 and everything above it, up to 4095, give 25. 113 gives 60, but 112 and 0 give no
// note. 430 still gives 37, while 427 already gives 38.
TEST(ModImport, PeriodsGiveNotesFromC3) {
    const std::pair<unsigned, int> cases[] = {
        {856, 25}, {1000, 25}, {428, 37}, {430, 37}, {427, 38},  {214, 49},
        {113, 60}, {112, 0},   {0, 0},    {120, 59}, {4095, 25},
    };
    for (const auto& [period, note] : cases)
        EXPECT_EQ(noteFromPeriod(period), note) << period;
}

// A MOD file: the header, `patterns` patterns of zeros, then the samples.
class ModFile {
public:
    // Lays out the 1084-byte header that cell() counts from: a 20-byte title, 31 instrument
    // records of 30 bytes, 2 bytes for song length and the byte after it, 128 order bytes and the
    // 4-byte tag (20 + 930 + 2 + 128 + 4).
    explicit ModFile(int channels = 4, const char* tag = "M.K.") : channels_(channels) {
        bytes_.text("a mod title", 20).fill(31 * 30).fill(2).fill(128).text(tag, 4);
    }
    // Instrument 1..31.
    ModFile& instrument(int number, const char* name, unsigned words, unsigned finetune,
                        unsigned volume, unsigned loopStart, unsigned loopLength) {
        auto& d = bytes_.data();
        // The record of instrument `number` starts at 20 + (number − 1) × 30, so instrument 2
        // starts at byte 50. Inside it are the name (22 bytes), the length in words (+22),
        // finetune (+24), volume (+25), the loop start in words (+26) and the loop length in words
        // (+28).
        const std::size_t at = 20 + static_cast<std::size_t>(number - 1) * 30;
        // Copying stops at the name's terminator or after 22 bytes; any unused name bytes keep the
        // zeros written by the constructor.
        for (std::size_t i = 0; name[i] != 0 && i < 22; ++i)
            d[at + i] = static_cast<std::uint8_t>(name[i]);
        // Stores the high byte first, the order MOD uses for its 16-bit fields.
        const auto be16 = [&](std::size_t where, unsigned v) {
            d[where] = static_cast<std::uint8_t>(v >> 8);
            d[where + 1] = static_cast<std::uint8_t>(v);
        };
        be16(at + 22, words);
        d[at + 24] = static_cast<std::uint8_t>(finetune);
        d[at + 25] = static_cast<std::uint8_t>(volume);
        be16(at + 26, loopStart);
        be16(at + 28, loopLength);
        return *this;
    }
    ModFile& orders(std::initializer_list<int> list, int songLength) {
        auto& d = bytes_.data();
        // The song length goes at byte 950 and the orders start at 952; byte 951 keeps its zero.
        d[950] = static_cast<std::uint8_t>(songLength);
        int i = 0;
        for (const int order : list)
            d[952 + i++] = static_cast<std::uint8_t>(order);
        return *this;
    }
    // Appends a pattern of zeros; cells can be set through cell().
    ModFile& pattern() {
        // One pattern holds 64 lines of `channels` cells of 4 bytes, so a 4-channel pattern takes
        // 1024 bytes.
        bytes_.fill(static_cast<std::size_t>(channels_) * 256);
        ++patterns_;
        return *this;
    }
    ModFile& cell(int pattern, int line, int track, std::initializer_list<int> b) {
        std::size_t at = 1084 + static_cast<std::size_t>(pattern) * channels_ * 256 +
                         (static_cast<std::size_t>(line) * channels_ + track) * 4;
        for (const int byte : b)
            bytes_.data()[at++] = static_cast<std::uint8_t>(byte);
        return *this;
    }
    // Appends bytes after everything written so far; the tests use this for sample data and for
    // truncated pattern data.
    ModFile& raw(std::initializer_list<std::uint8_t> bytes) {
        bytes_.raw(std::span(bytes.begin(), bytes.size()));
        return *this;
    }
    // Gives tests the buffer, both to push sample bytes and to hand the whole file to importBytes.
    std::vector<std::uint8_t>& bytes() { return bytes_.data(); }

private:
    Bytes bytes_;
    int channels_;
    int patterns_ = 0;
};

TEST(ModImport, CellsInstrumentsAndSongSettings) {
    SinkScope messages;
    ModFile mod(4);
    // Lead has 2 words, finetune 0x0F, volume 64 and a loop of 1 word at 0. Pad has 3 words,
    // finetune 7, volume 0 and a loop of 2 words starting at word 1.
    mod.instrument(1, "lead", 2, 0x0F, 64, 0, 1).instrument(2, "pad", 3, 0x07, 0, 1, 2);
    // The song length of 2 plays only the first two orders, yet order 9 still needs patterns 0 to
    // 9, hence the ten patterns appended below.
    mod.orders({0, 0, 9}, 2);
    for (int i = 0; i < 10; ++i)
        mod.pattern();
    // F20 is expected as speed 0x09 32, the same mapping as the effect table's F20 row.
    mod.cell(0, 0, 0, {0x01, 0xAC, 0x1F, 0x20}); // period 428, instrument 1, F20
    mod.cell(0, 1, 1, {0x10, 0x00, 0x00, 0x00}); // period 0, instrument 16
    mod.cell(0, 2, 3, {0x00, 0x00, 0xFD, 0x15}); // D15
    // These are the sample bytes: lead's 2 words are the first 4 bytes and pad's 3 words are the
    // next 6. Instrument 3 has length 0 and gets no sample.
    mod.raw({0x00, 0x7F, 0x80, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});

    const auto module = importBytes(mod.bytes());
    const Song& song = module->currentSong();
    EXPECT_EQ(messages.sink.statusTexts.front(), "Loading tracker module...");
    EXPECT_EQ(song.name(), "a mod title");
    ASSERT_EQ(song.blockCount(), 10u); // highest order 9, though only 2 are played
    EXPECT_EQ(song.playingSequence(0)->entries(),
              (std::vector{SequenceEntry::block(0), SequenceEntry::block(0)}));
    EXPECT_EQ(song.sections(), SectionSequence{0});

    const Block& block = *song.block(0);
    EXPECT_EQ(block.tracks(), 4);
    EXPECT_EQ(block.lines(), 64);
    // Period 428 becomes note 37, as in PeriodsGiveNotesFromC3.
    EXPECT_EQ(block.note(0, 0), (NoteCell{37, 1}));
    EXPECT_EQ(block.command(0, 0, 0), makeCommand(0x09, 32));
    EXPECT_EQ(block.note(1, 1), (NoteCell{0, 16}));
    EXPECT_EQ(block.command(2, 3, 0), makeCommand(0x1D, 15));

    EXPECT_TRUE(song.flag(songflag::NoSlidesOnFirstTick));
    EXPECT_TRUE(song.flag(songflag::Stereo));
    EXPECT_TRUE(song.bpmMode());
    EXPECT_EQ(song.tempo(), 125);
    EXPECT_EQ(song.ticksPerLine(), 6);
    EXPECT_EQ(song.linesPerBeat(), 4);
    EXPECT_EQ(song.channels(), 4u);
    // Pans repeat left, right, right, left every four tracks across all 32 tracks: track 4 matches
    // track 0 and track 5 matches track 1. Track 32, past the range, is 0.
    for (int track : {0, 3, 4, 7, 28, 31})
        EXPECT_EQ(song.trackPan(track), -16) << track;
    for (int track : {1, 2, 5, 30})
        EXPECT_EQ(song.trackPan(track), 16) << track;
    EXPECT_EQ(song.trackPan(32), 0);

    const Instrument& lead = module->instrument(0);
    EXPECT_EQ(lead.name(), "lead");
    // Volume 64, the MOD maximum, is stored as 127. Finetune 0x0F reads as the signed nibble −1,
    // while 7 stays 7.
    EXPECT_EQ(lead.volume(), 127u);
    EXPECT_EQ(lead.finetune(), -1);
    EXPECT_EQ(lead.loopLength(), 2u); // one word: two frames, and no loop
    EXPECT_FALSE(lead.flag(instflag::Loop));
    const Instrument& pad = module->instrument(1);
    EXPECT_EQ(pad.volume(), 0u);
    EXPECT_EQ(pad.finetune(), 7);
    // Loop fields are in words, so pad's start of 1 word becomes 2 frames and its 2-word length
    // becomes 4 frames.
    EXPECT_EQ(pad.loopStart(), 2u);
    EXPECT_EQ(pad.loopLength(), 4u);
    EXPECT_TRUE(pad.flag(instflag::Loop));

    const SampleData* first = module->sampleData(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->sixteenBit());
    EXPECT_FALSE(first->stereo());
    // Two words give 4 one-byte frames. Each signed byte is scaled by 256: 0x7F gives 0x7F00, 0x80
    // gives −32768 and 0xFF gives −256.
    ASSERT_EQ(first->length(), 4u);
    EXPECT_EQ(first->value(0, 0), 0);
    EXPECT_EQ(first->value(1, 0), 0x7F00);
    EXPECT_EQ(first->value(2, 0), -32768);
    EXPECT_EQ(first->value(3, 0), -256);
    ASSERT_NE(module->sampleData(1), nullptr);
    // Pad's sixth byte is 0x06, so its value is 6 × 256.
    EXPECT_EQ(module->sampleData(1)->value(5, 0), 6 * 256);
    EXPECT_EQ(module->sampleData(2), nullptr);
}

// Instrument 1 is a looping sine of 32 frames a period; the song plays
// patterns 0 and 1, empty until cells are set.
ModFile sineMod() {
    // 128 words make 256 one-byte frames, and the loop of 128 words from 0 repeats the whole
    // sample: 8 sine periods of 32 frames.
    ModFile mod(4);
    mod.instrument(1, "sine", 128, 0, 64, 0, 128);
    mod.orders({0, 1}, 2).pattern().pattern();
    for (int period = 0; period < 8; ++period)
        for (const std::int8_t value : sinePeriod(32))
            mod.bytes().push_back(static_cast<std::uint8_t>(value));
    return mod;
}

TEST(ModImport, NotesPlayAtTheirPitch) {
    SinkScope messages;
    ModFile mod = sineMod();
    // Third byte 0x10 is instrument 1 with effect 0 and argument 0, which the effect table drops,
    // so the note plays unchanged.
    mod.cell(0, 0, 0, {0x01, 0xAC, 0x10, 0x00});  // period 428 ("C-2" there, our "C-4")
    mod.cell(0, 8, 0, {0x00, 0xD6, 0x10, 0x00});  // period 214, an octave up
    mod.cell(0, 16, 0, {0x03, 0x58, 0x10, 0x00}); // period 856, an octave down
    auto module = importBytes(mod.bytes());
    const Rendered rendered = renderSong(*module, 3.0);
    // The Amiga's C-2 plays a sample at 8363 Hz.
    const double middle = 8363.0 / 32;
    // Each note is measured over its own 8 lines and must lie within 0.3% of the expected pitch.
    EXPECT_NEAR(pitchOfLines(rendered, *module, 0, 8), middle, middle * 0.003);
    EXPECT_NEAR(pitchOfLines(rendered, *module, 8, 8), 2 * middle, 2 * middle * 0.003);
    EXPECT_NEAR(pitchOfLines(rendered, *module, 16, 8), middle / 2, middle / 2 * 0.003);
}

// A sine instrument and one pattern for a MOD of `channels` channels.
ModFile sineMod(int channels, const char* tag) {
    // The sample data lands after the single pattern, whose size depends on `channels`.
    ModFile mod(channels, tag);
    mod.instrument(1, "sine", 128, 0, 64, 0, 128);
    mod.orders({0}, 1).pattern();
    for (int period = 0; period < 8; ++period)
        for (const std::int8_t value : sinePeriod(32))
            mod.bytes().push_back(static_cast<std::uint8_t>(value));
    return mod;
}

TEST(ModImport, AVoicePlaysAsLoudWhateverTheChannelCount) {
    SinkScope messages;
    // A full-volume voice on the Amiga: half of its side's full scale, the
    // sine's 127 × 256 peak giving an RMS of 32512 / 2 / sqrt(2).
    const double amiga = 32512.0 / 2 / std::sqrt(2.0);
    // 4, 8 and 32 channels, each chosen through its tag.
    for (const auto& [tag, channels] : {std::pair{"M.K.", 4}, {"8CHN", 8}, {"32CH", 32}}) {
        ModFile mod = sineMod(channels, tag);
        mod.cell(0, 0, 0, {0x01, 0xAC, 0x10, 0x00});
        auto module = importBytes(mod.bytes());
        // Only more channels than the Amiga's can pass full scale.
        EXPECT_EQ(module->currentSong().flag(songflag::SoftClipping), channels > 4) << tag;
        const Rendered rendered = renderSong(*module, 1.0);
        // One voice on track 0 must reach the same RMS, within 1%, at every channel count.
        EXPECT_NEAR(levelOfLines(rendered, *module, 0, 8, 0), amiga, amiga * 0.01) << tag;
    }
}

TEST(ModImport, LoudSongsKeepEveryValueInFloatAndBendSoftlyInSixteenBits) {
    SinkScope messages;
    // Eight channels, the four on the left all at full volume: twice the
    // left's full scale, which the song's own volumes ask for.
    ModFile mod = sineMod(8, "8CHN");
    // Tracks 0, 3, 4 and 7 are the left tracks in the MOD pan pattern checked above.
    for (const int track : {0, 3, 4, 7})
        mod.cell(0, 0, track, {0x01, 0xAC, 0x10, 0x00});
    auto module = importBytes(mod.bytes());
    ScratchFolder folder;
    Player player;
    SongRecorder recorder(player);
    RecordSettings settings;
    settings.askBeforeOverwriting = false;
    // Both files stop after 22050 frames; the 32-bit run writes float samples and the 16-bit run
    // writes integers.
    settings.maxFrames = 22050;
    settings.bits = 32;
    recorder.record(*module, folder.file("float.wav"), settings);
    settings.bits = 16;
    recorder.record(*module, folder.file("sixteen.wav"), settings);
    const std::vector<std::uint8_t> floats = readWholeFile(folder.file("float.wav"));
    const std::vector<std::uint8_t> words = readWholeFile(folder.file("sixteen.wav"));
    // Sample data starts at byte 58 of the float file and at byte 44 of the 16-bit file.
    constexpr std::size_t kFloatData = 58, kWordData = 44;
    // Both files must hold the same number of samples before they are compared one by one.
    ASSERT_EQ((floats.size() - kFloatData) / 4, (words.size() - kWordData) / 2);
    float loudest = 0;
    for (std::size_t i = 0; kFloatData + 4 * i + 4 <= floats.size(); ++i) {
        float value = 0;
        std::memcpy(&value, &floats[kFloatData + 4 * i], 4);
        loudest = std::max(loudest, std::fabs(value));
        const auto word =
            static_cast<std::int16_t>(words[kWordData + 2 * i] | words[kWordData + 2 * i + 1] << 8);
        // Every 16-bit sample must equal softClip16 of its float counterpart scaled by 32768 and
        // rounded. Loud passages are therefore bent by the soft clip, not cut off at full scale.
        ASSERT_EQ(word, softClip16(std::round(value * 32768.0))) << i;
    }
    // A peak above 1.9 shows that the float file keeps values far past full scale instead of
    // limiting them.
    EXPECT_GT(loudest, 1.9f);
}

TEST(ModImport, SpeedZeroStopsTheSongThere) {
    SinkScope messages;
    ModFile mod = sineMod();
    mod.cell(0, 0, 0, {0x01, 0xAC, 0x10, 0x00});
    // Third byte 0x0F with argument 0x00 is effect F00, on track 2.
    mod.cell(1, 10, 2, {0x00, 0x00, 0x0F, 0x00}); // F00 on line 10 of the second pattern
    auto module = importBytes(mod.bytes());
    // F00 is stored as 0x0F 0xFE, as in the effect table.
    EXPECT_EQ(module->currentSong().block(1)->command(10, 2, 0), makeCommand(0x0F, 0xFE));
    const Rendered rendered = renderSong(*module, 60.0);
    EXPECT_TRUE(rendered.ended);
    // Every line before the stop is heard, and nothing after it.
    EXPECT_EQ(rendered.frames(), framesOfLines(*module, 64 + 10));
}

TEST(ModImport, ChannelTagsGiveTheTrackCount) {
    SinkScope messages;
    for (const auto& [tag, channels] :
         {std::pair{"6CHN", 6}, {"8CHN", 8}, {"12CH", 12}, {"32CH", 32}, {"SORX", 8}}) {
        ModFile mod(channels, tag);
        // One empty pattern sized for `channels`, so each file's patterns match its tag.
        mod.pattern();
        const auto module = importBytes(mod.bytes());
        EXPECT_EQ(module->currentSong().channels(), static_cast<std::uint32_t>(channels)) << tag;
        EXPECT_EQ(module->currentSong().block(0)->tracks(), channels) << tag;
    }
}

TEST(ModImport, AFileEndingInsideThePatternsKeepsWhatItHas) {
    SinkScope messages;
    ModFile mod(4);
    mod.orders({0, 1, 2}, 3).pattern().cell(0, 63, 3, {0x01, 0xAC, 0x10, 0x00});
    mod.raw({0x01, 0xAC, 0x20, 0x00}); // the first cell of pattern 1, then the file ends
    const auto module = importBytes(mod.bytes());
    const Song& song = module->currentSong();
    ASSERT_EQ(song.blockCount(), 2u); // pattern 2 is not created
    EXPECT_EQ(song.block(0)->note(63, 3), (NoteCell{37, 1}));
    EXPECT_EQ(song.block(1)->note(0, 0), (NoteCell{37, 2}));
    // The rest of pattern 1 reads as empty cells.
    EXPECT_EQ(song.block(1)->note(0, 1), (NoteCell{}));
    // The sequence keeps all three orders even though pattern 2 was never read.
    EXPECT_EQ(song.playingSequence(0)->count(), 3u);
}

TEST(ModImport, SamplesLongerThanTheFileAreRefusedAsCorrupted) {
    SinkScope messages;
    ModFile mod(4);
    // 0x8000 words is 65536 bytes, far more than the file holds after its header and one pattern.
    mod.instrument(1, "big", 0x8000, 0, 64, 0, 0).pattern();
    try {
        importBytes(mod.bytes());
        FAIL() << "imported";
    } catch (const SX_Error_File& error) {
        // The import must fail with a file error carrying this text, not with a shorter sample.
        EXPECT_EQ(error.text(), "Error loading tracker module!\nFile seems to be corrupted.");
    }
}

TEST(ModImport, AFileWithoutPatternsStillHasABlock) {
    SinkScope messages;
    ModFile mod(4);
    // No orders, no patterns and no samples: only the 1084-byte header.
    const auto module = importBytes(mod.bytes());
    // The importer still creates one block, with as many tracks as the tag's channel count.
    ASSERT_EQ(module->currentSong().blockCount(), 1u);
    EXPECT_EQ(module->currentSong().block(0)->tracks(), 4);
}

} // namespace
} // namespace sx::test
