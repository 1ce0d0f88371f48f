// FLAC, Ogg Vorbis, Ogg Opus and MP3 samples load through the sound
// library; the files are made here with the library itself (sox writes
// neither Opus nor, everywhere, MP3), and with sox from a WAVE where it is
// installed. FLAC is lossless, so it loads to exactly the values it was
// made from; the lossy formats keep the rate, the channels and the level.

#include "app/errors.h"
#include "recording_sink.h"
#include "sample_test_support.h"
#include "samples/sample_file.h"
#include "samples/sound_library.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace sx {
namespace {

using test::TempDir;

// A chord of two sines at 70 % of full scale, interleaved.
std::vector<std::int16_t> chord(std::uint32_t frames, int channels, std::uint32_t rate) {
    std::vector<std::int16_t> values;
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        for (int c = 0; c < channels; ++c) {
            const double v = 0.35 * std::sin(2 * std::numbers::pi * 440 * t) +
                             0.35 * std::sin(2 * std::numbers::pi * (660 + 110 * c) * t);
            values.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
        }
    }
    return values;
}

// Writes `values` through the library; false when it cannot make the format.
bool writeWithLibrary(const std::string& path, int format, int channels, std::uint32_t rate,
                      const std::vector<std::int16_t>& values) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t frames = static_cast<sf_count_t>(values.size()) / channels;
    const bool written = sf_writef_short(file, values.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// The library's own decoding of a file, interleaved.
std::vector<std::int16_t> readWithLibrary(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<std::int16_t> values;
    std::vector<std::int16_t> block(1024 * static_cast<std::size_t>(info.channels));
    sf_count_t got = 0;
    while ((got = sf_readf_short(file, block.data(), 1024)) > 0)
        values.insert(values.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    return values;
}

// The sound's energy: silence a coder adds around it does not change it.
double energy(const std::vector<std::int16_t>& values) {
    double sum = 0;
    for (const std::int16_t v : values)
        sum += static_cast<double>(v) * v;
    return sum;
}

double decibelsBetween(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    return 10 * std::log10(energy(a) / energy(b));
}

struct LibraryCase {
    const char* name;
    int format;
    int channels;
    std::uint32_t rate;
    bool lossless;
    bool eightBit;
};

TEST(LibraryFormats, SamplesTheLibraryWritesLoadWithTheirRateChannelsAndSound) {
    const LibraryCase cases[] = {
        {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, true, false},
        {"s8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 1, 8000, true, true},
        {"v.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050, false, false},
        {"o.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, false, false},
        {"m.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, false, false},
    };
    TempDir dir;
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> source = chord(c.rate / 5, c.channels, c.rate);
        if (c.eightBit)
            for (std::int16_t& v : source)
                v = static_cast<std::int16_t>(v & 0xFF00);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeWithLibrary(path, c.format, c.channels, c.rate, source))
            << sf_strerror(nullptr);
        Module module;
        loadSampleFile(module, 0, path, false);
        const SampleData* data = module.sampleData(0);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->stereo(), c.channels == 2);
        EXPECT_EQ(data->sixteenBit(), !c.eightBit);
        EXPECT_EQ(module.instrument(0).defaultFrequency(), c.rate);
        EXPECT_FALSE(module.instrument(0).flag(instflag::Loop));
        // Exactly the library's decoding, which for FLAC is the source.
        const std::vector<std::int16_t> loaded = test::interleavedValues(*data);
        EXPECT_EQ(loaded, readWithLibrary(path));
        if (c.lossless) {
            EXPECT_EQ(loaded, source);
            continue;
        }
        // A lossy coder may add some frames of delay or padding and loses
        // a little (the MP3 encoder about 2 dB of this short chord).
        EXPECT_NEAR(static_cast<double>(data->length()), c.rate / 5.0, c.rate / 5.0 * 0.3);
        EXPECT_NEAR(decibelsBetween(loaded, source), 0.0, 3.0);
    }
}

TEST(LibraryFormats, BrokenFilesGiveAMessageAndKeepTheSlot) {
    test::SinkScope quiet;
    TempDir dir;
    const std::vector<std::int16_t> source = chord(4000, 1, 8000);
    const std::string good = dir.file("good.flac");
    ASSERT_TRUE(writeWithLibrary(good, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, source));
    std::vector<std::uint8_t> bytes = test::readFile(good);
    const std::vector<std::uint8_t> headOnly(bytes.begin(), bytes.begin() + 20);
    std::vector<std::uint8_t> noise = bytes;
    for (std::size_t i = 60; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 77);
    const std::vector<std::uint8_t> oggGarbage = {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8};
    const std::string fourChannels = dir.file("four.flac");
    ASSERT_TRUE(writeWithLibrary(fourChannels, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 4, 8000,
                                 std::vector<std::int16_t>(400, 1000)));

    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.write("head.flac", headOnly), "cannot be decoded"},
        {dir.write("garbage.ogg", oggGarbage), "cannot be decoded"},
        {fourChannels, "more than two channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Module module;
        module.setSampleData(0, test::randomSample(10, false, false, 1));
        try {
            loadSampleFile(module, 0, c.path, false);
            ADD_FAILURE() << "loaded";
        } catch (const SX_Error_File& error) {
            EXPECT_NE(error.text().find(c.message), std::string::npos) << error.text();
        }
        ASSERT_NE(module.sampleData(0), nullptr);
        EXPECT_EQ(module.sampleData(0)->length(), 10u);
    }
    // A damaged stream either fails with a message or loads what decodes:
    // it never ends the program or claims more than it holds.
    Module module;
    try {
        loadSampleFile(module, 0, dir.write("noise.flac", noise), false);
        EXPECT_LE(module.sampleData(0)->length(), 4000u);
    } catch (const SX_Error_File&) {
    }
}

TEST(LibraryFormats, OnlyTheirMagicOrAnMp3NameSendsAFileToTheLibrary) {
    const std::vector<std::uint8_t> frameHeader = {0xFF, 0xFB, 0x90, 0x64};
    EXPECT_EQ(libraryFormatOf(frameHeader, "song.MP3"), LibraryFormat::Mp3);
    EXPECT_EQ(libraryFormatOf(frameHeader, "drum.raw"), std::nullopt);
    EXPECT_EQ(libraryFormatOf(std::vector<std::uint8_t>{'I', 'D', '3', 4}, "x"),
              LibraryFormat::Mp3);
    EXPECT_EQ(libraryFormatOf(std::vector<std::uint8_t>{'f', 'L', 'a', 'C'}, "x"),
              LibraryFormat::Flac);
    // Our own readers keep their formats, whatever the name says.
    EXPECT_EQ(libraryFormatOf(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}, "a.mp3"),
              std::nullopt);
    // A raw sample that happens to start like an MPEG frame stays raw.
    TempDir dir;
    Module module;
    loadSampleFile(module, 0, dir.write("beep.raw", {0xFF, 0xFB, 0x90, 0x64, 1, 2}), false);
    EXPECT_EQ(module.sampleData(0)->length(), 6u);
}

TEST(LibraryFormats, FlacAndOggThatSoxMakesFromAWaveLoadToItsValues) {
    if (!test::haveSox()) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    const std::string wave = dir.file("source.wav");
    int status = -1;
    test::runCommand("sox -n -r 22050 -c 2 -b 16 '" + wave +
                         "' synth 0.2 sine 440 sine 1234 gain -3 2>/dev/null",
                     &status);
    ASSERT_EQ(status, 0);
    Module source;
    loadSampleFile(source, 0, wave, false);
    const std::vector<std::int16_t> expected = test::interleavedValues(*source.sampleData(0));
    for (const char* name : {"made.flac", "made.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        test::runCommand("sox '" + wave + "' '" + path + "' 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        Module module;
        loadSampleFile(module, 0, path, false);
        const std::vector<std::int16_t> loaded = test::interleavedValues(*module.sampleData(0));
        EXPECT_EQ(module.instrument(0).defaultFrequency(), 22050u);
        EXPECT_TRUE(module.sampleData(0)->stereo());
        if (std::string_view(name).ends_with(".flac")) {
            EXPECT_EQ(loaded, expected);
        } else {
            EXPECT_EQ(loaded.size(), expected.size());
            EXPECT_NEAR(decibelsBetween(loaded, expected), 0.0, 0.5);
        }
    }
}

} // namespace
} // namespace sx
