/*
 * Keeps a Qt window in step with the current instrument's sample. It lays out a waveform view over
 * a horizontal scroll bar, sends the sample editor's notices and busy texts to the status bar, and
 * ties a background worker's busy state to a read-only view. reload() is the main path: it takes
 * the module's current slot, gets that sample's summary from the shared cache, keeps or resets the
 * display and selection, then refreshes the scroll bar, selection, loop, title, status labels and
 * actions before emitting stateChanged. Every display change goes through limitDisplay with
 * limits(), which reads the sample length and the minimum zoom option.
 */
#include "ui/sample_editor/sample_editor_window.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/module.h"
#include "player/player.h"
#include "sample_editing/sample_loop.h"
#include "sample_editing/summary_cache.h"
#include "sample_editing/waveform_summary.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/play_cursor.h"
#include "ui/sample_editor/waveform_view.h"
#include "ui/ui_thread.h"
#include "ui/window_place.h"

#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace sx::ui {

namespace {

constexpr int kDefaultWidth = 820, kDefaultHeight = 420;
constexpr int kPlayCursorMs = 33; // the play position's refresh, about 30 times a second

// Mono gives an empty text and a stereo selection of both channels gives "L+R"; otherwise
// firstChannel alone picks "L" or "R", so a stereo selection of only the right channel reads "R".
QString channelsText(const SampleSelection& selection, bool stereo) {
    if (!stereo || selection.bothChannels()) return stereo ? QStringLiteral("L+R") : QString();
    return selection.firstChannel == kLeftChannel ? QStringLiteral("L") : QStringLiteral("R");
}

} // namespace

