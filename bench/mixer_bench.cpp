// Mixer speed: each routine family on one voice (ns per voice-frame), the
// windowed-sinc routines likewise, our 8-bit both-channels routine against
// the plain scalar loop on each instruction set path, a whole 64-voice fill
// at 44100 Hz stereo (times real time) in every mode, and the effect
// groups' filter fed silence after loud input beside one fed noise.
//
//   nice build/default/bench/mixer_bench --benchmark_repetitions=5
//
// The routines run on the path in force (SONORIX_SIMD=baseline forces the
// baseline); BM_AgainstPlainLoop names its path.

#include "audio/effect_group_processor.h"
#include "audio/mix_routines.h"
#include "audio/mixer.h"
#include "audio/simd_path.h"
#include "audio/volume_table.h"
#include "model/effect_groups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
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

// Mixes kFrames from the same start each iteration; reports ns per voice frame.
void timeRoutine(benchmark::State& state, MixRoutine routine, const MixVoice& start,
                 Fixture& fixture) {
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
    timeRoutine(state, routine, start, fixture);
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
constexpr int kJustOverOne = 65536 + 9830; // 1.15 frames: the usual averaging step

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
    ->Args({kBoth, k8, 0, 1, kBigStep})->Args({kBoth, kPrecise, 0, 1, kBigStep})
    ->Args({kBoth, k8, 0, 1, kJustOverOne})->Args({kStereo, kPrecise, 0, 1, kJustOverOne});
// clang-format on

// Args: layout, 16-bit, step (in 1/65536 frame).
void BM_Sinc(benchmark::State& state) {
    static Fixture fixture;
    const auto layout = static_cast<MixLayout>(state.range(0));
    const bool sixteen = state.range(1) != 0;
    const auto step = static_cast<std::uint32_t>(state.range(2));
    const MixRoutine routine = sincRoutine(layout, sixteen, false);
    MixVoice start = fixture.voice(sixteen ? MixWidth::Precise16 : MixWidth::Bits8, false,
                                   step >> 16, static_cast<std::uint16_t>(step & 0xFFFF));
    start.bound = static_cast<std::int32_t>(kSampleFrames); // a pass over the whole sample
    timeRoutine(state, routine, start, fixture);
}
// clang-format off
BENCHMARK(BM_Sinc)->ArgNames({"layout", "16bit", "step"})
    ->Args({kMono, 0, kStep})->Args({kBoth, 0, kStep})->Args({kBoth, 1, kStep})
    ->Args({kStereo, 1, kStep})->Args({kBoth, 1, kJustOverOne})->Args({kBoth, 1, kBigStep});
// clang-format on

// The loop every mixer starts from: 8-bit samples, both channels, a table
// look-up per channel and 16.16 stepping, one frame at a time.
__attribute__((noinline)) void plainLoop(const std::uint8_t* data, const std::int16_t* left,
                                         const std::int16_t* right, std::uint64_t position,
                                         std::uint64_t step, std::uint32_t frames,
                                         std::int32_t* out) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint8_t b = data[position >> 16];
        position += step;
        out[0] += left[b];
        out[1] += right[b];
        out += 2;
    }
}

