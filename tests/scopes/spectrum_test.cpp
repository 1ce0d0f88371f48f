// The mix's spectrum in bands, and its bars' ballistics.

#include "scopes/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace sx::scopes {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kSize = 4096;

std::vector<float> tone(double hz, double amplitude, std::size_t frames = kSize) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return out;
}

// The band that holds `hz`.
std::size_t bandOf(const Spectrum& spectrum, std::size_t bands, double hz) {
    std::vector<double> edges(bands + 1);
    spectrum.bandEdges(edges);
    return static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), hz) -
                                    edges.begin()) -
           1;
}

TEST(Spectrum, ASineReadsAtItsLevelInItsBandAndNowhereElse) {
    Spectrum spectrum(kSize);
    const double onBin = 93 * static_cast<double>(kRate) / kSize; // 1001.3 Hz
    const std::size_t count = 120;
    std::vector<float> bands(count);
    struct Case {
        double amplitude;
        double db;
    } const cases[] = {{1.0, 0.0}, {0.1, -20.0}, {0.001, -60.0}};
    for (const Case& c : cases) {
        const std::vector<float> wave = tone(onBin, c.amplitude);
        spectrum.analyse(wave, wave, kRate);
        spectrum.bands(bands);
        const std::size_t band = bandOf(spectrum, count, onBin);
        EXPECT_NEAR(bands[band], c.db, 0.1) << c.amplitude;
        const double far = std::max(Spectrum::kFloorDb, c.db - 60.0);
        EXPECT_LE(bands[bandOf(spectrum, count, 100.0)], far);
        EXPECT_LE(bands[bandOf(spectrum, count, 10000.0)], far);
    }
    // The mean of the channels: a sine on the left alone is half as loud.
    const std::vector<float> wave = tone(onBin, 1.0);
    const std::vector<float> silence(kSize, 0.0f);
    spectrum.analyse(wave, silence, kRate);
    spectrum.bands(bands);
    EXPECT_NEAR(bands[bandOf(spectrum, count, onBin)], -6.02, 0.1);
}

TEST(Spectrum, BandsNarrowerThanABinAndTheAxisEnd) {
    Spectrum spectrum(kSize);
    std::vector<float> bands(160);
    // A 43 Hz bass (bin 4): the bands around it are far narrower than a bin
    // and read the spectrum between bins rather than nothing.
    const double bass = 4 * static_cast<double>(kRate) / kSize;
    const std::vector<float> wave = tone(bass, 0.5);
    spectrum.analyse(wave, wave, kRate);
    spectrum.bands(bands);
    EXPECT_NEAR(bands[bandOf(spectrum, bands.size(), bass)], -6.0, 1.5);
    EXPECT_GT(bands[bandOf(spectrum, bands.size(), 30.0)], Spectrum::kFloorDb);
    // The axis ends at half the rate when that is below 20 kHz.
    std::vector<double> edges(bands.size() + 1);
    spectrum.analyse(wave, wave, 22050);
    spectrum.bandEdges(edges);
    EXPECT_DOUBLE_EQ(edges.front(), Spectrum::kLowestHz);
    EXPECT_NEAR(edges.back(), 11025.0, 1e-6);
    // Silence, or nothing yet, is the floor.
    spectrum.analyse({}, {}, kRate);
    spectrum.bands(bands);
    EXPECT_TRUE(
        std::all_of(bands.begin(), bands.end(), [](float b) { return b == Spectrum::kFloorDb; }));
}

TEST(SpectrumMeter, BarsFallSteadilyAndPeaksHoldThenFall) {
    SpectrumMeter meter;
    const float floor = static_cast<float>(Spectrum::kFloorDb);
    EXPECT_TRUE(meter.update(std::vector<float>{-10.0f, floor}, 0.0));
    EXPECT_EQ(meter.bands()[0].level, -10.0f);
    EXPECT_EQ(meter.bands()[0].peak, -10.0f);
    const std::vector<float> quiet{floor, floor};
    meter.update(quiet, 0.1);
    EXPECT_FLOAT_EQ(meter.bands()[0].level, -16.0f); // 60 dB a second
    EXPECT_EQ(meter.bands()[0].peak, -10.0f);        // held
    for (int i = 0; i < 9; ++i)
        meter.update(quiet, 0.1);
    EXPECT_EQ(meter.bands()[0].peak, -10.0f); // still, a second on
    meter.update(quiet, 0.1);
    EXPECT_FLOAT_EQ(meter.bands()[0].peak, -13.0f); // then 30 dB a second
    meter.update(quiet, 5.0);                       // a long pause counts as a short step
    EXPECT_FLOAT_EQ(meter.bands()[0].peak, -20.5f);
    EXPECT_TRUE(meter.moving());
    EXPECT_FALSE(meter.bands()[1].level > floor);
    meter.clear();
    EXPECT_FALSE(meter.moving());
}

} // namespace
} // namespace sx::scopes
