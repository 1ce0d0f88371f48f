#include "ui/sample_editor/sample_editor_window.h"
#include "ui/window_place.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/pitch_table.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "model/cells.h"
#include "model/module.h"
#include "player/player.h"
#include "sample_editing/sample_loop.h"
#include "sample_editing/summary_cache.h"
#include "sample_editing/waveform_summary.h"
#include "shell/shell_texts.h"
#include "tracker_editing/note_keys.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"
#include "ui/instruments/sample_loading.h"
#include "ui/main_window.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/play_cursor.h"
#include "ui/sample_editor/sample_dialogs.h"
#include "ui/sample_editor/sample_icons.h"
#include "ui/sample_editor/waveform_view.h"
#include "ui/tracker/key_translation.h"
#include "ui/ui_thread.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sx::ui {

namespace {

constexpr int kDefaultWidth = 820, kDefaultHeight = 420;
constexpr int kPlayCursorMs = 33; // the play position's refresh, about 30 times a second
constexpr std::uint32_t kWatchParameter = 1;
constexpr int kScrollSteps = 8; // arrow keys scroll by an eighth of the display
constexpr std::uint32_t kSnapReach =
    4096; // frames a snapping loop marker looks for a zero crossing

QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString channelsText(const SampleSelection& selection, bool stereo) {
    if (!stereo || selection.bothChannels()) return stereo ? QStringLiteral("L+R") : QString();
    return selection.firstChannel == kLeftChannel ? QStringLiteral("L") : QStringLiteral("R");
}

} // namespace

SampleEditorWindow::SampleEditorWindow(SonorixApp& app, MainWindow& main)
    : QMainWindow(&main, Qt::Window), app_(app), main_(main), samples_(app.editor()),
      watch_(std::make_shared<PlayCursorWatch>()) {
    setObjectName(QStringLiteral("SorxSampleEditWClass"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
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
    reload(false);
}

SampleEditorWindow::~SampleEditorWindow() {
    for (const std::uint64_t id : optionObservers_)
        options().removeObserver(id);
    // The work's thread ends before the editor it reports to.
    delete work_;
    work_ = nullptr;
    // The player lets go of the watch under the audio lock, so that the
    // audio thread never holds the last reference.
    AudioLockGuard lock;
    app_.player().setSampleEditorWatch({}, 0);
    watch_.reset();
}

// ---- Building -------------------------------------------------------------------

void SampleEditorWindow::buildMenus() {
    std::map<std::string_view, QMenu*> menus;
    for (const std::string_view title : sampleMenus())
        menus[title] = menuBar()->addMenu(fromStd(title));
    for (const SampleCommandInfo& info : sampleCommands()) {
        QMenu* menu = menus.at(info.menu);
        if (info.separatorBefore && !menu->isEmpty()) menu->addSeparator();
        auto* action = new QAction(fromStd(info.text), this);
        if (!info.keys.empty()) {
            action->setShortcut(QKeySequence(fromStd(info.keys)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setStatusTip(fromStd(info.help));
        action->setCheckable(info.checkable);
        const SampleCommand id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { run(id); });
        menu->addAction(action);
        actions_.emplace(id, action);
    }
    // Redo's second key, as in the main window.
    actions_.at(SampleCommand::Redo)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    // Keypad plus and minus zoom too.
    actions_.at(SampleCommand::ZoomIn)
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+=")),
                        QKeySequence(QStringLiteral("Ctrl++")),
                        QKeySequence(Qt::Key_Plus | Qt::KeypadModifier)});
    actions_.at(SampleCommand::ZoomOut)
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+-")),
                        QKeySequence(Qt::Key_Minus | Qt::KeypadModifier)});
}

