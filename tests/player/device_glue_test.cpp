#include "player_fixture.h"

#include "platform/audio/simulated_audio.h"
#include "player/device_glue.h"

#include "audio/pcm_convert.h"
#include "platform/lock_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace sx::test {
namespace {

struct HeardPositions : PlayerListener {
    std::mutex mutex;
    std::vector<PositionSnapshot> heard;
    void playStateChanged(PlayState) override {}
    void stopRequested() override {}
    void positionHeard(const PositionSnapshot& position) override {
        std::lock_guard lock(mutex);
        heard.push_back(position);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return heard.size();
    }
};

TEST(PlayerDevice, PlaysThroughTheDeviceAndHearsPositionsInOrder) {
    platform::audio::SimulatedAudioSystem system;
    system.setDevices({{true, "Simulated", ""}});
    auto* previous = platform::audio::setAudioSystem(&system);
    {
        PlayerFixture f;
        HeardPositions listener;
        f.player->setListener(&listener);
        useDeviceOutput(*f.player, PlaybackSettings{});
        f.note(0, 0, PlayerFixture::kNote);
        f.player->play({.module = &f.module});
        // Simulated time: 300 ms is about 2.5 lines at 120 ms a line.
        for (int step = 0; step < 2000 && listener.count() < 3; ++step) {
            system.advance(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        f.player->stop();
        f.player->setListener(nullptr);
        ASSERT_GE(listener.count(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(listener.heard[i].line, static_cast<int>(i));
        const auto played = system.played();
        EXPECT_TRUE(
            std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));
    }
    platform::audio::setAudioSystem(previous);
}

// The 16-bit values the device played of two loud voices (together above
// three quarters of full scale), with the song asking for soft clipping or
// not; "Normal" clipping is chosen.
std::vector<std::int16_t> playedLoud(bool softClipping) {
    platform::audio::SimulatedAudioSystem system;
    system.setDevices({{true, "Simulated", ""}});
    auto* previous = platform::audio::setAudioSystem(&system);
    std::vector<std::int16_t> values;
    {
        PlayerFixture f;
        f.song0().setVolumeAdjust(800);
        f.song0().setFlag(songflag::SoftClipping, softClipping);
        useDeviceOutput(*f.player, PlaybackSettings{});
        f.note(0, 0, PlayerFixture::kNote);
        f.note(0, 1, PlayerFixture::kNote);
        f.player->play({.module = &f.module});
        for (int step = 0; step < 2000 && values.size() < 4000; ++step) {
            system.advance(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto played = system.played();
            values.clear();
            for (std::size_t i = 0; i + 1 < played.size(); i += 2)
                if (const auto v = static_cast<std::int16_t>(played[i] | played[i + 1] << 8))
                    values.push_back(v);
        }
        f.player->stop();
    }
    platform::audio::setAudioSystem(previous);
    return values;
}

TEST(PlayerDevice, SongsThatAskForSoftClippingBendWhereNormalWouldNot) {
    const std::vector<std::int16_t> hard = playedLoud(false);
    const std::vector<std::int16_t> soft = playedLoud(true);
    ASSERT_FALSE(hard.empty());
    ASSERT_FALSE(soft.empty());
    const std::int16_t loudest = *std::max_element(hard.begin(), hard.end());
    ASSERT_GT(loudest, 24576);
    EXPECT_EQ(*std::max_element(soft.begin(), soft.end()), softClip16(loudest));
}

// Stops the player when asked, as the program does, and notes how many of
// the engine's locks are held each time it is told something.
struct StoppingListener : PlayerListener {
    explicit StoppingListener(Player& player) : player(player) {}
    Player& player;
    std::vector<std::size_t> locksHeld;
    std::vector<PlayState> states;
    void playStateChanged(PlayState state) override {
        locksHeld.push_back(platform::ranksHeld());
        states.push_back(state);
    }
    void stopRequested() override {
        locksHeld.push_back(platform::ranksHeld());
        player.stop(); // deletes the device output, which waits for its threads
    }
    void positionHeard(const PositionSnapshot&) override {
        locksHeld.push_back(platform::ranksHeld());
    }
};

TEST(PlayerDevice, ListenersAreToldAfterTheLocksAreReleased) {
    const bool checks = platform::setLockChecks(true);
    platform::audio::SimulatedAudioSystem system;
    system.setDevices({{true, "Simulated", ""}});
    auto* previous = platform::audio::setAudioSystem(&system);
    {
        PlayerFixture f;
        StoppingListener listener(*f.player);
        f.player->setListener(&listener);
        useDeviceOutput(*f.player, PlaybackSettings{});
        f.player->play({.module = &f.module, .startPlaying = false}); // sound for live notes
        // The output loses its buffer (a fill without one): a stop request
        // waits for the main thread. Playing on from the live sound tells
        // the listener, which hears the request first and stops the player.
        f.player->fill({});
        f.player->play({.module = &f.module, .continuePlaying = true});
        EXPECT_FALSE(f.player->soundActive());
        ASSERT_FALSE(listener.states.empty());
        EXPECT_EQ(listener.states.back(), PlayState::Stopped); // not the start it cut short
        f.player->setListener(nullptr);
        ASSERT_FALSE(listener.locksHeld.empty());
        for (const std::size_t held : listener.locksHeld)
            EXPECT_EQ(held, 0u);
    }
    platform::audio::setAudioSystem(previous);
    platform::setLockChecks(checks);
}

} // namespace
} // namespace sx::test
