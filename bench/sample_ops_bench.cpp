// The sample editor's heavy operations on 10 seconds of 16-bit stereo at
// 44.1 kHz (441,000 frames): the filter with about 1000 taps, the
// time-stretch and the pitch change. The goal is well under one second of
// CPU each.
//
//   nice build/default/bench/sample_ops_bench --benchmark_repetitions=3

#include "edit/module_editor.h"
#include "model/module.h"
#include "sample_editing/resample.h"
#include "sample_editing/sample_editor.h"
#include "sample_editing/sample_filter.h"
#include "sample_editing/time_stretch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace sx;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kFrames = 10 * kRate;

std::unique_ptr<SampleData> tenSeconds() {
    auto data = std::make_unique<SampleData>(kFrames, true, true);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-2000, 2000);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const double tone = 12000 * std::sin(2 * M_PI * 440.0 * i / kRate);
        data->setValue(i, 0, static_cast<std::int16_t>(tone + noise(rng)));
        data->setValue(i, 1, static_cast<std::int16_t>(-tone + noise(rng)));
    }
    return data;
}

void Filter1000Taps(benchmark::State& state) {
    auto data = tenSeconds();
    // 3.3 / (0.1 × 1455 / 44100) = 1000.2 taps, made odd: 1001.
    const FilterRequest request{SampleFilterType::Lowpass, 1455, 0, 0};
    const std::vector<float> taps = designFilter(request, kRate);
    SampleRange range;
    wholeRange(*data, range);
    for (auto _ : state)
        applyFilter(*data, range, taps);
    state.counters["taps"] = static_cast<double>(taps.size() * 2 - 1);
}
BENCHMARK(Filter1000Taps)->Unit(benchmark::kMillisecond);

void TimeStretch(benchmark::State& state) {
    const auto data = tenSeconds();
    const TimeStretchRequest request{static_cast<int>(state.range(0)), 32};
    for (auto _ : state)
        benchmark::DoNotOptimize(timeStretch(*data, request));
}
BENCHMARK(TimeStretch)->Arg(110)->Arg(200)->Unit(benchmark::kMillisecond);

void ChangePitch(benchmark::State& state) {
    const auto data = tenSeconds();
    const auto from = static_cast<std::uint32_t>(state.range(0));
    const auto to = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(changePitch(*data, from, to));
}
// Up a fifth (averaging) and an octave down (interpolating).
BENCHMARK(ChangePitch)->Args({44100, 66150})->Args({44100, 22050})->Unit(benchmark::kMillisecond);

// The whole command as the editor runs it: a copy of the sample, the
// filter, the swap into the slot and the step kept for undo.
void FilterThroughTheEditor(benchmark::State& state) {
    ModuleEditor editor;
    editor.liveModule().setSampleData(0, tenSeconds());
    editor.liveModule().instrument(0).setDefaultFrequency(kRate);
    SampleEditor samples(editor);
    for (auto _ : state) {
        samples.filter({SampleFilterType::Lowpass, 1455, 0, 0});
        state.PauseTiming();
        editor.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(FilterThroughTheEditor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
