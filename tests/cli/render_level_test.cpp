// Normalised renders: the option's values, the level meter against EBU
// R128's reference tone, and the second pass of a render landing on the
// level asked for.

#include "cli/number_arguments.h"
#include "cli/render_jobs.h"
#include "player/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <unistd.h>

namespace sx::cli {
namespace {

namespace fs = std::filesystem;

// normalizeArgument returns an empty optional for a word it does not know, but throws BadNumber
// when the value after "loudness=" is malformed or out of range, so the two kinds of failure are
// tested apart.
TEST(RenderLevel, NormalizeTakesPeakOrALoudness) {
    using Kind = NormalizeTarget::Kind;
    const auto peak = normalizeArgument("peak");
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->kind, Kind::Peak);
    const auto standard = normalizeArgument("loudness");
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->kind, Kind::Loudness);
    // A bare "loudness" defaults to -23 LUFS.
    EXPECT_EQ(standard->lufs, -23);
    EXPECT_EQ(normalizeArgument("loudness=-16.5")->lufs, -16.5);
    // -70 is accepted, while -71 and 1 throw further down.
    EXPECT_EQ(normalizeArgument("loudness=-70")->lufs, -70);
    for (const char* bad : {"loud", "peak=0", "", "Peak", "loudness-16"})
        EXPECT_FALSE(normalizeArgument(bad)) << bad;
    // Numbers as every other option takes them: no blanks, no hex, in range.
    for (const char* bad : {"loudness=1", "loudness=-71", "loudness=", "loudness=x",
                            "loudness= -16", "loudness=-0x10", "loudness=-16 ", "loudness=nan"})
        EXPECT_THROW((void)normalizeArgument(bad), BadNumber) << bad;
}

// Two seconds of EBU R128's reference: a 997 Hz sine of -23 dBFS on both
// channels of a stereo programme measures -23 LUFS.
std::vector<std::int32_t> referenceTone(std::uint32_t rate, double dbfs) {
    std::vector<std::int32_t> values;
    // Converts dBFS to an amplitude on the 16-bit scale: -23 dBFS gives 32768 × 10^(-1.15), about
    // 2320.
    const double amplitude = 32768 * std::pow(10.0, dbfs / 20);
    for (std::uint32_t frame = 0; frame < 2 * rate; ++frame) {
        const auto value = static_cast<std::int32_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * 997 * frame / static_cast<double>(rate))));
        // Each frame pushes the same value twice, left then right, making interleaved stereo.
        values.insert(values.end(), {value, value});
    }
    return values;
}

TEST(RenderLevel, TheMeterFindsTheReferenceLoudnessAndThePeak) {
    const std::vector<std::int32_t> tone = referenceTone(48000, -23);
    // The meter gets the target level, and gain() is the factor that moves the measured loudness
    // onto it, so a tone already at -23 needs 0 dB.
    LevelMeter loudness({NormalizeTarget::Kind::Loudness, -23});
    loudness.add(tone, 2, 48000, 0, nullptr);
    ASSERT_TRUE(loudness.loudness());
    EXPECT_NEAR(*loudness.loudness(), -23.0, 0.1);
    EXPECT_NEAR(20 * std::log10(loudness.gain()), 0.0, 0.1);

    LevelMeter toMinus16({NormalizeTarget::Kind::Loudness, -16});
    toMinus16.add(tone, 2, 48000, 0, nullptr);
    // Moving from -23 to -16 LUFS needs +7 dB.
    EXPECT_NEAR(20 * std::log10(toMinus16.gain()), 7.0, 0.1);

    // The peak is that of what the file will hold: after the fade.
    LevelMeter peak({});
    // The second frame's ±20000 is halved by the fade to ±10000, which is the peak; the gain then
    // raises 10000 to full scale, 32767.
    const FadeOut half{0, 2}; // full at frame 0, half at frame 1
    peak.add(std::vector<std::int32_t>{1000, -1000, 20000, -20000}, 2, 48000, 0, &half);
    EXPECT_EQ(peak.peak(), 10000);
    EXPECT_NEAR(peak.gain(), 32767.0 / 10000, 1e-9);

    LevelMeter silent({NormalizeTarget::Kind::Loudness, -23});
    // All-zero input yields no loudness, and the gain falls back to 1.
    silent.add(std::vector<std::int32_t>(9600, 0), 2, 48000, 0, nullptr);
    EXPECT_FALSE(silent.loudness());
    EXPECT_EQ(silent.gain(), 1.0);
}