// The order matters: the view and scroll bar exist before the menus, status and option hooks are
// built, and reload(false) runs last because it writes to the view and the status labels.
SampleEditorWindow::SampleEditorWindow(SonorixApp& app, MainWindow& main)
    : QMainWindow(&main, Qt::Window), app_(app), main_(main), samples_(app.editor()),
      watch_(std::make_shared<PlayCursorWatch>()) {
    setObjectName(QStringLiteral("SorxSampleEditWClass"));
    // Closing therefore does not destroy the window, so the same instance, with its editor state,
    // is reused by the next open().
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    samples_.setNoticeDisplay([this](std::string_view text) { notice(fromStd(text)); });
    // An empty text means the busy phase is over and clears the status line; any other text
    // replaces whatever message is showing.
    samples_.setBusyDisplay([this](std::string_view text) {
        if (text.empty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(fromStd(text));
    });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new WaveformView(central);
    layout->addWidget(view_, 1);
    scroll_ = new QScrollBar(Qt::Horizontal, central);
    scroll_->setObjectName(QStringLiteral("scroll"));
    layout->addWidget(scroll_);
    setCentralWidget(central);

    work_ = new BackgroundWork(this);
    // While work runs, the view refuses edits; when it ends, the remembered busy slot is dropped
    // and the actions and listeners are refreshed.
    connect(work_, &BackgroundWork::busyChanged, this, [this](bool busy) {
        view_->setReadOnly(busy);
        if (!busy) busySlot_.reset();
        refreshActions();
        emit stateChanged();
    });
    playTimer_.setInterval(kPlayCursorMs);
    connect(&playTimer_, &QTimer::timeout, this, [this] { pollPlayCursor(); });

    buildMenus();
    buildToolbar();
    buildStatus();
    connectView();
    connectOptions();
    applyDisplayOptions();
    resize(kDefaultWidth, kDefaultHeight);
    new WindowPlace(*this, WindowPositionTable::kSampleEditor, &main);
    reload(false);
}

// Observers are removed first so that no option change queues new work for a window being torn
// down.
SampleEditorWindow::~SampleEditorWindow() {
    for (const std::uint64_t id : optionObservers_)
        options().removeObserver(id);
    // The work's thread ends before the editor it reports to.
    delete work_;
    // Nulling the pointer makes busy() report false for the rest of the destruction.
    work_ = nullptr;
    // The player lets go of the watch under the audio lock, so that the
    // audio thread never holds the last reference.
    std::lock_guard lock(app_.player().audioLock());
    app_.player().setSampleEditorWatch({}, 0);
    watch_.reset();
}

// Each observer id is kept so the destructor can remove exactly the observers added here.
void SampleEditorWindow::connectOptions() {
    for (const std::uint32_t key :
         {optkey::SampleEditorDisplayType, optkey::SampleEditorPixelDensity,
          optkey::SampleEditorMinimumZoom, optkey::SampleEditorCenterZoomSlideOnRange})
        optionObservers_.push_back(options().addObserver(key, [this](const OptionEntry&) {
            // Options may be set on any thread.
            postToMain([window = QPointer<SampleEditorWindow>(this)] {
                // The QPointer turns a call that was queued before the window was destroyed into a
                // no-op.
                if (window) window->applyDisplayOptions();
            });
        }));
}

// The option is clamped to 0..2 before the cast, so an out-of-range stored value still picks a
// valid style; the display is then limited again because the minimum zoom may have changed.
void SampleEditorWindow::applyDisplayOptions() {
    view_->setWaveformStyle(static_cast<WaveformStyle>(
                                std::clamp(options().get(optkey::SampleEditorDisplayType), 0, 2)),
                            options().get(optkey::SampleEditorPixelDensity));
    setDisplay(limitDisplay(display_.first, display_.size, limits()));
}

// Without a sample the length limit is 0; a minimum zoom option of 0 or less is raised to 1 frame.
DisplayLimits SampleEditorWindow::limits() const {
    const SampleData* data = samples_.sample();
    return {
        data != nullptr ? data->length() : 0,
        static_cast<std::uint32_t>(std::max(1, options().get(optkey::SampleEditorMinimumZoom)))};
}

// The rate comes from the module's current instrument, which equals slot_ after every reload().
std::uint32_t SampleEditorWindow::rate() const {
    return app_.module().instrument(app_.module().currentInstrument()).effectiveRate();
}

// Reports false once the worker has been deleted in the destructor.
bool SampleEditorWindow::busy() const {
    return work_ != nullptr && work_->busy();
}

void SampleEditorWindow::open() {
    // A hidden window reloads before showing; it keeps the earlier zoom and selection only when
    // the current instrument is the slot it last showed.
    if (!isVisible()) reload(slot_ == app_.module().currentInstrument());
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    view_->setFocus();
}

// A Module change sets slot_ to -1 so the next reload can never keep the old view. A selection
// change keeps the view only when returning to the same slot. An Instrument change reloads only
// for the shown slot, or for a negative index, which this code treats as touching it.
void SampleEditorWindow::moduleChanged(const ChangeEvent& change) {
    switch (change.what) {
    case ModelChange::Module:
        slot_ = -1;
        if (isVisible()) reload(false);
        break;
    case ModelChange::InstrumentSelection:
        if (isVisible()) reload(slot_ == app_.module().currentInstrument());
        break;
    case ModelChange::Instrument:
        if (isVisible() && (change.index < 0 || change.index == slot_)) reload(true);
        break;
    case ModelChange::History:
    case ModelChange::Modified:
        refreshActions();
        break;
    default:
        break;
    }
}

// keepView is a request: it is dropped when the current slot differs from the last one shown.
void SampleEditorWindow::reload(bool keepView) {
    const Module& module = app_.module();
    const int slot = module.currentInstrument();
    if (slot != slot_) keepView = false;
    slot_ = slot;
    const SampleData* data = samples_.sample();
    // A new sample (or a new slot) gets a new summary; the cache knows.
    summary_ = data != nullptr ? sharedSummaries().get(module, slot) : nullptr;
    shown_ = data;
    view_->setSample(data, summary_);
    pointerLabel_->clear(); // it showed a value of the sample shown before
    if (keepView && data != nullptr) {
        display_ = limitDisplay(display_.first, display_.size, limits());
        SampleSelection selection = samples_.selection();
        // A selection starting past the new end is reset to the default; otherwise the end is cut
        // to the last frame, e.g. 900-1200 on a sample now 1000 frames long becomes 900-999.
        if (selection.start >= data->length()) selection = {};
        selection.end = std::min(selection.end, data->length() - 1);
        // This keeps start no greater than end after the end was cut.
        selection.start = std::min(selection.start, selection.end);
        samples_.setSelection(selection);
    } else {
        display_ = wholeSample(limits());
        samples_.setSelection({});
    }
    view_->setDisplay(display_);
    view_->setRuler(view_->rulerInSeconds(), rate());
    // A new sample or display can be too wide to draw on, so freehand mode is switched off here as
    // in setDisplay.
    if (freehand_ && !freehandPossible(display_, view_->columns())) setFreehand(false);
    updateScrollBar();
    syncSelection();
    showLoop();
    updateTitle();
    showStatusInfo();
    refreshActions();
    emit stateChanged();
}

void SampleEditorWindow::showLoop() {
    // Before any slot is chosen (slot_ is -1), instrument 0 stands in so the lookup stays in
    // range.
    const Instrument& record = app_.module().instrument(slot_ < 0 ? 0 : slot_);
    // A loop is shown only with a sample present, the loop flag set and a nonzero length.
    if (samples_.sample() != nullptr && record.flag(instflag::Loop) && record.loopLength() > 0)
        view_->setLoop(ShownLoop{record.loopStart(), record.loopLength()});
    else
        view_->setLoop(std::nullopt);
    showLoopInfo();
}

// A dragged loop takes precedence over the instrument's stored loop; e.g. start 100, length 50
// reads "Loop 100-149 (50 frames)" since the end shown is inclusive.
void SampleEditorWindow::showLoopInfo(std::optional<ShownLoop> dragged) {
    const Instrument& record = app_.module().instrument(slot_ < 0 ? 0 : slot_);
    std::optional<ShownLoop> loop = dragged;
    if (!loop && record.flag(instflag::Loop) && record.loopLength() > 0)
        loop = ShownLoop{record.loopStart(), record.loopLength()};
    if (samples_.sample() == nullptr) {
        loopLabel_->clear();
    } else if (!loop) {
        loopLabel_->setText(QStringLiteral("No loop"));
    } else {
        loopLabel_->setText(QStringLiteral("Loop %1-%2 (%3 frames)")
                                .arg(loop->start)
                                .arg(loop->start + loop->length - 1)
                                .arg(loop->length));
    }
}

void SampleEditorWindow::updateTitle() {
    setWindowTitle(QStringLiteral("Sample Editor - %1")
                       .arg(fromStd(instrumentBoxText(app_.module(), std::max(slot_, 0)))));
}

void SampleEditorWindow::showStatusInfo() {
    const SampleData* data = samples_.sample();
    if (data == nullptr) {
        formatLabel_->setText(QStringLiteral("No sample: New Sample or Record makes one"));
        selectionLabel_->clear();
        return;
    }
    // Duration is frames over the instrument's rate, e.g. 44100 frames at 22050 Hz shows 2.000 s.
    const double seconds = static_cast<double>(data->length()) / rate();
    formatLabel_->setText(
        QStringLiteral("%1-bit %2, %3 Hz, %4 frames (%5 s)")
            .arg(data->sixteenBit() ? 16 : 8)
            .arg(data->stereo() ? QStringLiteral("stereo") : QStringLiteral("mono"))
            .arg(rate())
            .arg(data->length())
            .arg(seconds, 0, 'f', 3));
    const SampleSelection& selection = samples_.selection();
    // An empty selection is a cursor, and start holds its frame.
    if (selection.empty()) {
        selectionLabel_->setText(QStringLiteral("Cursor %1").arg(selection.start));
    } else {
        const QString channels = channelsText(selection, data->stereo());
        // The count is inclusive, so 10-19 reads 10 frames; the channel suffix is added only for a
        // stereo sample.
        selectionLabel_->setText(
            QStringLiteral("Selected %1-%2 (%3 frames)%4")
                .arg(selection.start)
                .arg(selection.end)
                .arg(selection.end - selection.start + 1)
                .arg(channels.isEmpty() ? QString() : QLatin1Char(' ') + channels));
    }
}

void SampleEditorWindow::setDisplay(const DisplayRange& shown) {
    // Every requested range is limited first, so the view and the scroll bar never see a range
    // outside the sample or below the minimum zoom.
    display_ = limitDisplay(shown.first, shown.size, limits());
    view_->setDisplay(display_);
    updateScrollBar();
    if (freehand_ && !freehandPossible(display_, view_->columns())) {
        // Zoomed out past a frame per pixel: drawing stops.
        setFreehand(false);
    }
}

void SampleEditorWindow::setSelection(const SampleSelection& selection) {
    samples_.setSelection(selection);
    syncSelection();
    // The actions are refreshed so their enabled state follows the new selection.
    refreshActions();
}

void SampleEditorWindow::syncSelection() {
    view_->setSelection(samples_.selection());
    showStatusInfo();
}

void SampleEditorWindow::updateScrollBar() {
    // The blocker keeps the range and value changes below from emitting the scroll bar's signals.
    const QSignalBlocker quiet(scroll_);
    const SampleData* data = samples_.sample();
    const std::uint32_t length = data != nullptr ? data->length() : 0;
    // The maximum is the first frame of the last full page; e.g. 10000 frames shown 2000 at a time
    // give 0..8000, page step 2000 and single step 125, and the min guards against a display wider
    // than the sample.
    scroll_->setRange(0, static_cast<int>(length - std::min(length, display_.size)));
    scroll_->setPageStep(static_cast<int>(std::max<std::uint32_t>(display_.size, 1)));
    scroll_->setSingleStep(static_cast<int>(std::max<std::uint32_t>(display_.size / 16, 1)));
    scroll_->setValue(static_cast<int>(display_.first));
    // The bar is disabled when the whole sample fits in the display.
    scroll_->setEnabled(length > display_.size);
}

void SampleEditorWindow::notice(const QString& text) {
    // The message clears itself after 4000 ms.
    statusBar()->showMessage(text, 4000);
}

} // namespace sx::ui