// Both loops in turn on the same voice, each timed over kCalls calls; the
// fastest turn of each counts, so that load from other programs falls out.
// ratio = our time / the plain loop's (smaller is better). Arg: the path
// (0 baseline, 1 AVX2).
void BM_AgainstPlainLoop(benchmark::State& state) {
    static Fixture fixture;
    constexpr int kCalls = 8;
    const auto path = static_cast<SimdPath>(state.range(0));
    const SimdPath previous = simdPath();
    if (!useSimdPath(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const MixRoutine routine = mixRoutine(MixLayout::Both, MixWidth::Bits8, false, false);
    useSimdPath(previous);
    const MixVoice start = fixture.voice(MixWidth::Bits8, false, 0, kStep);
    MixVoice voice = start;
    using Clock = std::chrono::steady_clock;
    Clock::duration plainBest = Clock::duration::max(), oursBest = Clock::duration::max();
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int call = 0; call < kCalls; ++call)
            plainLoop(reinterpret_cast<const std::uint8_t*>(fixture.left8.data()),
                      fixture.tableLeft.data(), fixture.tableRight.data(), 0, kStep, kFrames,
                      fixture.out.data());
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        plainBest = std::min(plainBest, t1 - t0);
        t0 = Clock::now();
        for (int call = 0; call < kCalls; ++call) {
            voice.position = start.position;
            routine(voice, kFrames, fixture.out.data());
        }
        benchmark::ClobberMemory();
        t1 = Clock::now();
        oursBest = std::min(oursBest, t1 - t0);
    }
    const auto perFrame = [](Clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count() / (kCalls * kFrames);
    };
    state.SetLabel(std::string(simdPathName(path)));
    state.counters["plain_ns_per_voice_frame"] = perFrame(plainBest);
    state.counters["ours_ns_per_voice_frame"] = perFrame(oursBest);
    state.counters["ratio"] = perFrame(oursBest) / perFrame(plainBest);
}
BENCHMARK(BM_AgainstPlainLoop)->ArgName("path")->Arg(0)->Arg(1);

class SilentPlayer : public Mixer {};

// A whole fill: 64 voices of looping samples at different rates and pans.
// Arg kind: 0 8-bit, 1 16-bit coarse, 2 16-bit precise, 3 8-bit smoothing, 4
// 8-bit windowed sinc, 5 16-bit windowed sinc; meters: 1 the voices' levels
// measured (the tracker's meters shown).
void BM_Fill64(benchmark::State& state) {
    static Fixture fixture;
    const int kind = static_cast<int>(state.range(0));
    const bool meters = state.range(1) != 0;
    EffectGroupSet groups;
    SilentPlayer mixer;
    MixerSettings settings;
    settings.mixingRate = 44100;
    settings.voices = 64;
    settings.stereo = true;
    settings.bufferFrames = 2048;
    settings.preciseVolume = kind == 2;
    settings.smoothing = kind == 3;
    settings.interpolation = kind >= 4 ? Interpolation::Sinc : Interpolation::Classic;
    mixer.start(settings, TickTiming{true, 125, 4}, groups);
    mixer.levels().setWanted(meters);
    std::mt19937 rng(3);
    SampleView view;
    const bool sixteen = kind == 1 || kind == 2 || kind == 5;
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
BENCHMARK(BM_Fill64)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->ArgNames({"kind", "meters"});

// The filter of a stereo group after a second of loud noise, then fed
// silence (arg 0) or more noise (arg 1): a filter whose history decays into
// subnormal numbers costs many times more per frame on silence.
void BM_FilterAfterLoud(benchmark::State& state) {
    constexpr std::uint32_t kFill = 1024;
    const bool noise = state.range(0) != 0;
    EffectGroupSet groups;
    EffectGroup& global = *groups.get(0);
    global.setCutoff(2000);
    global.setResonance(4095);
    EffectGroupProcessor processor;
    processor.prepare(groups, true, 44100, kFill);
    std::array<std::int32_t*, EffectGroupProcessor::kVoices> cursors{};
    std::mt19937 rng(1);
    std::vector<std::int32_t> loud(kFill * 2);
    for (auto& v : loud)
        v = static_cast<std::int32_t>(rng() % 60001) - 30000;
    std::vector<std::int32_t> out(kFill * 2);
    const auto fill = [&](bool withNoise) {
        processor.beginFill(kFill, cursors);
        if (withNoise) std::copy(loud.begin(), loud.end(), cursors[0]);
        processor.filterChunk(kFill);
        processor.finishFill(out.data(), kFill);
    };
    for (int i = 0; i < 44; ++i)
        fill(true);
    for (auto _ : state) {
        fill(noise);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(1e-9 * kFill * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterAfterLoud)->ArgName("noise")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
