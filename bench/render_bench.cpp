// Song rendering speed, in times real time: the demo song, and a stress
// song of 64 tracks of 16-bit stereo samples with smoothing on, at 44100 Hz.

#include "demo/demo_song.h"
#include "model/module.h"
#include "model/song.h"
#include "player/player.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace sx;

// Builds the stress module: eight looped stereo 16-bit samples in slots 0 to 7, then 64 stereo
// tracks playing them from one 64 by 64 block.
std::unique_ptr<Module> stressModule() {
    auto module = std::make_unique<Module>();
    for (int slot = 0; slot < 8; ++slot) {
        // Each slot gets a different length, from 22050 frames for slot 0 up to 29050 for slot 7.
        const std::uint32_t frames = 22050 + 1000 * static_cast<std::uint32_t>(slot);
        auto data = std::make_unique<SampleData>(frames, true, true);
        for (std::uint32_t f = 0; f < frames; ++f) {
            // t is in seconds at 22050 frames per second, so slot 0 gets 220 Hz on the left and
            // 331 Hz on the right, and slot s gets s+1 times those.
            const double t = f / 22050.0;
            data->setValue(
                f, 0, static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 220 * (slot + 1) * t)));
            data->setValue(
                f, 1, static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 331 * (slot + 1) * t)));
        }
        module->setSampleData(slot, std::move(data));
        Instrument& instrument = module->instrument(slot);
        instrument.setVolume(100);
        instrument.setLoopStartRaw(1000);
        // The loop runs from frame 1000 to the last frame. This holds for every slot, since the
        // shortest sample has 22050 frames.
        instrument.setLoopLengthRaw(frames - 1000);
        instrument.setFlag(instflag::Loop, true);
    }
    Song& song = module->currentSong();
    song.setChannels(64);
    song.setFlag(songflag::Stereo, true);
    Block& block = *song.block(0);
    block.resize(64, 64);
    // Notes go on the even lines only: 32 lines by 64 tracks. Pitches cycle through 25 to 60 and
    // instruments through 1 to 8.
    for (int line = 0; line < 64; line += 2)
        for (int track = 0; track < 64; ++track)
            block.note(line, track) = NoteCell{static_cast<std::uint8_t>(25 + (line + track) % 36),
                                               static_cast<std::uint8_t>(1 + track % 8)};
    return module;
}

// Renders `seconds` of the module per iteration and reports the speed.
void renderSeconds(benchmark::State& state, Module& module, bool smoothing, double seconds) {
    Player player;
    player.setSettingsReader([smoothing] {
        PlayerSettings settings;
        settings.frequency = 2;
        settings.smoothing = smoothing;
        return settings;
    });
    // The fill buffer interleaves channels, so the count of values is divided by this to get
    // frames.
    const int channels = module.currentSong().flag(songflag::Stereo) ? 2 : 1;
    std::vector<std::int32_t> block(4096);
    const auto frames = static_cast<std::uint64_t>(seconds * 44100);
    std::uint64_t rendered = 0;
    for (auto _ : state) {
        player.play({.module = &module, .render = true});
        std::uint64_t done = 0;
        // Rendering stops at the target or at the song's end. In stereo each fill is 2048 frames,
        // so 10 seconds (441,000 frames) takes 216 fills and overshoots a little.
        while (done < frames && !player.finished()) {
            player.fill(block);
            done += block.size() / static_cast<std::size_t>(channels);
        }
        // Stopping here lets the next iteration's play start the song again from its beginning.
        player.stop();
        rendered += done;
        benchmark::DoNotOptimize(block.data());
    }
    // kIsRate divides the rendered seconds by the elapsed time, which gives the speed in times
    // real time.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(rendered) / 44100.0, benchmark::Counter::kIsRate);
}

void BM_RenderDemo(benchmark::State& state) {
    auto module = cli::buildDemoModule();
    // The demo song renders 70 seconds without smoothing. Rendering ends earlier if the song
    // finishes first.
    renderSeconds(state, *module, false, 70);
}
BENCHMARK(BM_RenderDemo)->Unit(benchmark::kMillisecond);

void BM_RenderStress64TracksSmoothing(benchmark::State& state) {
    auto module = stressModule();
    renderSeconds(state, *module, true, 10);
}
BENCHMARK(BM_RenderStress64TracksSmoothing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
