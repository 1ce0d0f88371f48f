// The sample editor's display under Qt's offscreen platform: building the
// waveform summaries of a 10-million-frame stereo 16-bit sample (time and
// memory against the sample's own), a full-width redraw of the whole
// sample at 1920 pixels (device pixel ratios 1 and 2), and one zoom or
// scroll step with its redraw.
//
// Run: QT_QPA_PLATFORM=offscreen sample_editor_bench (median of repetitions).

#include "model/sample_data.h"
#include "platform/main_thread.h"
#include "sample_editing/sample_display.h"
#include "sample_editing/sample_range.h"
#include "sample_editing/waveform_summary.h"
#include "ui/sample_editor/waveform_view.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace sx;
using namespace sx::ui;

// A stereo 16-bit sample of this length is 40,000,000 bytes.
constexpr std::uint32_t kFrames = 10'000'000;
constexpr int kWidth = 1920;
constexpr int kHeight = 600;

// Ten million frames of music-like sound: two detuned tones under noise,
// with a slow swell.
const SampleData& bigSample() {
    // The sample is a function-local static, built once on first use and shared by every
    // benchmark. Each benchmark calls bigSample before its timed loop, so building the sample is
    // never timed.
    static const std::unique_ptr<SampleData> data = [] {
        auto made = std::make_unique<SampleData>(kFrames, true, true);
        // A fixed seed makes every run generate the same sample.
        std::mt19937 random(5);
        std::uniform_int_distribution<int> noise(-1500, 1500);
        // The channels are written directly as int16_t values, which relies on the sample having
        // been made 16-bit.
        auto* left = reinterpret_cast<std::int16_t*>(made->channelData(kLeftChannel));
        auto* right = reinterpret_cast<std::int16_t*>(made->channelData(kRightChannel));
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            // The swell goes from 0 to 1 with a period of about 3.14 million frames. The peak is
            // 20000 + 1500 = 21500, which stays within the int16_t range.
            const double swell = 0.5 + 0.5 * std::sin(i * 2e-6);
            left[i] =
                static_cast<std::int16_t>(swell * 20000 * std::sin(i * 0.0627) + noise(random));
            right[i] =
                static_cast<std::int16_t>(swell * 20000 * std::sin(i * 0.0631) + noise(random));
        }
        return made;
    }();
    return *data;
}

void BM_SummaryBuild(benchmark::State& state) {
    const SampleData& data = bigSample();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const WaveformSummary summary(data);
        bytes = summary.memoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    // The sample's own size is frames times 2 channels times 2 bytes, which is 40,000,000 bytes.
    const double sampleBytes = static_cast<double>(data.length()) * 2 * 2;
    state.counters["summary_bytes"] = static_cast<double>(bytes);
    // For example, a 400,000-byte summary would report 100.
    state.counters["sample_per_summary"] = sampleBytes / static_cast<double>(bytes);
}
BENCHMARK(BM_SummaryBuild)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The view is shared by the redraw, zoom and scroll benchmarks. It has a selection and a loop set,
// so each redraw also draws those overlays.
struct Display {
    // Members initialize in declaration order, so the summary exists before the constructor hands
    // it to the view.
    std::shared_ptr<const WaveformSummary> summary =
        std::make_shared<const WaveformSummary>(bigSample());
    WaveformView view;
    Display() {
        view.resize(kWidth, kHeight);
        view.setSample(&bigSample(), summary);
        view.setDisplay({0, kFrames});
        view.setSelection({2'000'000, 3'500'000, kLeftChannel, kRightChannel});
        view.setLoop(ShownLoop{6'000'000, 2'000'000});
    }
};

// The view is built on first use, after main has created the QApplication that a widget needs.
Display& display() {
    static Display shown;
    return shown;
}

void redraw(WaveformView& view, QImage& image) {
    view.render(&image);
}

void BM_FullRedraw(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    Display& shown = display();
    // The zoom and scroll benchmarks leave the shared view on another range, so the whole sample
    // is shown again here.
    shown.view.setDisplay({0, kFrames});
    // At ratio 2 the image is 3840 by 1200 device pixels. The view still paints 1920 by 600
    // logical pixels into it.
    QImage image(QSize(kWidth, kHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state)
        redraw(shown.view, image);
    state.counters["columns"] = kWidth * ratio;
}
BENCHMARK(BM_FullRedraw)
    ->ArgName("dpr")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One Ctrl+wheel notch in or out (alternating) around a point, or one
// wheel step of scrolling, with its redraw: what the user waits for.
void BM_ZoomStep(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    Display& shown = display();
    const DisplayLimits limits{kFrames, 2};
    DisplayRange range{1'000'000, 400'000};
    QImage image(QSize(kWidth, kHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    bool in = true;
    for (auto _ : state) {
        // 0.8 and 1.25 are reciprocals, so alternating them keeps returning to the same pair of
        // ranges around frame 1,150,000 instead of zooming ever further.
        range = zoomAround(range, 1'150'000, in ? 0.8 : 1.25, limits);
        in = !in;
        shown.view.setDisplay(range);
        redraw(shown.view, image);
    }
}
BENCHMARK(BM_ZoomStep)
    ->ArgName("dpr")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ScrollStep(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    Display& shown = display();
    const DisplayLimits limits{kFrames, 2};
    DisplayRange range{0, 2'000'000};
    QImage image(QSize(kWidth, kHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        // The 2,000,000-frame range moves right by 200,000 frames per step. Once its end reaches
        // the last frame (first at 8,000,000), one step of minus the full length sends it back to
        // the start.
        range = scrollBy(
            range, range.first + range.size >= kFrames ? -std::int64_t{kFrames} : 200'000, limits);
        shown.view.setDisplay(range);
        redraw(shown.view, image);
    }
}
BENCHMARK(BM_ScrollStep)
    ->ArgName("dpr")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same without a sample: the fills and the ruler alone, for comparison.
void BM_EmptyRedraw(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    // This is a fresh view with no sample set.
    WaveformView view;
    view.resize(kWidth, kHeight);
    QImage image(QSize(kWidth, kHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state)
        view.render(&image);
}
BENCHMARK(BM_EmptyRedraw)->ArgName("dpr")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    sx::platform::markMainThread();
    // Offscreen is only a default; a platform chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already taken its own arguments out of argc and argv, so the benchmark
    // library parses only what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