// The little-endian words (16-bit) or floats (32-bit, on the 16-bit scale)
// of a WAVE file we wrote.
std::vector<double> waveValues(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::uint16_t bits = 0;
    // Offset 34 is the bits-per-sample field of an fmt chunk that follows the 12-byte RIFF header.
    std::memcpy(&bits, &bytes[34], 2);
    std::size_t at = 12;
    // Walks the chunks from byte 12 until "data"; an odd chunk size is padded by one byte, as RIFF
    // requires.
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "data", 4) != 0) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        at += 8 + size + (size & 1u);
    }
    std::vector<double> values;
    // Skips the 8-byte data chunk header, then reads one value per bits/8 bytes until too few
    // bytes remain.
    for (at += 8; at + bits / 8 <= bytes.size(); at += bits / 8) {
        if (bits == 32) {
            float value = 0;
            std::memcpy(&value, &bytes[at], 4);
            // Floats are on a ±1 scale; multiplying by 32768 puts them on the 16-bit scale that
            // the meter and the 16-bit path use.
            values.push_back(static_cast<double>(value) * 32768.0);
        } else {
            std::int16_t value = 0;
            std::memcpy(&value, &bytes[at], 2);
            values.push_back(value);
        }
    }
    return values;
}

TEST(RenderLevel, NormalizedRendersLandOnTheirLevel) {
    const fs::path dir =
        fs::temp_directory_path() / ("sonorix-normalize-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Renders the demo once through, for at most 8 seconds at 22050 Hz. It requires a reported
    // gain and a summary that mentions the scaling, then returns the file's values and deletes the
    // file.
    const auto render = [&](NormalizeTarget target, std::uint32_t bits) {
        RenderSetup setup;
        setup.record.bits = bits;
        setup.record.repeatPasses = 1;
        setup.record.maxFrames = 22050 * 8;
        setup.frequency = 1; // 22050 Hz
        setup.normalize = target;
        const std::string path = (dir / ("out" + std::to_string(bits) + ".wav")).string();
        const auto outcome = runRenderJobs({{"--demo", path, std::nullopt}}, setup, 1, false);
        EXPECT_EQ(outcome[0].error, "");
        EXPECT_TRUE(outcome[0].gain);
        EXPECT_NE(renderSummary(path, outcome[0]).find(", scaled by "), std::string::npos);
        std::vector<double> values = waveValues(path);
        fs::remove(path);
        return values;
    };

    // An empty target means peak, so the loudest value must land exactly on 32767.
    const std::vector<double> peaked = render({}, 16);
    double loudest = 0;
    for (const double value : peaked)
        loudest = std::max(loudest, std::abs(value));
    EXPECT_EQ(loudest, 32767);

    // The float file keeps the scaled values. They are rounded back to integers on the 16-bit
    // scale and measured again, and the result must read -18 LUFS within 0.1.
    const std::vector<double> loud = render({NormalizeTarget::Kind::Loudness, -18}, 32);
    ASSERT_FALSE(loud.empty());
    std::vector<std::int32_t> rounded;
    for (const double value : loud)
        rounded.push_back(static_cast<std::int32_t>(std::lround(value)));
    LevelMeter measured({NormalizeTarget::Kind::Loudness, -18});
    measured.add(rounded, 2, 22050, 0, nullptr);
    ASSERT_TRUE(measured.loudness());
    EXPECT_NEAR(*measured.loudness(), -18.0, 0.1);
    fs::remove_all(dir);
}

} // namespace
} // namespace sx::cli
