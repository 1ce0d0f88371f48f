// Renders through the command line's render jobs. Stems: one file per track
// that has notes, each track alone through its own effect group; together
// they make the full render. Float WAVE keeps every value, so the sum is
// compared without clipping in the way. Rates: 48 kHz plays as long and at
// the same pitch as 44.1 kHz.

#include "cli/cli_module.h"
#include "cli/render_jobs.h"

#include "files/import/tracker_importers.h"
#include "model/module.h"
#include "model/song.h"
#include "build_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sx::cli {
namespace {

namespace fs = std::filesystem;

// The values of a float WAVE file we wrote, in units of a 16-bit step.
std::vector<double> floatWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::size_t at = 12;
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "data", 4) != 0) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        at += 8 + size + (size & 1u);
    }
    std::vector<double> values;
    for (at += 8; at + 4 <= bytes.size(); at += 4) {
        float value = 0;
        std::memcpy(&value, &bytes[at], 4);
        values.push_back(static_cast<double>(value) * 32768.0);
    }
    return values;
}

struct StemResult {
    std::size_t stems = 0;
    double largestDifference = 0; // 16-bit steps
    double peak = 0;
};

StemResult renderStems(const std::string& input, double seconds) {
    const fs::path dir =
        fs::temp_directory_path() / ("sonorix-stems-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    RenderSetup setup;
    setup.record.bits = 32;
    setup.record.repeatPasses = 1;
    setup.record.maxFrames = static_cast<std::uint64_t>(seconds * 22050);
    setup.frequency = 1; // 22050 Hz

    std::unique_ptr<Module> module = openModule(input);
    std::vector<RenderJob> jobs{{input, (dir / "full.wav").string(), std::nullopt}};
    for (const int track : tracksWithNotes(*module))
        jobs.push_back({input, (dir / (stemName(*module, track) + ".wav")).string(), track});
    const std::vector<RenderOutcome> outcomes = runRenderJobs(jobs, setup, 2, false);
    for (const RenderOutcome& outcome : outcomes)
        EXPECT_EQ(outcome.error, "");

    StemResult result;
    result.stems = jobs.size() - 1;
    const std::vector<double> full = floatWave(jobs[0].output);
    std::vector<double> sum(full.size(), 0.0);
    for (std::size_t j = 1; j < jobs.size(); ++j) {
        const std::vector<double> stem = floatWave(jobs[j].output);
        // Every stem ends where the full render ends: the song's commands
        // play on in every track.
        EXPECT_EQ(stem.size(), full.size()) << jobs[j].output;
        for (std::size_t i = 0; i < std::min(stem.size(), sum.size()); ++i)
            sum[i] += stem[i];
    }
    for (std::size_t i = 0; i < full.size(); ++i) {
        result.largestDifference = std::max(result.largestDifference, std::abs(sum[i] - full[i]));
        result.peak = std::max(result.peak, std::abs(full[i]));
    }
    for (const RenderJob& job : jobs)
        fs::remove(job.output);
    fs::remove(dir);
    return result;
}

TEST(Stems, TracksWithNotesAreNamedByNumberAndName) {
    std::unique_ptr<Module> module = openModule("--demo");
    const std::vector<int> tracks = tracksWithNotes(*module);
    ASSERT_FALSE(tracks.empty());
    EXPECT_TRUE(std::is_sorted(tracks.begin(), tracks.end()));
    module->currentSong().setTrackName(2, "Bass/Lead ");
    EXPECT_EQ(stemName(*module, 2), "03 Bass_Lead");
    module->currentSong().setTrackName(2, "");
    EXPECT_EQ(stemName(*module, 2), "03");
}

// The mixer adds voices and effect groups in integers and float files keep
// every value, so the stems add up to the full render exactly. (In 16-bit
// files each stem rounds on its own: up to one step per stem.)
constexpr double kStemBound = 0.0;

TEST(Stems, TheDemosStemsSumToTheFullRender) {
    const StemResult result = renderStems(test::sourceDir() + "/examples/demo.srx", 4);
    EXPECT_GE(result.stems, 2u);
    EXPECT_GT(result.peak, 1000);
    EXPECT_LE(result.largestDifference, kStemBound);
    std::printf("stems %zu, largest difference %.4f steps, peak %.0f\n", result.stems,
                result.largestDifference, result.peak);
}

TEST(Stems, ACorpusModulesStemsSumToTheFullRender) {
    const fs::path module =
        fs::path(test::sourceDir()) / "../shared/corpus/mod_sdlbasic_lizard.mod";
    if (!fs::exists(module)) GTEST_SKIP() << "no corpus module " << module;
    registerTrackerImporters();
    const StemResult result = renderStems(module.string(), 3);
    EXPECT_GE(result.stems, 2u);
    EXPECT_GT(result.peak, 1000);
    EXPECT_LE(result.largestDifference, kStemBound);
    std::printf("stems %zu, largest difference %.4f steps, peak %.0f\n", result.stems,
                result.largestDifference, result.peak);
}

// Rising crossings of the left channel through a band of ±100 steps: a
// measure of pitch over the whole song that silence does not disturb.
std::uint64_t risingCrossings(const std::vector<double>& stereo) {
    std::uint64_t count = 0;
    bool low = false;
    for (std::size_t i = 0; i < stereo.size(); i += 2) {
        if (stereo[i] < -100) low = true;
        if (low && stereo[i] > 100) {
            ++count;
            low = false;
        }
    }
    return count;
}

TEST(RenderRates, TheDemoAt48kHzLastsAsLongAndSoundsAsHighAsAt44kHz) {
    const fs::path dir =
        fs::temp_directory_path() / ("sonorix-rates-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Measured {
        double seconds = 0;
        double crossingsPerSecond = 0;
    };
    const auto measure = [&](std::uint32_t choice, std::uint32_t rate) {
        RenderSetup setup;
        setup.record.bits = 32;
        setup.record.repeatPasses = 1;
        setup.record.maxFrames = std::uint64_t{rate} * 600;
        setup.frequency = choice;
        const std::string path = (dir / (std::to_string(rate) + ".wav")).string();
        const auto outcome = runRenderJobs({{"--demo", path, std::nullopt}}, setup, 1, false);
        EXPECT_EQ(outcome[0].error, "");
        EXPECT_EQ(outcome[0].progress.rate, rate);
        EXPECT_EQ(outcome[0].progress.end, RecordEnd::SongStopped);
        const std::vector<double> values = floatWave(path);
        fs::remove(path);
        Measured m;
        m.seconds = static_cast<double>(values.size() / 2) / rate;
        m.crossingsPerSecond = static_cast<double>(risingCrossings(values)) / m.seconds;
        return m;
    };
    const Measured at44 = measure(2, 44100);
    const Measured at48 = measure(3, 48000);
    ASSERT_GT(at44.seconds, 10);
    // The same ticks: the lengths part by less than a millisecond.
    EXPECT_NEAR(at48.seconds, at44.seconds, 0.001);
    // The same notes: a semitone would move the count by 6 %.
    EXPECT_NEAR(at48.crossingsPerSecond / at44.crossingsPerSecond, 1.0, 0.005);
    std::printf("44.1 kHz: %.4f s, %.1f crossings/s; 48 kHz: %.4f s, %.1f crossings/s\n",
                at44.seconds, at44.crossingsPerSecond, at48.seconds, at48.crossingsPerSecond);
    fs::remove_all(dir);
}

} // namespace
} // namespace sx::cli
