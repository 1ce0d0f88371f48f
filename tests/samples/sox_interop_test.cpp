// sox is the outside reference: what sox writes we read to the values sox
// reads, and what we write sox reads back to our values.

#include "app/errors.h"
#include "sample_test_support.h"
#include "samples/sample_file.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using test::TempDir;

// Decodes a file through sox into signed 16-bit little-endian raw samples on standard output, the
// one form both directions of the test compare against. A non-zero exit status fails the check,
// and the bytes returned then may be empty.
std::vector<std::int16_t> soxValues(const std::string& path) {
    int status = -1;
    const auto bytes =
        test::runCommand("sox '" + path + "' -t raw -e signed -b 16 -L - 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << "sox could not read " << path;
    return test::asInt16(bytes);
}

// One file for sox to generate: the sox encoding options, plus the channel count and bit depth the
// loader is expected to report for it.
struct SoxWritten {
    const char* name;
    const char* options; // sox output options
    int channels;
    int bits;
};

// Each case has sox synthesise 0.05 s of sines at 16000 Hz in one container and encoding, loads
// it, and requires the same layout, rate and sample values that sox itself decodes from that file.
TEST(SoxInterop, FilesSoxWritesLoadToTheValuesSoxReads) {
    if (!test::haveSox()) GTEST_SKIP() << "sox is not installed";
    const SoxWritten cases[] = {
        {"u8.wav", "-e unsigned -b 8", 1, 8},  {"s16.wav", "-e signed -b 16", 2, 16},
        {"s8.aiff", "-e signed -b 8", 1, 8},   {"s16.aiff", "-e signed -b 16", 2, 16},
        {"s8st.aiff", "-e signed -b 8", 2, 8}, {"m.8svx", "-e signed -b 8", 1, 8},
        {"st.8svx", "-e signed -b 8", 2, 8},   {"8.maud", "-e unsigned -b 8", 1, 8},
        {"16.maud", "-e signed -b 16", 2, 16}, {"u8st.wav", "-e unsigned -b 8", 2, 8},
    };
    TempDir dir;
    for (const SoxWritten& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        int status = -1;
        // "-n" gives sox a null input, so the file holds only the synthesised sound; "-r 16000" is
        // the rate the loader must carry into the instrument's default frequency.
        test::runCommand("sox -n -r 16000 -c " + std::to_string(c.channels) + " " + c.options +
                             " '" + path + "' synth 0.05 sine 440 sine 1234 gain -3 2>/dev/null",
                         &status);
        ASSERT_EQ(status, 0) << "sox could not write " << c.name;
        Module module;
        loadSampleFile(module, 0, path, false);
        const SampleData* data = module.sampleData(0);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->stereo(), c.channels == 2);
        EXPECT_EQ(data->sixteenBit(), c.bits == 16);
        EXPECT_EQ(module.instrument(0).defaultFrequency(), 16000u);
        const auto expected = soxValues(path);
        // Guards against a vacuous match: if sox failed to decode, an empty expectation could
        // otherwise equal an empty load.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(test::interleavedValues(*data), expected);
    }
}

struct OurFormat {
    SampleSaveFormat format;
    const char* name;
    bool stereo;
    bool sixteen;
};

// Each case saves a random sample in one of our formats and checks that the file passes soxi, that
// sox decodes exactly our interleaved values, and that our loader restores both the data and the
// 11025 Hz frequency.
TEST(SoxInterop, FilesWeWriteReadBackInSoxToOurValues) {
    if (!test::haveSox()) GTEST_SKIP() << "sox is not installed";
    const OurFormat cases[] = {
        {SampleSaveFormat::Wave, "a.wav", false, false},
        {SampleSaveFormat::Wave, "b.wav", true, true},
        {SampleSaveFormat::Wave, "c.wav", true, false},
        {SampleSaveFormat::Aiff, "a.aiff", false, false},
        {SampleSaveFormat::Aiff, "b.aiff", true, true},
        {SampleSaveFormat::Aiff, "c.aiff", false, true},
        {SampleSaveFormat::Maud, "a.maud", false, false},
        {SampleSaveFormat::Maud, "b.maud", true, true},
        {SampleSaveFormat::Svx8, "a.8svx", false, false},
        {SampleSaveFormat::Svx8, "b.8svx", true, false},
    };
    TempDir dir;
    // Incremented per case, so each format gets different random data.
    unsigned seed = 1;
    for (const OurFormat& c : cases) {
        SCOPED_TRACE(c.name);
        Module module;
        // An even length: 8SVX drops an odd last frame.
        module.setSampleData(0, test::randomSample(1000, c.stereo, c.sixteen, seed++));
        module.instrument(0).setDefaultFrequency(11025);
        const std::string path = dir.file(c.name);
        saveSampleFile(module, 0, path, c.format);
        int status = -1;
        // Error output is folded into the captured text so that soxi's complaint appears in the
        // failure message.
        const auto info = test::runCommand("soxi '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << std::string(info.begin(), info.end());
        const auto values = soxValues(path);
        EXPECT_EQ(values, test::interleavedValues(*module.sampleData(0)));
        Module back;
        loadSampleFile(back, 0, path, false);
        // The whole sample is compared, not just its values, so layout flags must also survive the
        // round trip.
        EXPECT_TRUE(back.sampleData(0)->equals(*module.sampleData(0)));
        EXPECT_EQ(back.instrument(0).defaultFrequency(), 11025u);
    }
}

TEST(SoxInterop, RealSamplesFromTheCorpusLoad) {
    // A path relative to the working directory; without the corpus the test is skipped, not
    // failed.
    const std::filesystem::path corpus = "../shared/corpus";
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at ../shared/corpus";
    int loaded = 0;
    for (const auto& item : std::filesystem::directory_iterator(corpus)) {
        const std::string name = item.path().filename().string();
        // rfind with position 0 is a starts-with test: only files named wav_* or aiff_* are loaded
        // here.
        if (name.rfind("wav_", 0) != 0 && name.rfind("aiff_", 0) != 0) continue;
        SCOPED_TRACE(name);
        Module module;
        loadSampleFile(module, 0, item.path().string(), false);
        ASSERT_NE(module.sampleData(0), nullptr);
        EXPECT_GT(module.sampleData(0)->length(), 0u);
        // Every listed file must load with some frames; matching sox's values is checked only when
        // sox is installed.
        if (test::haveSox()) {
            EXPECT_EQ(test::interleavedValues(*module.sampleData(0)),
                      soxValues(item.path().string()));
        }
        ++loaded;
    }
    EXPECT_GE(loaded, 5);

    Module module;
    // Loading u-law AIFF-C must throw SX_Error_File with exactly this text; reaching ADD_FAILURE
    // means the load succeeded.
    try {
        loadSampleFile(module, 0,
                       (corpus / "aifc_libpython3.11-testsuite_pluck-ulaw.aifc").string(), false);
        ADD_FAILURE() << "u-law AIFF-C was read as samples";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Sonorix does not support compressed AIFF-C samples.");
    }
    // Even though the load threw, slot 0 must be left without sample data.
    EXPECT_EQ(module.sampleData(0), nullptr);
}

} // namespace
} // namespace sx
