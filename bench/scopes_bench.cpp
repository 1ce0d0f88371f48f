// The Scopes window under Qt's offscreen platform: a whole redraw of a
// 32-track song's scopes with the mix's scope and spectrum (at device pixel
// ratios 1 and 2, the window at 1200 × 800), and a refresh's read of the
// player's scope feed (32 tracks, the mix, the spectrum's FFT) after a fill.
// The goal: a redraw at 2x within 4 ms.
//
//   build/default/bench/scopes_bench
//   SONORIX_SCOPES_SHOT=FILE.png build/default/bench/scopes_bench   (its picture)

#include "app/message_sink.h"
#include "audio/mixer.h"
#include "model/block.h"
#include "model/effect_groups.h"
#include "model/module.h"
#include "model/sample_data.h"
#include "model/song.h"
#include "platform/main_thread.h"
#include "scopes/scope_reader.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/scopes/scopes_window.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace sx;
using namespace sx::ui;

class SilentSink final : public MessageSink {
public:
    MessageResult show(const Message&) override { return MessageResult::Ok; }
    void post(const Message&) override {}
    void status(std::string_view) override {}
};

constexpr int kTracks = 32;
const QSize kWindow{1200, 800};

// One period of a bright wave: something for every scope to draw.
std::unique_ptr<SampleData> wave() {
    constexpr std::uint32_t kFrames = 256;
    auto data = std::make_unique<SampleData>(kFrames, false, true);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
        const double phase = 2.0 * std::numbers::pi * f / kFrames;
        data->setValue(
            f, 0, static_cast<std::int16_t>(14000 * std::sin(phase) + 6000 * std::sin(5 * phase)));
    }
    return data;
}

// 32 tracks, each holding a note of its own on a looped wave.
std::unique_ptr<Module> busyModule() {
    auto module = std::make_unique<Module>();
    module->setSampleData(0, wave());
    Instrument& instrument = module->instrument(0);
    instrument.setVolume(64);
    instrument.setLoopStartRaw(0);
    instrument.setLoopLengthRaw(256);
    instrument.setFlag(instflag::Loop, true);
    Song& song = module->currentSong();
    song.setChannels(kTracks);
    Block& block = *song.block(0);
    block.resize(64, kTracks);
    for (int t = 0; t < kTracks; ++t)
        block.note(0, t) = NoteCell{static_cast<std::uint8_t>(13 + t), 1};
    return module;
}

struct Fixture {
    SilentSink sink;
    ScopedMessageSink scope{sink};
    SonorixApp app;
    MainWindow window{app};
    ScopesWindow* scopes = nullptr;

    Fixture() {
        app.replaceModule(busyModule(), {});
        window.show();
        scopes = window.findChild<ScopesWindow*>();
        scopes->showStill(0.5);
        scopes->resize(kWindow);
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Fixture> gFixture;

Fixture& fixture() {
    if (!gFixture) gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

void BM_ScopesRedraw(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    ScopesView& view = fixture().scopes->view();
    QImage image(view.size() * ratio, QImage::Format_RGB32); // as a window's backing store
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        QPainter painter(&image);
        view.paintAll(painter);
    }
    state.counters["tracks"] = view.tracks();
    state.counters["bands"] = static_cast<double>(fixture().scopes->reader().bands().size());
    state.counters["view_w"] = view.width();
    state.counters["view_h"] = view.height();
}
BENCHMARK(BM_ScopesRedraw)
    ->ArgName("dpr")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a refresh reads after a fill of 735 frames (60 Hz at 44100 Hz).
void BM_ScopesRead(benchmark::State& state) {
    const std::unique_ptr<SampleData> data = wave();
    EffectGroupSet groups;
    Mixer mixer;
    MixerSettings settings;
    settings.voices = kTracks;
    settings.stereo = true;
    settings.bufferFrames = 1024;
    mixer.start(settings, TickTiming{}, groups);
    for (int v = 0; v < kTracks; ++v) {
        mixer.startSample(v, SampleView::of(*data), 0, 0, 256, playmode::Loop);
        mixer.setVolumePan(v, 100, v % 33 - 16);
        mixer.setFrequency(v, 2000 + 150 * v);
    }
    const ScopeFeed::Watch watch = mixer.scopes().watch();
    std::vector<std::int32_t> out(735 * 2);
    scopes::ScopeReader reader;
    reader.setBands(fixture().scopes->view().bandsWanted());
    for (int i = 0; i < 12; ++i) // enough for the spectrum's stretch
        mixer.fill(out);
    for (auto _ : state) {
        state.PauseTiming();
        mixer.fill(out);
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.read(mixer.scopes(), kTracks, 1.0 / 60));
    }
}
BENCHMARK(BM_ScopesRead)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    sx::platform::markMainThread();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    if (const QByteArray shot = qgetenv("SONORIX_SCOPES_SHOT"); !shot.isEmpty()) {
        Fixture& f = fixture();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        const bool saved = f.scopes->grab().save(QString::fromLocal8Bit(shot));
        gFixture.reset();
        return saved ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gFixture.reset();
    return 0;
}
