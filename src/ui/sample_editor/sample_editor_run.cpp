// What each command of the sample editor does: its library call, its dialog,
// its view change or its sound; long ones run as a background task.
#include "ui/sample_editor/sample_editor_window.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/cells.h"
#include "model/module.h"
#include "player/player.h"
#include "sample_editing/sample_loop.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/play_cursor.h"
#include "ui/sample_editor/sample_dialogs.h"
#include "ui/sample_editor/waveform_view.h"

#include <QStatusBar>

#include <memory>

namespace sx::ui {

// A refused command only refreshes the actions, which may be stale, and returns false. An allowed
// one executes; then the selection and the actions are synced to whatever it changed, and true is
// returned.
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
    // One dialog per kind, made on first request and reopened after that. The QPointer in dialogs_
    // is null again if the dialog was destroyed, so the dialog is then remade.
    QPointer<SampleEditorDialog>& dialog = dialogs_[kind];
    if (!dialog) dialog = makeSampleDialog(kind, *this);
    dialog->openModeless();
    return dialog;
}

// Null for a kind never opened or whose dialog is gone; this never creates one.
SampleEditorDialog* SampleEditorWindow::dialog(SampleDialogKind kind) const {
    const auto found = dialogs_.find(kind);
    return found == dialogs_.end() ? nullptr : found->second.data();
}

// Starts a task on the background worker; a null task, or a call while the window is busy, drops
// the request without any message.
void SampleEditorWindow::runTask(std::unique_ptr<SampleTask> task) {
    if (!task || busy()) return;
    // Shared because both the work and done functions keep the task alive beyond this call.
    std::shared_ptr<SampleTask> shared = std::move(task);
    busySlot_ = shared->slot();
    const QString text = fromStd(shared->busyText());
    statusBar()->showMessage(text);
    BackgroundWork::Job job;
    job.title = text;
    // Abort is offered only to tasks that report progress.
    job.abortable = shared->reportsProgress();
    job.work = [shared](const Progress& progress) { shared->run(progress); };
    // The done flag is ignored: the status text is cleared and samples_.finish receives the task
    // either way.
    job.done = [this, shared](bool) {
        statusBar()->clearMessage();
        samples_.finish(*shared);
    };
    work_->start(std::move(job));
}

// Reads the sample, the selection and the current record once before the switch; each case calls
// samples_, opens a dialog, plays sound or changes the view.
void SampleEditorWindow::execute(SampleCommand id) {
    using enum SampleCommand;
    const SampleData* data = samples_.sample();
    const SampleSelection selection = samples_.selection();
    // A slot_ below zero falls back to slot 0's record.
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
        // Puts the block in the application's range clipboard as commands and marks it as not a
        // track copy, so the tracker's paste takes this block.
        clipboards.selection = samples_.command19Block();
        clipboards.selectionPart = PartMode::Commands;
        clipboards.trackCopiedLast = false;
        notice(QStringLiteral("Command 19 %1 copied: paste it in the tracker.")
                   .arg(clipboards.selection->command(0, 0, 0).argument(), 2, 16, QLatin1Char('0'))
                   .toUpper());
        break;
    }
    case Reverse:
        // Reverse, Invert and SignFlip run as background tasks, which the prepare calls build.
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
    case PluginEffect:
        openDialog(SampleDialogKind::Plugin);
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
        // The copy buffer plays once on track 0; the tuning tone below loops on track 1.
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
        // Shows the loop, fitted to the sample's limits by limitDisplay.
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
        // Marks a loop from the displayed range's first frame with the display's size.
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
        // With nothing selected, the display plays instead. A selection from 6000 to 15999 plays
        // 10000 frames from frame 6000, since the end is inclusive.
        if (selection.empty())
            play(display_.first, display_.size, false, data, 0);
        else
            play(selection.start, selection.end - selection.start + 1, false, data, 0);
        break;
    case PlayDisplay:
        play(display_.first, display_.size, false, data, 0);
        break;
    case Stop:
        // Stops sound, clears the play watch and hides the play position in the view.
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
        // The selection stays: zoomed in to check it, it is processed next.
        if (!selection.empty())
            setDisplay(
                limitDisplay(selection.start, selection.end - selection.start + 1, limits()));
        break;
    case SelectDisplay:
        // Selects exactly the displayed frames, on both channels.
        samples_.setSelection({display_.first, display_.last(), kLeftChannel, kRightChannel});
        break;
    case RulerSeconds:
        // rate() is passed so a ruler in seconds can convert frames to time.
        view_->setRuler(!view_->rulerInSeconds(), rate());
        break;
    case Close:
        close();
        break;
    }
}

// With the centring option on and a selection present, zoom halves or doubles the displayed range
// around the selection's middle. For example, 6000 to 15999 centres on (6000 + 15999 + 1) / 2 =
// 11000. Otherwise zoomIn and zoomOut work from the display as it is.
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
    // No sample, or a zero length, plays nothing.
    if (data == nullptr || length == 0) return;
    // The rate is read before the call and passed to previewRange along with the track, start,
    // length and loop flag.
    const std::uint32_t at = rate();
    app_.soundStarts().run([&] {
        app_.player().previewRange(static_cast<std::uint32_t>(track), data, at, start, length,
                                   loop);
    });
}

// Turning on zooms first, so the display has at most one frame per pixel column. If the window is
// still too narrow, a notice is shown and the mode stays off.
void SampleEditorWindow::setFreehand(bool on) {
    if (on) {
        // Drawing needs a frame per pixel at most: zoom in around the centre.
        setDisplay(freehandDisplay(display_, view_->columns(), limits()));
        if (!freehandPossible(display_, view_->columns())) {
            notice(QStringLiteral("The window is too narrow to draw frame by frame."));
            on = false;
        }
    }
    // The checkable action toggles its own check when triggered, so even with no change
    // refreshActions is needed to set it back to freehand_.
    if (on == freehand_) {
        refreshActions();
        return;
    }
    freehand_ = on;
    view_->setFreehand(on);
    const std::string_view text = on ? "Freehand mode turned on." : "Freehand mode turned off.";
    notice(fromStd(text));
    // The same text goes both to the notice and to the status bar.
    showStatus(text);
    refreshActions();
}

} // namespace sx::ui
