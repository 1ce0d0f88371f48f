// The pictures made from a mixer's scope feed: a track's picture begins at
// its wave's rising crossing, the spectrum peaks at the wave's pitch, and
// silence flattens everything.

#include "scopes/scope_reader.h"

#include "audio/mixer.h"
#include "model/effect_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace sx::scopes {
namespace {

TEST(ScopeReader, PicturesFollowTheFeedAndSilenceFlattensThem) {
    // A sine of 100 frames (441 Hz at 44100 Hz) on voice 0 of three.
    std::vector<std::int16_t> sine(1000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<std::int16_t>(
            16000 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 100.0 + 1.0));
    SampleView view;
    view.left = reinterpret_cast<const std::byte*>(sine.data());
    view.length = static_cast<std::uint32_t>(sine.size());
    view.sixteenBit = true;
    EffectGroupSet groups;
    Mixer mixer;
    MixerSettings settings;
    settings.voices = 3;
    settings.stereo = true;
    settings.bufferFrames = 8192;
    mixer.start(settings, TickTiming{}, groups);
    mixer.startSample(0, view, 0, 0, view.length, playmode::Loop);
    mixer.setVolumePan(0, 127, -6);
    mixer.setFrequency(0, 44100);
    const ScopeFeed::Watch watch = mixer.scopes().watch();
    std::vector<std::int32_t> out(8192 * 2);
    mixer.fill(out);

    ScopeReader reader;
    reader.setBands(100);
    EXPECT_TRUE(reader.read(mixer.scopes(), 3, 0.02));
    const std::span<const float> picture = reader.track(0);
    ASSERT_EQ(picture.size(), 441U); // 40 ms at 11025 Hz
    EXPECT_GE(picture[0], 0.0f);
    EXPECT_LT(picture[0], 0.1f);
    EXPECT_GT(picture[1], picture[0]);
    const auto [low, high] = std::minmax_element(picture.begin(), picture.end());
    EXPECT_NEAR(*high, 16000.0 / 32768, 0.02);
    EXPECT_NEAR(*low, -16000.0 / 32768, 0.02);
    EXPECT_EQ(std::count(reader.track(1).begin(), reader.track(1).end(), 0.0f), 441);
    EXPECT_TRUE(reader.track(3).empty());
    EXPECT_EQ(reader.left().size(), 1323U); // 30 ms of the mix
    EXPECT_GE(reader.left()[0] + reader.right()[0], 0.0f);

    // The loudest band holds 441 Hz.
    const auto bands = reader.bands();
    const auto loudest = std::max_element(
        bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
    const auto b = static_cast<std::size_t>(loudest - bands.begin());
    EXPECT_LE(reader.bandEdges()[b], 441.0 * 1.03);
    EXPECT_GE(reader.bandEdges()[b + 1], 441.0 / 1.03);

    EXPECT_FALSE(reader.read(mixer.scopes(), 3, 0.0)) << "nothing new was published";
    EXPECT_TRUE(reader.silence(3, 0.02));
    EXPECT_EQ(std::count(reader.track(0).begin(), reader.track(0).end(), 0.0f), 441);
    EXPECT_TRUE(reader.moving()) << "the spectrum falls";
}

} // namespace
} // namespace sx::scopes
