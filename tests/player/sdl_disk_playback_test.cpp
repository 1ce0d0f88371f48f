// The demo song played through the real SDL backend on SDL's "disk" driver,
// which writes what the device plays into a file in real time: after the
// silence before the device started, every start must sound exactly like
// the render, sample for sample. Started many times in a row, as a start
// that depends on how the threads are scheduled fails only some of the time.
//
// The regions are 2048 frames (46 ms) for margin on a busy machine: this
// checks the start, not the machine's timing. A run in which the device
// really fell behind is reported as a skip (never silent) and run again.

#include "player_fixture.h"
#include "render_pcm.h"

#include "demo/demo_song.h"
#include "platform/audio/sdl_audio.h"
#include "player/device_glue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace sx::test {
namespace {

namespace audio = platform::audio;

struct SkipWatch : PlayerListener {
    std::atomic<std::uint32_t> skips{0};
    void playStateChanged(PlayState) override {}
    void stopRequested() override {}
    void positionHeard(const PositionSnapshot&) override {}
    void soundSkipped(std::uint32_t count) override { skips = count; }
};

std::vector<std::int16_t> readSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

// From the first sample that is not silence to the last.
std::vector<std::int16_t> sounding(const std::vector<std::int16_t>& samples) {
    const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](auto s) { return s != 0; });
    if (first == samples.end()) return {};
    return {first, last.base()};
}

TEST(SdlDiskPlayback, EveryStartInARowSoundsLikeTheRender) {
    constexpr int kRuns = 20;
    constexpr int kRetries = 5; // runs in which the machine made the device fall behind
    constexpr auto kPlayFor = std::chrono::milliseconds(120);
    constexpr std::uintmax_t kPlayBytes = 44100 * 4 * 120 / 1000;

    const std::string path = testing::TempDir() + "sonorix_disk_playback.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    audio::SdlAudioSystem system;
    if (system.driverName() != "disk")
        GTEST_SKIP() << "SDL could not open its disk audio driver here (driver: \""
                     << system.driverName() << "\")";
    struct Installed {
        audio::AudioSystem* previous;
        ~Installed() { audio::setAudioSystem(previous); }
    } installed{audio::setAudioSystem(&system)};
    privateLockFolder();

    const auto module = cli::buildDemoModule();
    ASSERT_TRUE(module->currentSong().flag(songflag::Stereo));
    const PlayerSettings settings; // 44100 Hz
    PlaybackSettings output;
    output.priority = 0;
    output.fillSizeResponsive = 2048;
    // A second of the song, from its first sound.
    const auto rendered = sounding([&] {
        const auto pcm = renderPcm(*module, settings, true, 44100 * 4);
        std::vector<std::int16_t> samples(pcm.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        return samples;
    }());

    int equal = 0;
    int skipped = 0;
    while (equal < kRuns && skipped <= kRetries) {
        std::remove(path.c_str());
        SkipWatch watch;
        {
            Player player;
            player.setSettingsReader([settings] { return settings; });
            player.setListener(&watch);
            useDeviceOutput(player, output);
            player.play({.module = module.get()});
            // Real time, but a busy machine may keep SDL's thread waiting:
            // until the file holds that much sound, within reason.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            std::this_thread::sleep_for(kPlayFor);
            std::error_code error;
            while (std::filesystem::file_size(path, error) < kPlayBytes &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            player.stop();
            player.setListener(nullptr);
        }
        if (watch.skips > 0) {
            ++skipped;
            continue;
        }
        const auto heard = sounding(readSamples(path));
        ASSERT_GE(heard.size(), 2u * 44100 / 20) << "run " << equal << ": under 50 ms heard";
        ASSERT_LE(heard.size(), rendered.size());
        const auto [live, render] = std::mismatch(heard.begin(), heard.end(), rendered.begin());
        ASSERT_EQ(live, heard.end()) << "run " << equal << " leaves the render at frame "
                                     << (live - heard.begin()) / 2 << " of " << heard.size() / 2;
        ++equal;
    }
    EXPECT_EQ(equal, kRuns) << skipped << " runs fell behind";
    std::printf("%d runs equal to the render, %d fell behind and were run again\n", equal, skipped);
    std::remove(path.c_str());
}

} // namespace
} // namespace sx::test