void SampleEditorWindow::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Sample Editor"));
    bar->setObjectName(QStringLiteral("sampleToolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    for (const SampleCommand id : sampleToolbar()) {
        if (id == SampleCommand::Close) {
            bar->addSeparator();
            continue;
        }
        QAction* action = actions_.at(id);
        action->setIcon(sampleCommandIcon(id, palette()));
        // The tooltip names the key, as the main toolbar's do.
        const SampleCommandInfo& info = sampleCommand(id);
        QString text = fromStd(info.text).remove(QLatin1Char('&'));
        if (!info.keys.empty())
            text += QStringLiteral(" (%1)").arg(
                QKeySequence(fromStd(info.keys)).toString(QKeySequence::NativeText));
        action->setToolTip(text);
        bar->addAction(action);
        if (QWidget* button = bar->widgetForAction(action)) {
            button->setAccessibleName(text);
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void SampleEditorWindow::buildStatus() {
    formatLabel_ = new QLabel(this);
    formatLabel_->setObjectName(QStringLiteral("format"));
    selectionLabel_ = new QLabel(this);
    selectionLabel_->setObjectName(QStringLiteral("selection"));
    pointerLabel_ = new QLabel(this);
    pointerLabel_->setObjectName(QStringLiteral("pointer"));
    pointerLabel_->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0000000 (000.000 s): -00000")));
    statusBar()->addPermanentWidget(pointerLabel_);
    statusBar()->addPermanentWidget(selectionLabel_);
    statusBar()->addPermanentWidget(formatLabel_);
}

void SampleEditorWindow::connectView() {
    view_->onSelect = [this](const SampleSelection& selection) {
        samples_.setSelection(selection);
        showStatusInfo();
        refreshActions();
    };
    view_->onDisplay = [this](const DisplayRange& shown) { setDisplay(shown); };
    view_->onLoopMarker = [this](bool endMarker, std::uint32_t frame, bool snap) {
        guardedCall([&] { moveLoopMarker(endMarker, frame, snap); });
    };
    view_->onDoubleClick = [this](std::uint32_t frame) { doubleClicked(frame); };
    view_->onStroke = [this](std::unique_ptr<SampleData> drawn) {
        guardedCall([&] { samples_.commitDrawing(std::move(drawn)); });
    };
    view_->onPointer = [this](std::optional<std::uint32_t> frame, int channel) {
        const SampleData* data = samples_.sample();
        if (!frame || data == nullptr || *frame >= data->length()) {
            pointerLabel_->clear();
            return;
        }
        const int shownChannel = data->stereo() ? channel : kLeftChannel;
        pointerLabel_->setText(QStringLiteral("%1 (%2 s): %3")
                                   .arg(*frame)
                                   .arg(static_cast<double>(*frame) / rate(), 0, 'f', 3)
                                   .arg(data->value(*frame, shownChannel)));
    };
    view_->onRulerClick = [this] { run(SampleCommand::RulerSeconds); };
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        if (static_cast<std::uint32_t>(value) == display_.first) return;
        setDisplay(limitDisplay(value, display_.size, limits()));
    });
}

void SampleEditorWindow::connectOptions() {
    for (const std::uint32_t key :
         {optkey::SampleEditorDisplayType, optkey::SampleEditorPixelDensity,
          optkey::SampleEditorMinimumZoom, optkey::SampleEditorCenterZoomSlideOnRange})
        optionObservers_.push_back(options().addObserver(key, [this](const OptionEntry&) {
            // Options may be set on any thread.
            postToMain([window = QPointer<SampleEditorWindow>(this)] {
                if (window) window->applyDisplayOptions();
            });
        }));
}

void SampleEditorWindow::applyDisplayOptions() {
    view_->setWaveformStyle(static_cast<WaveformStyle>(
                                std::clamp(options().get(optkey::SampleEditorDisplayType), 0, 2)),
                            options().get(optkey::SampleEditorPixelDensity));
    setDisplay(limitDisplay(display_.first, display_.size, limits()));
}

// ---- State ----------------------------------------------------------------------

DisplayLimits SampleEditorWindow::limits() const {
    const SampleData* data = samples_.sample();
    return {
        data != nullptr ? data->length() : 0,
        static_cast<std::uint32_t>(std::max(1, options().get(optkey::SampleEditorMinimumZoom)))};
}

std::uint32_t SampleEditorWindow::rate() const {
    return app_.module().instrument(app_.module().currentInstrument()).effectiveRate();
}

bool SampleEditorWindow::busy() const {
    return work_ != nullptr && work_->busy();
}

void SampleEditorWindow::open() {
    if (!isVisible()) reload(slot_ == app_.module().currentInstrument());
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    view_->setFocus();
}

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
    if (keepView && data != nullptr) {
        display_ = limitDisplay(display_.first, display_.size, limits());
        SampleSelection selection = samples_.selection();
        if (selection.start >= data->length()) selection = {};
        selection.end = std::min(selection.end, data->length() - 1);
        selection.start = std::min(selection.start, selection.end);
        samples_.setSelection(selection);
    } else {
        display_ = wholeSample(limits());
        samples_.setSelection({});
    }
    view_->setDisplay(display_);
    view_->setRuler(view_->rulerInSeconds(), rate());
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
    const Instrument& record = app_.module().instrument(slot_ < 0 ? 0 : slot_);
    if (samples_.sample() != nullptr && record.flag(instflag::Loop) && record.loopLength() > 0)
        view_->setLoop(ShownLoop{record.loopStart(), record.loopLength()});
    else
        view_->setLoop(std::nullopt);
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
    const double seconds = static_cast<double>(data->length()) / rate();
    formatLabel_->setText(
        QStringLiteral("%1-bit %2, %3 Hz, %4 frames (%5 s)")
            .arg(data->sixteenBit() ? 16 : 8)
            .arg(data->stereo() ? QStringLiteral("stereo") : QStringLiteral("mono"))
            .arg(rate())
            .arg(data->length())
            .arg(seconds, 0, 'f', 3));
    const SampleSelection& selection = samples_.selection();
    if (selection.empty()) {
        selectionLabel_->setText(QStringLiteral("Cursor %1").arg(selection.start));
    } else {
        const QString channels = channelsText(selection, data->stereo());
        selectionLabel_->setText(
            QStringLiteral("Selected %1-%2 (%3 frames)%4")
                .arg(selection.start)
                .arg(selection.end)
                .arg(selection.end - selection.start + 1)
                .arg(channels.isEmpty() ? QString() : QLatin1Char(' ') + channels));
    }
}

