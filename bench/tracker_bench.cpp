// The tracker view's drawing under Qt's offscreen platform: a whole screen
// of a 64-track block (1920 × 1080 at device pixel ratios 1 and 2), the
// repaint of one cell, the repaint for one new play line with the track
// meters of a 32-channel song moving, and a typed note from the key press to
// its repaint.

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "platform/main_thread.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/tracker/track_header.h"
#include "ui/tracker/tracker_view.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

namespace {

using namespace sx;
using namespace sx::ui;

class SilentSink final : public MessageSink {
public:
    MessageResult show(const Message&) override { return MessageResult::Ok; }
    void post(const Message&) override {}
    void status(std::string_view) override {}
};

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A block as music fills it: a note on most lines, instruments, and a
// command with varied levels on many cells.
std::unique_ptr<Module> busyModule() {
    auto module = std::make_unique<Module>();
    Song& song = module->currentSong();
    song.setChannels(32); // 32 tracks with a voice, and a meter
    Block& block = *song.block(0);
    block.resize(128, 64);
    std::mt19937 random(7);
    for (int line = 0; line < block.lines(); ++line)
        for (int track = 0; track < block.tracks(); ++track) {
            if (random() % 4 != 0)
                block.note(line, track) = NoteCell{static_cast<std::uint8_t>(25 + random() % 48),
                                                   static_cast<std::uint8_t>(1 + random() % 16)};
            if (random() % 2 == 0) {
                CommandCell& command = block.command(line, track, 0);
                command.command = static_cast<std::uint8_t>(random() % 0x30);
                command.setArgument(static_cast<std::uint16_t>(random() % 0x100 * 0x101));
            }
        }
    return module;
}

struct Fixture {
    SilentSink sink;
    ScopedMessageSink scope{sink};
    SonorixApp app;
    MainWindow window{app};

    Fixture() {
        app.replaceModule(busyModule(), {});
        window.resize(kWidth, kHeight);
        window.show();
        QCoreApplication::processEvents();
        // The grid itself gets the whole screen's size.
        const QSize grid = window.tracker().viewport()->size();
        window.resize(kWidth + (kWidth - grid.width()), kHeight + (kHeight - grid.height()));
        {
            const Song& song = app.module().currentSong();
            auto lock = song.position().lock();
            song.position().setLine(64);
        }
        window.tracker().cursorChanged();
        QCoreApplication::processEvents();
    }
    TrackerView& tracker() { return window.tracker(); }
};

// Made on first use, gone before the application object.
std::unique_ptr<Fixture> gFixture;

Fixture& fixture() {
    if (!gFixture) gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

void paintViewport(TrackerView& tracker, qreal ratio, QImage& image, const QRect& area) {
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    tracker.paintArea(painter, area);
}

void BM_FullRedraw(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    const bool cold = state.range(1) != 0;
    TrackerView& tracker = fixture().tracker();
    const QSize size = tracker.viewport()->size();
    QImage image(size * ratio, QImage::Format_RGB32); // as a window's backing store
    for (auto _ : state) {
        if (cold) tracker.dropCellCache();
        paintViewport(tracker, ratio, image, QRect(QPoint(0, 0), size));
    }
    const int tracks =
        (size.width() - tracker.layout().lineNumberWidth()) / tracker.layout().trackWidth() + 1;
    state.counters["cells"] = tracks * (size.height() / tracker.layout().lineHeight + 1);
    state.counters["viewport_w"] = size.width();
    state.counters["viewport_h"] = size.height();
}
BENCHMARK(BM_FullRedraw)
    ->ArgNames({"dpr", "cold"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OneCellRepaint(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    TrackerView& tracker = fixture().tracker();
    const QSize size = tracker.viewport()->size();
    QImage image(size * ratio, QImage::Format_RGB32); // as a window's backing store
    const QRect cell = tracker.cellRect(tracker.entry().line(), 3);
    paintViewport(tracker, ratio, image, QRect(QPoint(0, 0), size)); // warm
    for (auto _ : state)
        paintViewport(tracker, ratio, image, cell);
}
BENCHMARK(BM_OneCellRepaint)->ArgName("dpr")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The play line moves on by one line while the song plays with Follow Song
// off (the cursor stays): the rows it leaves and enters are repainted, and
// the meters' band with new levels for its 32 tracks. With Follow Song on
// the lines scroll under the cursor, which is a full redraw (BM_FullRedraw)
// plus the same band.
void BM_PlayLineWithMeters(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    TrackerView& tracker = fixture().tracker();
    HeaderStrip& strip = tracker.headerBar().strip();
    const QSize size = tracker.viewport()->size();
    QImage image(size * ratio, QImage::Format_RGB32); // as a window's backing store
    QImage header(strip.size() * ratio, QImage::Format_RGB32);
    header.setDevicePixelRatio(ratio);
    paintViewport(tracker, ratio, image, QRect(QPoint(0, 0), size)); // warm
    std::array<std::array<float, 32>, 2> levels{};
    for (std::size_t t = 0; t < 32; ++t) {
        levels[0][t] = static_cast<float>(t + 1) / 40.0f;
        levels[1][t] = static_cast<float>(32 - t) / 40.0f;
    }
    const QRect band(0, strip.band().y, strip.width(), strip.band().height);
    const int first = tracker.topLine() + 2;
    int step = 0;
    for (auto _ : state) {
        const int before = first + step % 40;
        ++step;
        const int after = first + step % 40;
        tracker.showPlayLine(after);
        paintViewport(tracker, ratio, image, tracker.lineRect(before));
        paintViewport(tracker, ratio, image, tracker.lineRect(after));
        tracker.freezeMeters(levels[static_cast<std::size_t>(step % 2)]);
        QPainter painter(&header);
        strip.paintMeters(painter, band);
    }
    tracker.showPlayLine(-1);
    tracker.freezeMeters({});
}
BENCHMARK(BM_PlayLineWithMeters)->ArgName("dpr")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A note key pressed with Edit on: the entry, its undo step, the change
// notice and the repaint of the damaged cells, in one turn of the loop.
void BM_TypeNoteToScreen(benchmark::State& state) {
    Fixture& f = fixture();
    options().set(optkey::ToolbarEdit, 1);
    options().set(optkey::KeyboardAdvanceDownNotes, 0);
    TrackerView& tracker = f.tracker();
    tracker.setFocus();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Z and X by position (X11 codes), alternating so each press writes.
        QKeyEvent press(QEvent::KeyPress, (i % 2) != 0 ? Qt::Key_X : Qt::Key_Z, Qt::NoModifier,
                        (i % 2) != 0 ? 0x2D + 8 : 0x2C + 8, 0, 0);
        ++i;
        QApplication::sendEvent(&tracker, &press);
        QCoreApplication::processEvents();
    }
    options().set(optkey::ToolbarEdit, 0);
}
BENCHMARK(BM_TypeNoteToScreen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    sx::platform::markMainThread();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    // SONORIX_TRACKER_SHOT=FILE.png: a picture of the benchmark's screen
    // (the 64-track block) instead of the measurements.
    if (const QByteArray shot = qgetenv("SONORIX_TRACKER_SHOT"); !shot.isEmpty()) {
        Fixture& f = fixture();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        const bool saved = f.window.grab().save(QString::fromLocal8Bit(shot));
        gFixture.reset();
        return saved ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gFixture.reset();
    return 0;
}
