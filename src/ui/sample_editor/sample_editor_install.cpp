/*
 * Attaches one sample editor to a main window through a hidden host object, which is a child of
 * the main window and is found again by its object name. The host makes the editor window on first
 * demand and forwards each module change to it while it exists. It also closes the window when the
 * program hides the main window. Installing binds the editor command to opening the window, and
 * adds gallery entries: two views of a made-up sample, each listed dialog and a progress dialog
 * held at one value. Installing again on the same main window does nothing.
 */
#include "ui/sample_editor/sample_editor_install.h"

#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "model/sample_data.h"
#include "sample_editing/sample_range.h"
#include "shell/command_table.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/sample_dialogs.h"
#include "ui/sample_editor/sample_editor_window.h"

#include <QEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <cmath>

namespace sx::ui {

namespace {

// Object name given to the host, and used by hostOf to find it among the main window's direct
// children.
const QString kHostName = QStringLiteral("sampleEditorHost");

// The dialog kinds the gallery shows, one entry each, in this order; Plugin is not among them.
constexpr SampleDialogKind kDialogs[] = {
    SampleDialogKind::New,          SampleDialogKind::Volume,      SampleDialogKind::AdjustDc,
    SampleDialogKind::Mix,          SampleDialogKind::CreateNoise, SampleDialogKind::Echo,
    SampleDialogKind::Compand,      SampleDialogKind::Filter,      SampleDialogKind::Timestretch,
    SampleDialogKind::PitchChange,  SampleDialogKind::Chord,       SampleDialogKind::Record,
    SampleDialogKind::AddWorkspace, SampleDialogKind::Settings,
};

// Owns nothing but the way to the window; the window is the main window's
// child (a window of its own beside it).
class SampleEditorHost final : public QObject {
public:
    // Parenting to the main window ties the host's lifetime to it and lets findChild reach it; the
    // event filter lets the host see the main window's hide events.
    explicit SampleEditorHost(MainWindow& main) : QObject(&main), main_(main) {
        setObjectName(kHostName);
        main.installEventFilter(this);
    }

    // Returns null until a call with create true makes the window. QPointer turns null again if
    // the window is destroyed, so a later create call builds a fresh one.
    SampleEditorWindow* window(bool create) {
        if (!window_ && create) window_ = new SampleEditorWindow(main_.app(), main_);
        return window_;
    }

