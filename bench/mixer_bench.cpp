// Mixer speed: each routine family on one voice (ns per voice-frame), and a
// whole 64-voice fill at 44100 Hz stereo (times real time).
//
//   nice build/default/bench/mixer_bench --benchmark_repetitions=5

#include "audio/mix_routines.h"
#include "audio/mixer.h"
#include "audio/volume_table.h"
#include "model/effect_groups.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace sx;

constexpr std::uint32_t kFrames = 4096;
constexpr std::uint32_t kSampleFrames = 16384;

struct Fixture {
    std::vector<std::int8_t> left8, right8;
    std::vector<std::int16_t> left16, right16;
    VolumeTable tableLeft, tableRight;
    std::vector<std::int32_t> out = std::vector<std::int32_t>(kFrames * 2);

    Fixture() {
        std::mt19937 rng(7);
        left8.resize(kSampleFrames);
        right8.resize(kSampleFrames);
        left16.resize(kSampleFrames);
        right16.resize(kSampleFrames);
        for (std::uint32_t i = 0; i < kSampleFrames; ++i) {
            left8[i] = static_cast<std::int8_t>(rng());
            right8[i] = static_cast<std::int8_t>(rng());
            left16[i] = static_cast<std::int16_t>(rng());
            right16[i] = static_cast<std::int16_t>(rng());
        }
        tableLeft.build(90, 100, 8);
        tableRight.build(40, 100, 8);
    }

    MixVoice voice(MixWidth width, bool backwards, std::uint32_t stepInt, std::uint16_t stepFrac) {
        MixVoice v;
        const bool sixteen = width != MixWidth::Bits8;
        v.data = sixteen ? reinterpret_cast<const std::byte*>(left16.data())
                         : reinterpret_cast<const std::byte*>(left8.data());
        v.dataRight = sixteen ? reinterpret_cast<const std::byte*>(right16.data())
                              : reinterpret_cast<const std::byte*>(right8.data());
        v.length = kSampleFrames;
        v.position = backwards ? kSampleFrames - 1 : 0;
        v.stepInt = stepInt;
        v.stepFrac = stepFrac;
        v.flags = static_cast<std::uint8_t>((sixteen ? voiceflag::SixteenBit : 0) |
                                            (backwards ? voiceflag::Backwards : 0));
        v.tableLeft = &tableLeft;
        v.tableRight = &tableRight;
        v.shiftLeft = 4;
        v.shiftRight = 5;
        v.gainLeft = 0.3f;
        v.gainRight = 0.7f;
        return v;
    }
};

// Args: layout, width, backwards, smoothing, step (in 1/65536 frame).
void BM_Routine(benchmark::State& state) {
    static Fixture fixture;
    const auto layout = static_cast<MixLayout>(state.range(0));
    const auto width = static_cast<MixWidth>(state.range(1));
    const bool backwards = state.range(2) != 0;
    const bool smoothing = state.range(3) != 0;
    const auto step = static_cast<std::uint32_t>(state.range(4));
    const MixRoutine routine = mixRoutine(layout, width, backwards, smoothing);
    const MixVoice start =
        fixture.voice(width, backwards, step >> 16, static_cast<std::uint16_t>(step & 0xFFFF));
    MixVoice voice = start;
    for (auto _ : state) {
        voice.position = start.position;
        routine(voice, kFrames, fixture.out.data());
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(1e-9 * kFrames * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int kMono = static_cast<int>(MixLayout::Mono);
constexpr int kBoth = static_cast<int>(MixLayout::Both);
constexpr int kCentre = static_cast<int>(MixLayout::Centre);
constexpr int kStereo = static_cast<int>(MixLayout::StereoSample);
constexpr int k8 = static_cast<int>(MixWidth::Bits8);
constexpr int kCoarse = static_cast<int>(MixWidth::Coarse16);
constexpr int kPrecise = static_cast<int>(MixWidth::Precise16);
constexpr int kStep = 49152; // 0.75 frame: 33075 Hz at 44100 Hz
constexpr int kBigStep = 2 * 65536 + 12345;

// clang-format off
BENCHMARK(BM_Routine)->ArgNames({"layout", "width", "back", "smooth", "step"})
    // 8-bit
    ->Args({kMono, k8, 0, 0, kStep})->Args({kBoth, k8, 0, 0, kStep})
    ->Args({kCentre, k8, 0, 0, kStep})->Args({kStereo, k8, 0, 0, kStep})
    ->Args({kBoth, k8, 1, 0, kStep})
    // 16-bit coarse
    ->Args({kMono, kCoarse, 0, 0, kStep})->Args({kBoth, kCoarse, 0, 0, kStep})
    ->Args({kStereo, kCoarse, 0, 0, kStep})->Args({kBoth, kCoarse, 1, 0, kStep})
    // 16-bit precise
    ->Args({kMono, kPrecise, 0, 0, kStep})->Args({kBoth, kPrecise, 0, 0, kStep})
    ->Args({kStereo, kPrecise, 0, 0, kStep})->Args({kBoth, kPrecise, 1, 0, kStep})
    // smoothing: upsampling and averaging
    ->Args({kMono, k8, 0, 1, kStep})->Args({kBoth, k8, 0, 1, kStep})
    ->Args({kBoth, kPrecise, 0, 1, kStep})->Args({kStereo, kPrecise, 0, 1, kStep})
    ->Args({kBoth, k8, 0, 1, kBigStep})->Args({kBoth, kPrecise, 0, 1, kBigStep});
// clang-format on

class SilentPlayer : public Mixer {};

// A whole fill: 64 voices of looping samples at different rates and pans.
// Arg: 0 8-bit, 1 16-bit coarse, 2 16-bit precise, 3 8-bit smoothing.
void BM_Fill64(benchmark::State& state) {
    static Fixture fixture;
    const int kind = static_cast<int>(state.range(0));
    EffectGroupSet groups;
    SilentPlayer mixer;
    MixerSettings settings;
    settings.mixingRate = 44100;
    settings.voices = 64;
    settings.stereo = true;
    settings.bufferFrames = 2048;
    settings.preciseVolume = kind == 2;
    settings.smoothing = kind == 3;
    mixer.start(settings, TickTiming{true, 125, 4}, groups);
    std::mt19937 rng(3);
    SampleView view;
    const bool sixteen = kind == 1 || kind == 2;
    view.left = sixteen ? reinterpret_cast<const std::byte*>(fixture.left16.data())
                        : reinterpret_cast<const std::byte*>(fixture.left8.data());
    view.length = kSampleFrames;
    view.sixteenBit = sixteen;
    for (int v = 0; v < 64; ++v) {
        mixer.startSample(v, view, rng() % 1000, 1000, 14000, playmode::Loop);
        mixer.setVolumePan(v, 20 + static_cast<int>(rng() % 100),
                           static_cast<int>(rng() % 31) - 15);
        mixer.setFrequency(v, 8000 + rng() % 50000);
    }
    std::vector<std::int32_t> out(2048 * 2);
    for (auto _ : state) {
        mixer.fill(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        2048.0 / 44100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(1e-9 * 2048 * 64 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Fill64)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

} // namespace

BENCHMARK_MAIN();
