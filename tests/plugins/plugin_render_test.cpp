// Real plugins inside songs: catalog, effect chains and plugin instruments
// as renders hear them.
#include "plugin_fixture.h"

#include "plugins/plugin_catalog.h"

#include <array>
#include <cmath>

namespace sx::test {
namespace {

// Each `find` result is dereferenced at once, so this test relies on both plugins being installed.
TEST(PluginCatalog, DescribesThePluginsPortsAndKind) {
    SX_NEED_PLUGIN(kAmp);
    SX_NEED_PLUGIN(kSampler);
    const plugins::PluginInfo& amp = *plugins::catalog().find(kAmp);
    EXPECT_EQ(amp.kind, plugins::PluginKind::Effect);
    EXPECT_EQ(amp.name, "Simple Amplifier");
    EXPECT_EQ(amp.audioInputs, 1u);
    EXPECT_EQ(amp.audioOutputs, 1u);
    const plugins::PortInfo* gain = amp.port("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_TRUE(gain->controlInput());
    EXPECT_FLOAT_EQ(gain->minimum, -90);
    EXPECT_FLOAT_EQ(gain->maximum, 24);
    EXPECT_FLOAT_EQ(gain->defaultValue, 0);
    EXPECT_EQ(gain->unit, "dB");
    ASSERT_EQ(gain->scalePoints.size(), 4u);
    EXPECT_EQ(gain->scalePoints.front().label, "-10");
    // A value above the port's range is expected to come back clamped to its maximum: 100 gives
    // 24.
    EXPECT_FLOAT_EQ(gain->bounded(100), 24);

    const plugins::PluginInfo& sampler = *plugins::catalog().find(kSampler);
    EXPECT_EQ(sampler.kind, plugins::PluginKind::Instrument);
    EXPECT_TRUE(sampler.hasWorker);
    EXPECT_TRUE(sampler.usable()) << sampler.refusal();
}

TEST(PluginChains, AmpAtMinusSixDecibelsOnTheMasterChainScalesEveryValue) {
    SX_NEED_PLUGIN(kAmp);
    auto module = toneSong();
    // The dry render must not be silent, or the frame-by-frame comparison with the wet render
    // below would prove nothing.
    const std::vector<std::int32_t> dry = renderValues(*module, 6000);
    ASSERT_FALSE(silent(dry));
    module->currentSong().masterChain().push_back(pluginOf(kAmp, {{"gain", -6.0f}}));
    const std::vector<std::int32_t> wet = renderValues(*module, 6000);
    // −6 dB as an amplitude factor is 10^(−6/20) ≈ 0.501, so a dry value of 1000 should render as
    // about 501. The tolerance of 1.0 allows for the rendered values being integers.
    const double gain = std::pow(10.0, -6.0 / 20.0);
    for (std::size_t i = 0; i < dry.size(); ++i)
        ASSERT_NEAR(wet[i], dry[i] * gain, 1.0) << "value " << i;
}

TEST(PluginInstruments, SamplerPlaysTheNotesOfItsTrack) {
    SX_NEED_PLUGIN(kSampler);
    auto module = toneSong(true);
    // Emptying track 0's first note leaves only the track whose notes use instrument index 1, so
    // the render is silent until that slot gets a plugin.
    module->currentSong().block(0)->note(0, 0) = NoteCell{};
    const std::vector<std::int32_t> none = renderValues(*module, 4000);
    EXPECT_TRUE(silent(none));
    module->instrument(1).plugin() = pluginOf(kSampler);
    module->instrument(1).setVolume(100);
    const std::vector<std::int32_t> played = renderValues(*module, 4000);
    EXPECT_FALSE(silent(played));
    // Rendering the same module twice must give identical values, so a plugin instrument adds no
    // run-to-run variation.
    EXPECT_EQ(renderValues(*module, 4000), played) << "a render is the same every time";
}

// The tone song with eg-sampler as instrument 2 (track 1's notes; track 0
// left empty).
std::unique_ptr<Module> samplerSong() {
    auto module = toneSong(true);
    module->currentSong().block(0)->note(0, 0) = NoteCell{};
    module->instrument(1).plugin() = pluginOf(kSampler);
    module->instrument(1).setVolume(100);
    return module;
}

// A player that renders in fills of 1024 frames.
void renderInSmallFills(Player& player) {
    player.setSettingsReader([] {
        PlayerSettings settings;
        settings.frequency = 1;
        settings.bufferSize = 1024;
        return settings;
    });
}

TEST(PluginInstruments, TheSamplersSoundShowsOnItsTracksMeter) {
    SX_NEED_PLUGIN(kSampler);
    const auto module = samplerSong();
    Player player;
    renderInSmallFills(player);
    player.setMetersWanted(true);
    player.play({.module = module.get(), .render = true});
    std::vector<std::int32_t> block(2048);
    // The sampler is given four fills to sound before the levels are taken.
    for (int i = 0; i < 4; ++i)
        player.fill(block);
    std::array<float, 4> levels{};
    // `levels` has room for four tracks: index 1 is the sampler's track and index 0 is the emptied
    // one.
    player.takeTrackLevels(levels);
    player.stop();
    EXPECT_GT(levels[1], 0.01f) << "the plugin's track";
    EXPECT_EQ(levels[0], 0.0f) << "a track without notes";
}

TEST(PluginInstruments, TheSamplersSoundShowsOnItsTracksScope) {
    SX_NEED_PLUGIN(kSampler);
    const auto module = samplerSong();
    Player player;
    renderInSmallFills(player);
    const ScopeFeed::Watch watch = player.scopes().watch();
    player.play({.module = module.get(), .render = true});
    // The scope holds the newest few milliseconds: read after every fill.
    std::vector<std::int32_t> block(2048);
    std::vector<float> shown(256), other(256);
    float plugin = 0, empty = 0;
    for (int i = 0; i < 4; ++i) {
        player.fill(block);
        // Both tracks must be readable after every fill. The running maximum of absolute values
        // over all four fills is what is compared after the loop.
        ASSERT_TRUE(player.scopes().readTrack(1, shown) && player.scopes().readTrack(0, other));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            plugin = std::max(plugin, std::abs(shown[k]));
            empty = std::max(empty, std::abs(other[k]));
        }
    }
    player.stop();
    EXPECT_GT(plugin, 0.001f) << "the plugin's track";
    EXPECT_EQ(empty, 0.0f) << "a track without notes";
}

TEST(PluginTempo, TheMetronomeFollowsTheSongsTempo) {
    SX_NEED_PLUGIN(kMetro);
    // eg-metro clicks once when it learns the music rolls, then on the
    // beats of the tempo and position it is told: at 125 BPM (tempo 125,
    // 6 ticks a line) a beat is 10584 frames at 22050 Hz, counted from the
    // song's start, wherever in a fill the position is told.
    auto module = toneSong();
    module->currentSong().block(0)->note(0, 0) = NoteCell{};
    module->currentSong().masterChain().push_back(pluginOf(kMetro));
    const std::vector<std::int32_t> values = renderValues(*module, 30000);
    std::vector<std::size_t> clicks;
    // Only even indices (one value per frame) are scanned. A nonzero value starts a new click only
    // when it is more than 2000 frames after the last click's start, so the many nonzero frames of
    // one click count once. For example, frames 0..N of the first click count as one at 0, and the
    // next nonzero frame near 10584 starts the second.
    for (std::size_t frame = 0; frame < values.size() / 2; ++frame)
        if (values[2 * frame] != 0 && (clicks.empty() || frame > clicks.back() + 2000))
            clicks.push_back(frame);
    // Exactly three clicks are expected: the first at the start, when the plugin learns the music
    // rolls, then one each at 10584 and 21168 (2 × 10584).
    ASSERT_EQ(clicks.size(), 3u) << "no beats heard";
    // Each beat may land within 2 frames of its computed position.
    EXPECT_NEAR(static_cast<double>(clicks[1]), 10584.0, 2.0);
    EXPECT_NEAR(static_cast<double>(clicks[2]), 2 * 10584.0, 2.0);
}

} // namespace
} // namespace sx::test