    // Module changes that arrive while no window exists are not kept anywhere.
    void changed(const ChangeEvent& change) {
        if (window_) window_->moduleChanged(change);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The main window closes (not minimises): the editor goes with it.
        if (watched == &main_ && event->type() == QEvent::Hide && !event->spontaneous() && window_)
            window_->close();
        // The event is never consumed: the base filter returns false, so the main window still
        // handles its hide as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow& main_;
    // Guarded pointer, not an owner: the window's parent decides its lifetime, and this pointer
    // clears itself when the window goes.
    QPointer<SampleEditorWindow> window_;
};

// Null until installSampleEditor has run on this main window.
SampleEditorHost* hostOf(MainWindow& main) {
    return main.findChild<SampleEditorHost*>(kHostName, Qt::FindDirectChildrenOnly);
}

// The gallery's sample: two seconds of a stereo 16-bit tone that fades,
// with a loop and a selection, in the first empty slot (taken back after).
struct GallerySample {
    // -1 when every slot was in use; in that case nothing was added and nothing is taken back.
    int slot = -1;
    // The instrument that was current before, selected again when the gallery entry closes.
    int previousSlot = 0;
    EditStepId step = 0; // taken back by its handle
};

// The sample's look: two seconds of a stereo 16-bit tone that fades, or
// a short mono 8-bit one shown frame by frame.
enum class GalleryLook { WholeStereo, FramesMono };

// Builds the sample in the first free slot as one undoable edit, selects that slot and opens the
// editor on it, returning what takeBackGallerySample needs. With no free slot it returns at once
// and leaves the window unopened.
GallerySample showGallerySample(MainWindow& main, SampleEditorWindow& window, GalleryLook look) {
    SonorixApp& app = main.app();
    const Module& module = app.module();
    GallerySample shown;
    shown.previousSlot = module.currentInstrument();
    for (int slot = 0; slot < Module::kSlots && shown.slot < 0; ++slot)
        if (!module.slotInUse(slot)) shown.slot = slot;
    if (shown.slot < 0) return shown;
    const bool stereo = look == GalleryLook::WholeStereo;
    const std::uint32_t frames = stereo ? 44100 : 2000;
    // The second and third arguments both follow `stereo`, so the mono look is also the 8-bit one.
    auto data = std::make_unique<SampleData>(frames, stereo, stereo);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / frames;
        // Fades from 0.9 at the first frame to 0.9 × e^-2.5, about 0.074, at the last.
        const double envelope = std::exp(-2.5 * t) * 0.9;
        const double left =
            std::sin(2 * M_PI * 220 * i / 22050.0) + 0.35 * std::sin(2 * M_PI * 660 * i / 22050.0);
        const double right = std::sin(2 * M_PI * 221.5 * i / 22050.0 + 0.7) +
                             0.25 * std::sin(2 * M_PI * 880 * i / 22050.0);
        // The left peak can reach 0.9 × 1.35 × 24000, about 29160, before setValueClamped writes
        // it.
        data->setValueClamped(i, kLeftChannel, static_cast<std::int32_t>(envelope * left * 24000));
        if (stereo)
            data->setValueClamped(i, kRightChannel,
                                  static_cast<std::int32_t>(envelope * right * 24000));
    }
    // A copy of the slot's current record; it is changed here and handed to the edit together with
    // the data.
    Instrument record = module.instrument(shown.slot);
    record.setName(stereo ? "Gallery Tone" : "Gallery Blip");
    record.setDefaultFrequency(22050);
    record.setLoopStartRaw(stereo ? 24000 : 300);
    record.setLoopLengthRaw(stereo ? 14000 : 100);
    record.setFlag(instflag::Loop, true);
    // The step id is kept so the take-back can undo through exactly this edit.
    shown.step = app.editor().perform(
        std::make_unique<SlotEdit>("Gallery Sample", shown.slot, std::move(data), record));
    app.liveModule().selectInstrument(shown.slot);
    window.open();
    if (stereo) {
        // Inclusive ends, as PlaySelection reads them: 6000 to 15999 is 10000 frames on both
        // channels.
        window.setSelection({6000, 15999, kLeftChannel, kRightChannel});
    } else {
        // Shows 80 frames from frame 260, few enough to see single frames, with 270 to 284
        // selected inside them.
        window.setDisplay({260, 80});
        window.setSelection({270, 284, kLeftChannel, kRightChannel});
    }
    return shown;
}

// Undoes the gallery edit and reselects the earlier instrument; a slot of -1 means nothing was
// added, so nothing is done.
void takeBackGallerySample(MainWindow& main, const GallerySample& shown) {
    if (shown.slot < 0) return;
    SonorixApp& app = main.app();
    app.editor().undoThrough(shown.step);
    app.liveModule().selectInstrument(shown.previousSlot);
}

// Each entry pairs a function that opens and returns a widget with one that closes it again.
void addGallery(MainWindow& main) {
    for (const auto& [look, name] :
         {std::pair{GalleryLook::WholeStereo, QStringLiteral("Sample Editor")},
          std::pair{GalleryLook::FramesMono, QStringLiteral("Sample Editor Frames")}}) {
        // Shared by the open and close functions of one entry, so that closing takes back the
        // sample this entry's opening added.
        auto shown = std::make_shared<GallerySample>();
        // look is copied into the lambda by an init-capture; the shared record is refilled each
        // time the entry opens.
        main.addGalleryEntry({[&main, shown, look = look]() -> QWidget* {
                                  SampleEditorWindow* window = sampleEditorWindow(main, true);
                                  *shown = showGallerySample(main, *window, look);
                                  return window;
                              },
                              [&main, shown] {
                                  // The window closes first; then the edit is undone and the old
                                  // instrument reselected.
                                  if (SampleEditorWindow* window = sampleEditorWindow(main))
                                      window->close();
                                  takeBackGallerySample(main, *shown);
                              },
                              name});
    }
    for (const SampleDialogKind kind : kDialogs)
        main.addGalleryEntry({[&main, kind]() -> QWidget* {
                                  // Creates the editor window if needed and returns the dialog it
                                  // opened.
                                  return sampleEditorWindow(main, true)->openDialog(kind);
                              },
                              [&main, kind] {
                                  if (SampleEditorWindow* window = sampleEditorWindow(main))
                                      if (SampleEditorDialog* dialog = window->dialog(kind))
                                          dialog->close();
                              },
                              sampleDialogRow(kind)});
    // The progress of a long command, caught at 42 %.
    main.addGalleryEntry({[&main]() -> QWidget* {
                              // The job loops reporting 42 until reportProgress returns false,
                              // which the close function brings about by aborting.
                              BackgroundWork& work = sampleEditorWindow(main, true)->work();
                              BackgroundWork::Job job;
                              job.title = QStringLiteral("Filtering...");
                              job.abortable = true;
                              job.work = [](const Progress& progress) {
                                  while (reportProgress(progress, {42, 0}))
                                      QThread::msleep(5);
                              };
                              // A zero delay means the progress dialog exists at once, so it can
                              // be returned as the entry's widget.
                              work.setDialogDelay(0);
                              work.start(std::move(job));
                              return work.dialog();
                          },
                          [&main] {
                              BackgroundWork& work = sampleEditorWindow(main, true)->work();
                              work.abort();
                              work.waitForEnd();
                              // The 300 delay is restored only after waitForEnd, once the gallery
                              // job is over, for the window's later jobs.
                              work.setDialogDelay(300);
                          },
                          QStringLiteral("Filtering...")});
}

} // namespace

// Null when the editor was never installed on this main window, or when no window exists yet and
// create is false.
SampleEditorWindow* sampleEditorWindow(MainWindow& main, bool create) {
    SampleEditorHost* host = hostOf(main);
    return host != nullptr ? host->window(create) : nullptr;
}

void installSampleEditor(MainWindow& main) {
    // Installing again on the same main window returns here, so the command, the signal and the
    // gallery are bound once.
    if (hostOf(main) != nullptr) return;
    auto* host = new SampleEditorHost(main);
    // 40100 (the toolbar's button) follows 40043.
    main.commands().handle(cmd::SampleEditor, [host] { host->window(true)->open(); });
    // The host is the connection's context object, so the connection ends when the host is
    // destroyed.
    QObject::connect(&main.app(), &SonorixApp::moduleChanged, host,
                     [host](const ChangeEvent& change) { host->changed(change); });
    addGallery(main);
}

} // namespace sx::ui
