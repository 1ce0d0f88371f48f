/*
 * Tests the song recorder end to end. Each test builds a short stereo song in a fixture, records
 * it into a temporary file, then reads the bytes back and checks the file size, the header fields
 * and the sample encoding. Where sox and soxi are installed, they also report the file's rate,
 * channels, width, length and type. Other tests cover the static helpers convert and pauseMs, how
 * options become settings, stopping through the speed callback or from another thread, and a
 * destination that cannot be opened.
 */
#include "player_fixture.h"

#include "player/song_recorder.h"

#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace sx::test {
namespace {

// An ifstream that failed to open yields no characters, so a missing file reads as an empty
// vector.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Each byte promotes to int before the shift, so only the top byte is cast: a byte of 0x80 or
    // more shifted by 24 would overflow a signed int. For example, bytes 2C 01 00 00 give 300.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The same value read most significant byte first, with the cast on the byte shifted by 24 for
    // the same reason.
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// soxi's answer for one property of a file, or "" when soxi is missing.
std::string soxi(const std::string& flag, const std::string& path) {
    // The path is single-quoted for the shell. Errors go to /dev/null, so a missing soxi gives
    // empty text, which callers take as "not installed".
    const std::string command = "soxi " + flag + " '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::array<char, 128> buffer{};
    std::string text;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        text += buffer.data();
    ::pclose(pipe);
    // Strips the trailing newline and spaces so the result compares directly with strings such as
    // "22050".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Samples (of all channels) that sox decodes from a file.
std::uint64_t soxSamples(const std::string& path) {
    // sox writes its stat report to stderr, so 2>&1 brings it into the pipe.
    const std::string command = "sox '" + path + "' -n stat 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    std::array<char, 256> line{};
    std::uint64_t samples = 0;
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        unsigned long long value = 0;
        // Only the "Samples read:" line matches. If no line matches, the result stays 0.
        if (std::sscanf(line.data(), "Samples read: %llu", &value) == 1) samples = value;
    }
    ::pclose(pipe);
    return samples;
}

std::string tempPath(const std::string& name) {
    // The process id in the name keeps concurrent runs of the test binary from sharing files.
    return (std::filesystem::temp_directory_path() /
            ("sonorix-rec-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// A stereo song of one 4-line block that ends by itself.
struct RecorderFixture : PlayerFixture {
    RecorderFixture() {
        frequencyChoice = 1; // 22050 Hz
        song0().setFlag(songflag::Stereo, true);
        block0().resize(4, 4);
        endAfterBlock0();
        note(0, 0, kNote);
    }
    // 4 lines of 6 ticks at 22050 Hz: 440 frames and 65530/65536 per tick.
    static inline const std::uint64_t kFrames = framesOfTicks(4 * 6, 440, 65530);
};

// headerBytes counts everything before the samples; the file must be exactly headerBytes plus
// frames × 2 channels × bits/8.
struct FormatCase {
    const char* name;
    RecordFormat format;
    std::uint32_t bits;
    const char* soxType; // empty: sox cannot tell (raw)
    std::size_t headerBytes;
};

class RecorderFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(RecorderFormatTest, FileHoldsTheWholeSongWithItsProperties) {
    const FormatCase& c = GetParam();
    RecorderFixture f;
    const std::string path = tempPath(c.name);
    SongRecorder recorder(*f.player);
    RecordSettings settings;
    settings.format = c.format;
    settings.bits = c.bits;
    const RecordProgress progress = recorder.record(f.module, path, settings);

    EXPECT_TRUE(progress.songEnded);
    EXPECT_EQ(progress.frames(), RecorderFixture::kFrames);
    EXPECT_FALSE(f.player->soundActive());
    const auto bytes = readFile(path);
    // The expected data size. For Wave16 this is kFrames × 2 × 2 bytes after a 44-byte header.
    const std::uint64_t data = RecorderFixture::kFrames * 2 * (c.bits / 8);
    ASSERT_EQ(bytes.size(), c.headerBytes + data);

    // Raw files carry an empty soxType, so this first-character check skips the sox probes for
    // them.
    if (*c.soxType != 0) {
        const std::string rate = soxi("-r", path);
        // Only this first probe decides the skip; the later ones assume soxi answered here.
        if (rate.empty()) GTEST_SKIP() << "soxi is not installed";
        EXPECT_EQ(rate, "22050");
        EXPECT_EQ(soxi("-c", path), "2");
        EXPECT_EQ(soxi("-b", path), std::to_string(c.bits));
        // soxi leaves the length of MAUD files open; sox decodes them whole.
        if (c.format != RecordFormat::Maud) {
            EXPECT_EQ(soxi("-s", path), std::to_string(RecorderFixture::kFrames));
        }
        // soxSamples counts the values of both channels, hence twice the frame count.
        EXPECT_EQ(soxSamples(path), 2 * RecorderFixture::kFrames);
        EXPECT_EQ(soxi("-t", path), c.soxType);
    }
    std::filesystem::remove(path);
}

// The name field becomes each case's test suffix. WaveFloat expects a 58-byte header rather than
// 44. Raw16 expects 8 bytes of marker and Raw8 none.
INSTANTIATE_TEST_SUITE_P(Recorder, RecorderFormatTest,
                         testing::Values(FormatCase{"Wave16", RecordFormat::Wave, 16, "wav", 44},
                                         FormatCase{"Wave8", RecordFormat::Wave, 8, "wav", 44},
                                         FormatCase{"Aiff16", RecordFormat::Aiff, 16, "aiff", 54},
                                         FormatCase{"Aiff8", RecordFormat::Aiff, 8, "aiff", 54},
                                         FormatCase{"Wave24", RecordFormat::Wave, 24, "wav", 44},
                                         FormatCase{"WaveFloat", RecordFormat::Wave, 32, "wav", 58},
                                         FormatCase{"Aiff24", RecordFormat::Aiff, 24, "aiff", 54},
                                         FormatCase{"Maud16", RecordFormat::Maud, 16, "maud", 60},
                                         FormatCase{"Raw16", RecordFormat::Raw, 16, "", 8},
                                         FormatCase{"Raw8", RecordFormat::Raw, 8, "", 0}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return info.param.name;
                         });

// Default settings give 4 bytes per frame here, that is 16-bit stereo, so each size below is
// written in terms of 4 × n.
TEST(RecorderHeaders, SizesArePatchedAfterRecording) {
    RecorderFixture f;
    SongRecorder recorder(*f.player);
    const std::uint64_t n = RecorderFixture::kFrames;

    const std::string wave = tempPath("patch.wav");
    recorder.record(f.module, wave, {});
    const auto w = readFile(wave);
    // Offset 40 is the data size. Offset 4 is the RIFF size, which is data + 36: the 44-byte
    // header less its first 8 bytes.
    EXPECT_EQ(le32(w, 40), 4 * n);
    EXPECT_EQ(le32(w, 4), 4 * n + 36);

    RecordSettings aiffSettings;
    aiffSettings.format = RecordFormat::Aiff;
    const std::string aiff = tempPath("patch.aiff");
    recorder.record(f.module, aiff, aiffSettings);
    const auto a = readFile(aiff);
    EXPECT_EQ(be32(a, 22), n);         // COMM frames = data bytes / 4
    EXPECT_EQ(be32(a, 42), 4 * n + 8); // SSND size
    // The FORM size covers the whole file except its own 8-byte chunk header.
    EXPECT_EQ(be32(a, 4), a.size() - 8);

    RecordSettings maudSettings;
    maudSettings.format = RecordFormat::Maud;
    const std::string maud = tempPath("patch.maud");
    recorder.record(f.module, maud, maudSettings);
    const auto m = readFile(maud);
    EXPECT_EQ(be32(m, 56), 4 * n);
    EXPECT_EQ(be32(m, 20), 2 * n); // samples of both channels
    EXPECT_EQ(be32(m, 4), m.size() - 8);
    for (const auto& path : {wave, aiff, maud})
        std::filesystem::remove(path);
}

// 96000 does not fit in 16 bits, so a header that kept only 16 bits of the rate would read back
// wrong. The soxi check runs only when soxi answers.
TEST(RecorderHeaders, RatesAbove65535HzFillTheirWholeFields) {
    RecorderFixture f;
    f.frequencyChoice = 4; // 96000 Hz
    SongRecorder recorder(*f.player);
    for (const RecordFormat format : {RecordFormat::Wave, RecordFormat::Aiff, RecordFormat::Maud}) {
        RecordSettings settings;
        settings.format = format;
        // One path serves all three formats: each recording overwrites the last, and the file is
        // removed each pass.
        const std::string path = tempPath("rate96k");
        const RecordProgress progress = recorder.record(f.module, path, settings);
        EXPECT_EQ(progress.rate, 96000u);
        const std::string rate = soxi("-r", path);
        if (!rate.empty()) {
            EXPECT_EQ(rate, "96000") << static_cast<int>(format);
        }
        std::filesystem::remove(path);
    }
}

// The 16-bit values sox decodes from a file.
std::vector<std::uint8_t> soxDecoded(const std::string& path, int bits) {
    // Decoding to headerless signed samples of the given width lets a WAV and a FLAC be compared
    // byte for byte, whatever their containers.
    const std::string command =
        "sox '" + path + "' -t raw -e signed -b " + std::to_string(bits) + " - 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::uint8_t> out;
    if (pipe == nullptr) return out;
    std::array<std::uint8_t, 4096> buffer{};
    // Reads until fread returns 0, at end of stream or on error.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    ::pclose(pipe);
    return out;
}

TEST(RecorderFlac, FlacHoldsExactlyTheValuesOfTheWaveOfTheSameWidth) {
    // Unlike the soxi-based tests, this one cannot check anything without sox, so it skips
    // outright.
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    for (const std::uint32_t bits : {16u, 24u}) {
        RecorderFixture f;
        SongRecorder recorder(*f.player);
        RecordSettings settings;
        settings.bits = bits;
        const std::string wave = tempPath("same.wav");
        const std::string flac = tempPath("same.flac");
        recorder.record(f.module, wave, settings);
        // Only the format changes between the two recordings, so both hold the same render of the
        // song.
        settings.format = RecordFormat::Flac;
        const RecordProgress progress = recorder.record(f.module, flac, settings);
        EXPECT_EQ(progress.frames(), RecorderFixture::kFrames);
        EXPECT_EQ(soxi("-t", flac), "flac");
        EXPECT_EQ(soxi("-b", flac), std::to_string(bits));
        const auto fromWave = soxDecoded(wave, static_cast<int>(bits));
        // This length check confirms sox decoded the whole WAV before the FLAC is compared against
        // it.
        ASSERT_EQ(fromWave.size(), RecorderFixture::kFrames * 2 * (bits / 8));
        EXPECT_EQ(soxDecoded(flac, static_cast<int>(bits)), fromWave) << bits << "-bit";
        for (const auto& path : {wave, flac})
            std::filesystem::remove(path);
    }
}

// A 32-bit FLAC must be refused with SX_Error_Misc, with no file created and the player not left
// sounding.
TEST(RecorderFlac, WidthsAFormatCannotHoldAreRefusedBeforeAnythingIsWritten) {
    RecorderFixture f;
    SongRecorder recorder(*f.player);
    RecordSettings settings;
    settings.format = RecordFormat::Flac;
    settings.bits = 32;
    const std::string path = tempPath("refused.flac");
    EXPECT_THROW(recorder.record(f.module, path, settings), SX_Error_Misc);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(f.player->soundActive());
}

TEST(RecorderHeaders, RawFilesAreUnsignedOrBigEndianBehindTheMarker) {
    RecorderFixture f;
    // With silence, the first 8-bit value shows how zero is stored: unsigned, so 0x80.
    f.block0().note(0, 0) = {}; // silence shows the encoding of zero
    SongRecorder recorder(*f.player);
    RecordSettings settings;
    settings.format = RecordFormat::Raw;
    settings.bits = 8;
    const std::string raw8 = tempPath("raw8");
    recorder.record(f.module, raw8, settings);
    const auto b8 = readFile(raw8);
    ASSERT_FALSE(b8.empty());
    EXPECT_EQ(b8[0], 0x80);

    // A positive value shows the byte order.
    f.block0().note(0, 0) = NoteCell{PlayerFixture::kNote, 1};
    // The 16-bit raw file starts with the 8-byte marker "Raw16Bit"; the first sample follows at
    // offset 8.
    settings.bits = 16;
    const std::string raw16 = tempPath("raw16");
    recorder.record(f.module, raw16, settings);
    const auto b16 = readFile(raw16);
    ASSERT_GT(b16.size(), 10u);
    EXPECT_EQ(std::string(b16.begin(), b16.begin() + 8), "Raw16Bit");
    // Read high byte first: the value comes out positive only if the file is big-endian.
    const auto value = static_cast<std::int16_t>(b16[8] << 8 | b16[9]);
    EXPECT_GT(value, 0);
    for (const auto& path : {raw8, raw16})
        std::filesystem::remove(path);
}

TEST(RecorderConvert, NormalClippingLimitsBothWidths) {
    // 40000 and -40000 lie outside the 16-bit range, so they test clipping at both ends.
    std::vector<std::int32_t> values = {40000, -40000, 256, -1};
    std::vector<std::int32_t> copy = values;
    // convert packs the values in place into the vector's own storage and returns the bytes used:
    // 4 values × 2 bytes = 8.
    ASSERT_EQ(SongRecorder::convert(copy, 16, false, false), 8u);
    const auto* words = reinterpret_cast<const std::int16_t*>(copy.data());
    EXPECT_EQ(words[0], 32767);
    EXPECT_EQ(words[1], -32768);
    EXPECT_EQ(words[2], 256);
    EXPECT_EQ(words[3], -1);

    copy = values;
    ASSERT_EQ(SongRecorder::convert(copy, 8, false, false), 4u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy.data());
    // The 8-bit results are unsigned: the two clipped values give 255 and 0. 256 gives 0x81 and -1
    // gives 0x7F, matching the 16-bit value's high byte plus 0x80.
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0x81);
    EXPECT_EQ(bytes[3], 0x7F);
}

TEST(RecorderPacing, PausePerBlockFollowsTheSpeed) {
    // 4096 values of stereo at 44100 Hz play for 46.4 ms.
    EXPECT_EQ(SongRecorder::pauseMs(2, 44100, 100), 46u);
    // The third argument scales the pause as a percentage: 1000 gives 4.64 ms, 10 gives 464 ms.
    // Mono at 11025 Hz is 4096 frames, or 371.5 ms. Fractions are dropped, so the results are 46,
    // 4 and 371.
    EXPECT_EQ(SongRecorder::pauseMs(2, 44100, 1000), 4u);
    EXPECT_EQ(SongRecorder::pauseMs(2, 44100, 10), 464u);
    EXPECT_EQ(SongRecorder::pauseMs(1, 11025, 100), 371u);
}

TEST(RecorderLimits, MaxFramesStopsASongThatLoops) {
    RecorderFixture f;
    // A sequence of block 0 alone, with no ending entry, never stops by itself, so only maxFrames
    // ends it.
    f.song0().playingSequence(0)->entries() = {SequenceEntry::block(0)}; // loops forever
    SongRecorder recorder(*f.player);
    RecordSettings settings;
    settings.maxFrames = 10000;
    const std::string path = tempPath("limit.wav");
    const RecordProgress progress = recorder.record(f.module, path, settings);
    EXPECT_FALSE(progress.songEnded);
    EXPECT_EQ(progress.frames(), 10000u);
    // A 44-byte WAV header plus 10000 frames of 4 bytes.
    EXPECT_EQ(readFile(path).size(), 44u + 40000u);
    std::filesystem::remove(path);
}

TEST(RecorderOptions, TheDialogsSettingsComeFromTheOptions) {
    Options& table = options();
    // options() is shared, so each key's current value is kept here and written back at the end;
    // later tests then see an unchanged table.
    const auto keep = [&](std::uint32_t key) { return std::pair{key, table.get(key)}; };
    const std::pair<std::uint32_t, std::int32_t> saved[] = {
        keep(optkey::RecordAsSampleFileFormat),    keep(optkey::RecordAsSampleSampleFormat),
        keep(optkey::PlaybackResolution),          keep(optkey::RecordAsSampleStopAtSongEnd),
        keep(optkey::RecordAsSamplePasses),        keep(optkey::RecordAsSampleFadeSeconds),
        keep(optkey::RecordAsSampleRecordingSpeed)};

    // These expectations hold only for a table in its default state.
    RecordSettings defaults = recordSettingsFromOptions();
    EXPECT_EQ(defaults.format, RecordFormat::Wave);
    EXPECT_EQ(defaults.bits, 16u);
    EXPECT_EQ(defaults.repeatPasses, 1u); // "Stop at End of Song" is on
    EXPECT_EQ(defaults.fadeSeconds, 0.0);

    // File format 4 is expected to map to FLAC, and sample format 1 to 24 bits.
    table.set(optkey::RecordAsSampleFileFormat, 4);
    table.set(optkey::RecordAsSampleSampleFormat, 1);
    table.set(optkey::RecordAsSamplePasses, 3);
    table.set(optkey::RecordAsSampleFadeSeconds, 8);
    RecordSettings chosen = recordSettingsFromOptions();
    EXPECT_EQ(chosen.format, RecordFormat::Flac);
    EXPECT_EQ(chosen.bits, 24u);
    EXPECT_EQ(chosen.repeatPasses, 3u);
    EXPECT_EQ(chosen.fadeSeconds, 8.0);

    // With sample format 0 and playback resolution 0 the width is expected to be 8 bits. A
    // stop-at-end value of 0 turns repeat passes off.
    table.set(optkey::RecordAsSampleStopAtSongEnd, 0);
    table.set(optkey::RecordAsSampleSampleFormat, 0);
    table.set(optkey::PlaybackResolution, 0);
    chosen = recordSettingsFromOptions();
    EXPECT_EQ(chosen.repeatPasses, 0u); // records until the song stops by itself
    EXPECT_EQ(chosen.bits, 8u);
    for (const auto& [key, value] : saved)
        table.set(key, value);
}

TEST(RecorderPacing, TheSpeedIsReadAgainForEveryPauseAndStopCutsItShort) {
    // A song that loops. The dialog's speed field is read for every pause;
    // STOP, pressed with the speed turned down to 10 % (a pause of near
    // half a second), ends the recording after the block being made.
    RecorderFixture f;
    f.song0().playingSequence(0)->entries() = {SequenceEntry::block(0)};
    SongRecorder recorder(*f.player);
    RecordSettings settings;
    int asked = 0;
    // The first two calls ask for 1000 %. The third requests a stop and then slows to 10 %, so a
    // long pause would follow if the stop did not cut it short.
    settings.currentSpeed = [&] {
        if (++asked < 3) return std::uint32_t{1000};
        recorder.requestStop();
        return std::uint32_t{10};
    };
    const std::string path = tempPath("speed.wav");
    const RecordProgress progress = recorder.record(f.module, path, settings);
    // Exactly three reads shows that no pause or block followed the stop.
    EXPECT_EQ(asked, 3);
    // Three blocks of kBlockValues values at 2 bytes each: the block made after the stop request
    // is still written.
    EXPECT_EQ(progress.dataBytes, 3 * SongRecorder::kBlockValues * 2);
    std::filesystem::remove(path);
}

TEST(RecorderThreads, PlayerStoppedFromAnotherThreadEndsTheFileCleanly) {
    // The desktop program records on a thread of its own; a song switch or
    // Stop on the main thread stops the player under its feet. The
    // recording ends there with a whole file (and, under the thread
    // sanitizer, without a race on what the fill reads).
    RecorderFixture f;
    f.song0().playingSequence(0)->entries() = {SequenceEntry::block(0)}; // loops forever
    SongRecorder recorder(*f.player);
    // Atomic because the worker's callback increments it while the main thread polls it.
    std::atomic<int> blocks{0};
    RecordProgress progress;
    const std::string path = tempPath("stopped.wav");
    std::thread worker([&] {
        // Returning true from the progress callback lets the recording go on.
        progress = recorder.record(f.module, path, {}, [&blocks](const RecordProgress&) {
            ++blocks;
            return true;
        });
    });
    // Waits for three blocks so that the stop lands in the middle of a recording.
    while (blocks < 3)
        std::this_thread::yield();
    f.player->stop();
    worker.join();
    // A player stopped from outside counts as the song ending.
    EXPECT_TRUE(progress.songEnded);
    const std::vector<std::uint8_t> bytes = readFile(path);
    // The file must hold the full header plus exactly the data reported, and both size fields must
    // agree with dataBytes.
    ASSERT_EQ(bytes.size(), 44 + progress.dataBytes);
    EXPECT_EQ(le32(bytes, 40), progress.dataBytes);
    EXPECT_EQ(le32(bytes, 4), progress.dataBytes + 36);
    std::filesystem::remove(path);
}

TEST(RecorderErrors, UnwritableDestinationGivesTheFileMessage) {
    RecorderFixture f;
    SongRecorder recorder(*f.player);
    try {
        // The folder does not exist, so opening the file fails. The message must name the path
        // exactly as given.
        recorder.record(f.module, "/nonexistent-folder/out.wav", {});
        FAIL() << "recording into a missing folder succeeded";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Can't open file \"/nonexistent-folder/out.wav\".");
    }
    // After the failure, the player must not be left sounding.
    EXPECT_FALSE(f.player->soundActive());
}

} // namespace
} // namespace sx::test