void SampleEditorWindow::setDisplay(const DisplayRange& shown) {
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
    refreshActions();
}

void SampleEditorWindow::syncSelection() {
    view_->setSelection(samples_.selection());
    showStatusInfo();
}

void SampleEditorWindow::updateScrollBar() {
    const QSignalBlocker quiet(scroll_);
    const SampleData* data = samples_.sample();
    const std::uint32_t length = data != nullptr ? data->length() : 0;
    scroll_->setRange(0, static_cast<int>(length - std::min(length, display_.size)));
    scroll_->setPageStep(static_cast<int>(std::max<std::uint32_t>(display_.size, 1)));
    scroll_->setSingleStep(static_cast<int>(std::max<std::uint32_t>(display_.size / 16, 1)));
    scroll_->setValue(static_cast<int>(display_.first));
    scroll_->setEnabled(length > display_.size);
}

void SampleEditorWindow::notice(const QString& text) {
    statusBar()->showMessage(text, 4000);
}

// ---- Commands -------------------------------------------------------------------

QAction* SampleEditorWindow::action(SampleCommand id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

bool SampleEditorWindow::allowed(SampleCommand id) const {
    const SampleData* data = samples_.sample();
    const bool idle = !busy();
    const Instrument& record = app_.module().instrument(std::max(slot_, 0));
    const bool loop = data != nullptr && record.loopLength() >= kShortestLoop;
    const bool buffer = samples_.copyBuffer().length() > 0;
    switch (id) {
    case SampleCommand::Undo:
        return idle && app_.editor().canUndo();
    case SampleCommand::Redo:
        return idle && app_.editor().canRedo();
    case SampleCommand::RecallLoop:
        return data != nullptr && idle && samples_.hasLoopSnapshot();
    case SampleCommand::ShowSelection:
        return data != nullptr && !samples_.selection().empty();
    default:
        break;
    }
    switch (sampleCommand(id).needs) {
    case SampleCommandNeeds::Nothing:
        return true;
    case SampleCommandNeeds::Sample:
        return data != nullptr;
    case SampleCommandNeeds::Edit:
        return data != nullptr && idle;
    case SampleCommandNeeds::Slot:
        return idle;
    case SampleCommandNeeds::CopyBuffer:
        return data != nullptr && buffer && idle;
    case SampleCommandNeeds::Buffer:
        return buffer;
    case SampleCommandNeeds::Loop:
        return loop;
    case SampleCommandNeeds::LoopEdit:
        return loop && idle;
    }
    return false;
}

void SampleEditorWindow::refreshActions() {
    for (const auto& [id, action] : actions_)
        action->setEnabled(allowed(id));
    const std::string_view undo = app_.editor().undoName();
    const std::string_view redo = app_.editor().redoName();
    actions_.at(SampleCommand::Undo)
        ->setText(undo.empty() ? QStringLiteral("&Undo")
                               : QStringLiteral("&Undo ") + fromStd(undo));
    actions_.at(SampleCommand::Redo)
        ->setText(redo.empty() ? QStringLiteral("&Redo")
                               : QStringLiteral("&Redo ") + fromStd(redo));
    actions_.at(SampleCommand::Freehand)->setChecked(freehand_);
    actions_.at(SampleCommand::RulerSeconds)->setChecked(view_->rulerInSeconds());
}

bool SampleEditorWindow::run(SampleCommand id) {
    if (!allowed(id)) {
        refreshActions();
        return false;
    }
    guardedCall([&] { execute(id); });
    syncSelection();
    refreshActions();
    return true;
}

SampleEditorDialog* SampleEditorWindow::openDialog(SampleDialogKind kind) {
    QPointer<SampleEditorDialog>& dialog = dialogs_[kind];
    if (!dialog) dialog = makeSampleDialog(kind, *this);
    dialog->openModeless();
    return dialog;
}

SampleEditorDialog* SampleEditorWindow::dialog(SampleDialogKind kind) const {
    const auto found = dialogs_.find(kind);
    return found == dialogs_.end() ? nullptr : found->second.data();
}

void SampleEditorWindow::runTask(std::unique_ptr<SampleTask> task) {
    if (!task || busy()) return;
    std::shared_ptr<SampleTask> shared = std::move(task);
    busySlot_ = shared->slot();
    const QString text = fromStd(shared->busyText());
    statusBar()->showMessage(text);
    BackgroundWork::Job job;
    job.title = text;
    job.abortable = shared->reportsProgress();
    job.work = [shared](const Progress& progress) { shared->run(progress); };
    job.done = [this, shared](bool) {
        statusBar()->clearMessage();
        samples_.finish(*shared);
    };
    work_->start(std::move(job));
}

void SampleEditorWindow::execute(SampleCommand id) {
    using enum SampleCommand;
    const SampleData* data = samples_.sample();
    const SampleSelection selection = samples_.selection();
    const Instrument& record = app_.module().instrument(std::max(slot_, 0));
    switch (id) {
    case Undo:
        app_.editor().undo();
        break;
    case Redo:
        app_.editor().redo();
        break;
    case Cut:
        samples_.cut();
        break;
    case Copy:
        samples_.copy();
        notice(QStringLiteral("%1 frames copied.").arg(samples_.copyBuffer().length()));
        break;
    case Paste:
        samples_.paste();
        break;
    case PasteOverwrite:
        samples_.pasteOverwrite();
        break;
    case SelectAll:
        samples_.selectAll();
        break;
    case Delete:
        samples_.deleteSelection();
        break;
    case DeleteToStart:
        samples_.deleteToStart();
        break;
    case DeleteToEnd:
        samples_.deleteToEnd();
        break;
    case Clear:
        samples_.clear();
        break;
    case Chop:
        samples_.chop();
        break;
    case CopyEntireSample:
        samples_.copyEntireSample();
        notice(QStringLiteral("%1 frames copied.").arg(samples_.copyBuffer().length()));
        break;
    case CopyAsCommand19: {
        RangeClipboards& clipboards = app_.clipboards();
        clipboards.selection = samples_.command19Block();
        clipboards.selectionPart = PartMode::Commands;
        clipboards.trackCopiedLast = false;
        notice(QStringLiteral("Command 19 %1 copied: paste it in the tracker.")
                   .arg(clipboards.selection->command(0, 0, 0).argument(), 2, 16, QLatin1Char('0'))
                   .toUpper());
        break;
    }
    case Reverse:
        runTask(samples_.prepareReverse());
        break;
    case Invert:
        runTask(samples_.prepareInvert());
        break;
    case SignFlip:
        runTask(samples_.prepareFlipSign());
        break;
    case AdjustDc:
        openDialog(SampleDialogKind::AdjustDc);
        break;
    case ChangeVolume:
        openDialog(SampleDialogKind::Volume);
        break;
    case Mix:
        openDialog(SampleDialogKind::Mix);
        break;
    case CreateNoise:
        openDialog(SampleDialogKind::CreateNoise);
        break;
    case CreateEchoes:
        openDialog(SampleDialogKind::Echo);
        break;
    case Compand:
        openDialog(SampleDialogKind::Compand);
        break;
    case Filter:
        openDialog(SampleDialogKind::Filter);
        break;
    case TimeStretch:
        openDialog(SampleDialogKind::Timestretch);
        break;
    case ChangePitch:
        openDialog(SampleDialogKind::PitchChange);
        break;
    case CreateChord:
        openDialog(SampleDialogKind::Chord);
        break;
    case RemoveSilence:
        samples_.removeSilence();
        break;
    case AddWorkspace:
        openDialog(SampleDialogKind::AddWorkspace);
        break;
    case NewSample:
        openDialog(SampleDialogKind::New);
        break;
    case Record:
        openDialog(SampleDialogKind::Record);
        break;
    case PlayCopyBuffer:
        play(0, samples_.copyBuffer().length(), false, &samples_.copyBuffer(), 0);
        break;
    case SwapWithCopyBuffer:
        samples_.swapWithCopyBuffer();
        break;
    case DiscardCopyBuffer:
        samples_.discardCopyBuffer();
        notice(QStringLiteral("Copy buffer discarded."));
        break;
    case PlayTuningTone:
        play(0, samples_.tuningTone().length(), true, &samples_.tuningTone(), 1);
        break;
    case Freehand:
        setFreehand(!freehand_);
        break;
    case Settings:
        openDialog(SampleDialogKind::Settings);
        break;
    case LoopShow:
        setDisplay(limitDisplay(record.loopStart(), record.loopLength(), limits()));
        break;
    case LoopPlay:
        play(record.loopStart(), record.loopLength(), true, data, 0);
        break;
    case SnapshotLoop:
        samples_.snapshotLoop();
        notice(QStringLiteral("Loop %1 + %2 remembered.")
                   .arg(record.loopStart())
                   .arg(record.loopLength()));
        break;
    case RecallLoop:
        samples_.recallLoop();
        break;
    case MarkSelection:
        samples_.markSelection();
        break;
    case MarkDisplay:
        samples_.markLoop(display_.first, display_.size);
        break;
    case MarkEntireSample:
        samples_.markEntireSample();
        break;
    case FindZerosIn:
        samples_.findZeros(ZeroSearch::In);
        break;
    case FindZerosOut:
        samples_.findZeros(ZeroSearch::Out);
        break;
    case SelectLoop:
        samples_.selectLoop();
        break;
    case EraseBeforeLoop:
        samples_.eraseBeforeLoop();
        break;
    case EraseAfterLoop:
        samples_.eraseAfterLoop();
        break;
    case PlaySelection:
        if (selection.empty())
            play(display_.first, display_.size, false, data, 0);
        else
            play(selection.start, selection.end - selection.start + 1, false, data, 0);
        break;
    case PlayDisplay:
        play(display_.first, display_.size, false, data, 0);
        break;
    case Stop:
        app_.stop();
        watch_->clear();
        view_->setPlayPosition(std::nullopt);
        break;
    case ZoomIn:
        zoom(true);
        break;
    case ZoomOut:
        zoom(false);
        break;
    case ShowAll:
        setDisplay(wholeSample(limits()));
        break;
    case ShowSelection:
        if (!selection.empty()) {
            setDisplay(
                limitDisplay(selection.start, selection.end - selection.start + 1, limits()));
            samples_.setSelection(
                {selection.start, selection.start, selection.firstChannel, selection.lastChannel});
        }
        break;
    case SelectDisplay:
        samples_.setSelection({display_.first, display_.last(), kLeftChannel, kRightChannel});
        break;
    case RulerSeconds:
        view_->setRuler(!view_->rulerInSeconds(), rate());
        break;
    case Close:
        close();
        break;
    }
}

void SampleEditorWindow::zoom(bool in) {
    const SampleSelection& selection = samples_.selection();
    if (options().get(optkey::SampleEditorCenterZoomSlideOnRange) != 0 && !selection.empty()) {
        const double centre = (static_cast<double>(selection.start) + selection.end + 1) / 2;
        setDisplay(zoomCentred(display_, centre, in ? 0.5 : 2.0, limits()));
        return;
    }
    setDisplay(in ? zoomIn(display_, limits()) : zoomOut(display_, limits()));
}

void SampleEditorWindow::play(std::uint32_t start, std::uint32_t length, bool loop,
                              const SampleData* data, int track) {
    if (data == nullptr || length == 0) return;
    const std::uint32_t at = rate();
    app_.soundStarts().run([&] {
        app_.player().previewRange(static_cast<std::uint32_t>(track), data, at, start, length,
                                   loop);
    });
}

void SampleEditorWindow::setFreehand(bool on) {
    if (on) {
        // Drawing needs a frame per pixel at most: zoom in around the centre.
        setDisplay(freehandDisplay(display_, view_->columns(), limits()));
        if (!freehandPossible(display_, view_->columns())) {
            notice(QStringLiteral("The window is too narrow to draw frame by frame."));
            on = false;
        }
    }
    if (on == freehand_) {
        refreshActions();
        return;
    }
    freehand_ = on;
    view_->setFreehand(on);
    const std::string_view text = on ? "Freehand mode turned on." : "Freehand mode turned off.";
    notice(fromStd(text));
    showStatus(text);
    refreshActions();
}

void SampleEditorWindow::moveLoopMarker(bool endMarker, std::uint32_t frame, bool snap) {
    const SampleData* data = samples_.sample();
    if (data == nullptr || busy()) return;
    const std::uint32_t length = data->length();
    if (snap) {
        const std::uint32_t reach = std::max(kSnapReach, display_.size / 16);
        if (const auto zero = nearestZeroCrossing(*data, kLeftChannel, frame, reach)) frame = *zero;
    }
    Module& module = app_.module();
    const Instrument& record = module.instrument(slot_);
    const std::uint32_t start = record.loopStart();
    const std::uint32_t end = start + record.loopLength();
    std::unique_ptr<EditOperation> edit;
    if (endMarker) {
        // Never shorter than the shortest loop: a drag past the start stops there.
        const std::uint32_t newEnd =
            std::clamp<std::uint32_t>(frame, std::min(length, start + kShortestLoop), length);
        edit = makeInstrumentEdit("Move Loop End", module, slot_, [&](Instrument& r) {
            setLoop(r, length, start, newEnd - start);
        });
    } else {
        const std::uint32_t newStart =
            std::min<std::uint32_t>(frame, end >= kShortestLoop ? end - kShortestLoop : 0);
        edit = makeInstrumentEdit("Move Loop Start", module, slot_,
                                  [&](Instrument& r) { moveLoopStart(r, length, newStart); });
    }
    app_.editor().perform(std::move(edit));
    showLoop();
}

void SampleEditorWindow::doubleClicked(std::uint32_t frame) {
    const Instrument& record = app_.module().instrument(std::max(slot_, 0));
    const bool inLoop = record.flag(instflag::Loop) && record.loopLength() >= 3 &&
                        frame >= record.loopStart() &&
                        frame < record.loopStart() + record.loopLength();
    if (inLoop)
        samples_.selectLoop();
    else
        samples_.selectAll();
    syncSelection();
    refreshActions();
}

void SampleEditorWindow::pollPlayCursor() {
    const std::optional<std::uint32_t> at =
        app_.player().soundActive() ? watch_->position() : std::nullopt;
    view_->setPlayPosition(at);
}

// ---- Window events --------------------------------------------------------------

void SampleEditorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placed_) {
        restorePlace();
        placed_ = true;
    }
    app_.player().setSampleEditorWatch(watch_, kWatchParameter);
    playTimer_.start();
}

void SampleEditorWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (event->spontaneous()) return; // minimised: the sound still plays here
    app_.player().setSampleEditorWatch({}, 0);
    playTimer_.stop();
    watch_->clear();
    view_->setPlayPosition(std::nullopt);
}

void SampleEditorWindow::closeEvent(QCloseEvent* event) {
    // Hidden, not destroyed: the copy buffer and the settings stay.
    for (auto& [kind, dialog] : dialogs_)
        if (dialog && kind != SampleDialogKind::Record) dialog->close();
    QMainWindow::closeEvent(event);
    main_.activateWindow();
}

void SampleEditorWindow::restorePlace() {
    const WindowPositionEntry* row =
        options().windowPositions().findByNumber(WindowPositionTable::kSampleEditor);
    if (row == nullptr) return;
    restoreWindowPlace(*this, storedPlace(*row), &main_);
    if (row->maximised) showMaximized();
}

void SampleEditorWindow::recordPlace() {
    if (!isVisible() || !placed_) return;
    WindowPositionEntry* row =
        options().windowPositions().findByNumber(WindowPositionTable::kSampleEditor);
    if (row == nullptr) return;
    row->maximised = isMaximized();
    if (isMaximized() || isMinimized()) return;
    if (windowPositionsKept()) {
        row->x = x();
        row->y = y();
    }
    row->width = static_cast<std::uint16_t>(std::clamp(width(), 2, 0xFFFF));
    row->height = static_cast<std::uint16_t>(std::clamp(height(), 2, 0xFFFF));
}

void SampleEditorWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    recordPlace();
}

void SampleEditorWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    recordPlace();
    if (freehand_ && !freehandPossible(display_, view_->columns())) setFreehand(false);
}

void SampleEditorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) recordPlace();
    if (event->type() == QEvent::PaletteChange)
        for (const SampleCommand id : sampleToolbar())
            if (id != SampleCommand::Close)
                actions_.at(id)->setIcon(sampleCommandIcon(id, palette()));
}

void SampleEditorWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const SampleData* data = samples_.sample();
    // Moving the display.
    if (modifiers == Qt::NoModifier && data != nullptr) {
        const DisplayLimits within{data->length(), 1};
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const std::int64_t step = std::max<std::uint32_t>(display_.size / kScrollSteps, 1);
            setDisplay(scrollBy(display_, event->key() == Qt::Key_Left ? -step : step, within));
            return;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            setDisplay(scrollBy(display_,
                                event->key() == Qt::Key_PageUp ? -std::int64_t{display_.size}
                                                               : std::int64_t{display_.size},
                                within));
            return;
        case Qt::Key_Home:
            setDisplay(scrollBy(display_, -std::int64_t{data->length()}, within));
            return;
        case Qt::Key_End:
            setDisplay(scrollBy(display_, data->length(), within));
            return;
        default:
            break;
        }
    }
    // Ctrl and Alt keys the window has no command for: the main window's
    // file and transport keys (Save, Open, Play Block), never its block or
    // track edits, which would change what is not in sight.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        const CommandId id = main_.commands().commandForKeys(QKeySequence(event->keyCombination()));
        static constexpr CommandId kForwarded[] = {
            cmd::Open,      cmd::Save,          cmd::PlaySong, cmd::ContinueSong,
            cmd::PlayBlock, cmd::ContinueBlock, cmd::Stop};
        if (std::find(std::begin(kForwarded), std::end(kForwarded), id) != std::end(kForwarded)) {
            main_.commands().trigger(id);
            return;
        }
        QMainWindow::keyPressEvent(event);
        return;
    }
    // F1..F4 choose the keyboard's octave, as in the tracker.
    if (modifiers == Qt::NoModifier && event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F4) {
        const Module& module = app_.module();
        const bool midi = module.instrument(module.currentInstrument()).isMidi();
        options().set(
            optkey::KeyboardOctaves,
            octaveForKey(event->key() - Qt::Key_F1, options().get(optkey::KeyboardOctaves), midi));
        return;
    }
    playNoteKey(event);
}

void SampleEditorWindow::playNoteKey(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    const std::uint16_t position = positionOf(*event);
    const Module& module = app_.module();
    const int slot = module.currentInstrument();
    const int defaultPitch =
        std::clamp(nearestNote(module.instrument(slot).effectiveRate()) + 1, 1, 127);
    const std::optional<std::uint8_t> note =
        noteForKey({position, (event->modifiers() & Qt::ShiftModifier) != 0},
                   options().get(optkey::KeyboardOctaves), static_cast<std::uint8_t>(defaultPitch));
    if (!note || *note == note::Off || !module.slotInUse(slot)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    app_.soundStarts().run(
        [&] { app_.player().queueLiveNote(*note, 0, static_cast<std::uint32_t>(slot)); });
}

void SampleEditorWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty() && !app_.recording() && !busy())
        event->acceptProposedAction();
}

void SampleEditorWindow::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty() || app_.recording() || busy()) return;
    event->acceptProposedAction();
    // The first file into the slot shown, as one step.
    guardedCall([&] { loadSampleFiles(app_, app_.module().currentInstrument(), {files.front()}); });
    activateWindow();
}

} // namespace sx::ui
