// Live playback through the device output sounds exactly like a render of
// the same song, however the start falls: the simulated device starting
// late, its cursors moving frame by frame or jumping a callback's worth at
// a time, and the timer's first refill coming before the device moves, on
// time, or just before it would run out of what was written first. A refill
// later than that is a skip, and the player's listener hears of it.

#include "player_fixture.h"
#include "render_pcm.h"

#include "demo/demo_song.h"
#include "platform/audio/simulated_audio.h"
#include "player/device_glue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sx::test {
namespace {

namespace audio = platform::audio;

struct OutputSetup {
    const char* what;
    std::uint32_t frequency; // "Playback: Frequency" choice
    std::uint32_t rate;
    bool sixteenBit;
    bool responsive;          // the responsive fill size, else the solid one
    std::uint32_t fillFrames; // the one in use (chosen above the device's lead)
    std::uint32_t initialRegions;
    std::uint32_t bufferSize; // "Playback: Buffer Size"
    std::uint32_t leadFrames; // how far the device's write cursor leads
    std::uint32_t blockFrames;

    [[nodiscard]] PlayerSettings player() const {
        PlayerSettings settings;
        settings.frequency = frequency;
        settings.bufferSize = bufferSize;
        return settings;
    }
    [[nodiscard]] PlaybackSettings playback() const {
        PlaybackSettings settings;
        settings.priority = 0;
        settings.resolution = sixteenBit ? 1 : 0;
        settings.responsive = responsive;
        settings.switchWhenInactive = false;
        (responsive ? settings.fillSizeResponsive : settings.fillSizeSolid) = fillFrames;
        settings.initialFillSize = initialRegions;
        settings.bufferSize = bufferSize;
        return settings;
    }
    [[nodiscard]] std::uint32_t bytesPerFrame(std::uint32_t channels) const {
        return channels * (sixteenBit ? 2 : 1);
    }
};

struct Timing {
    const char* what;
    std::int32_t firstCallbackDelay; // ms after the timer's period
    std::uint32_t startDelay;        // ms before the device moves
};

struct SkipsHeard : PlayerListener {
    std::vector<std::uint32_t> skips;
    void playStateChanged(PlayState) override {}
    void stopRequested() override {}
    void positionHeard(const PositionSnapshot&) override {}
    void soundSkipped(std::uint32_t count) override { skips.push_back(count); }
};

class LivePlayback : public ::testing::Test {
protected:
    LivePlayback() {
        privateLockFolder();
        previous_ = audio::setAudioSystem(&sim);
    }
    ~LivePlayback() override { audio::setAudioSystem(previous_); }

    // Plays the song for `ms` of simulated time; what the device played.
    std::vector<std::uint8_t> playLive(Player& player, const Timing& timing, std::uint32_t ms) {
        sim.clearPlayed();
        sim.setFirstCallbackDelay(timing.firstCallbackDelay);
        sim.setStartDelay(timing.startDelay);
        player.play({.module = module.get()});
        sim.advance(ms);
        player.stop();
        return sim.played();
    }
    void useDevice(Player& player, const OutputSetup& setup) {
        player.setSettingsReader([&setup] { return setup.player(); });
        useDeviceOutput(player, setup.playback());
        sim.setPeriodFrames(setup.leadFrames);
        sim.setBlockFrames(setup.blockFrames);
    }

    audio::SimulatedAudioSystem sim;
    std::unique_ptr<Module> module = cli::buildDemoModule();

private:
    audio::AudioSystem* previous_ = nullptr;
};

TEST_F(LivePlayback, EqualsTheRenderHoweverTheFirstRefillFalls) {
    const OutputSetup setups[] = {
        {"defaults, SDL-like 256-frame callbacks", 2, 44100, true, true, 768, 3, 32768, 256, 256},
        {"11025 Hz 8-bit, smallest regions, one written first", 0, 11025, false, true, 128, 1,
         32768, 64, 1},
        {"48 kHz solid, five regions first, a small buffer that wraps", 3, 48000, true, false, 2048,
         5, 4096, 512, 512},
        {"96 kHz, long regions", 4, 96000, true, true, 4096, 2, 65536, 512, 512},
    };
    constexpr std::uint32_t kPlayMs = 400;
    const std::uint32_t channels = module->currentSong().flag(songflag::Stereo) ? 2 : 1;
    for (const OutputSetup& setup : setups) {
        SCOPED_TRACE(setup.what);
        const std::size_t bytesPerSecond = std::size_t{setup.rate} * setup.bytesPerFrame(channels);
        const auto rendered = renderPcm(*module, setup.player(), setup.sixteenBit,
                                        bytesPerSecond * (kPlayMs + 50) / 1000);
        // Latest on time: the write cursor still short of the end of the
        // first regions (a block taken whole, and the period, before it).
        const std::uint32_t firstFrames = setup.initialRegions * setup.fillFrames;
        const auto lastSafeMs = static_cast<std::int32_t>(
            std::uint64_t{firstFrames - setup.leadFrames - setup.blockFrames} * 1000 / setup.rate);
        const Timing timings[] = {
            {"before the device moves", -1, 6},
            {"on time", 0, 0},
            {"just in time", lastSafeMs - 2 - 1, 0},
        };
        // One player started again and again, as the transport does.
        Player player;
        SkipsHeard listener;
        player.setListener(&listener);
        useDevice(player, setup);
        for (const Timing& timing : timings) {
            SCOPED_TRACE(timing.what);
            const auto played = playLive(player, timing, kPlayMs);
            ASSERT_GT(played.size(), bytesPerSecond * (kPlayMs - 50) / 1000);
            const auto [live, render] =
                std::mismatch(played.begin(), played.end(), rendered.begin());
            EXPECT_EQ(live, played.end())
                << "live playback leaves the render at frame "
                << (live - played.begin()) / setup.bytesPerFrame(channels);
        }
        EXPECT_TRUE(listener.skips.empty());
        player.setListener(nullptr);
    }
}

TEST_F(LivePlayback, AFirstRefillTooLateIsASkipTheListenerHears) {
    const OutputSetup setup{"defaults", 2, 44100, true, true, 768, 3, 32768, 64, 1};
    Player player;
    SkipsHeard listener;
    player.setListener(&listener);
    useDevice(player, setup);
    // 100 ms: the device is four regions past the three written first.
    const auto played = playLive(player, {"late", 98, 0}, 300);
    EXPECT_EQ(listener.skips, (std::vector<std::uint32_t>{1}));
    // The first regions play as written, then the stale sound of the skip.
    const auto rendered = renderPcm(*module, setup.player(), setup.sixteenBit, played.size());
    const auto [live, render] = std::mismatch(played.begin(), played.end(), rendered.begin());
    EXPECT_EQ(live - played.begin(), 3 * 768 * 4);
    player.setListener(nullptr);
}

} // namespace
} // namespace sx::test
