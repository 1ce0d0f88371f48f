/*
 * Keeps one window per tool command: it is made on the first request and shown again after that,
 * and the commands and gallery entries are wired to it. A single ToolWindows object is found by
 * its object name among the main window's direct children, or created there. It holds a QPointer
 * for each command, so a window that Qt has deleted is built again on the next open.
 * installToolWindows gives each command in kWindows a router handler and a gallery open/close
 * pair, and adds handlers that run range tools directly on the tracker.
 */
#include "ui/tools/tool_windows.h"

#include "tracker_editing/range_tools.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/tools/tool_dialogs.h"
#include "ui/tools/track_properties.h"
#include "ui/tracker/tracker_view.h"

#include <QPointer>

#include <unordered_map>

namespace sx::ui {

namespace {

// The commands that own a window; installToolWindows registers each one with both the router and
// the gallery.
constexpr CommandId kWindows[] = {cmd::Transpose,      cmd::FindAndReplace, cmd::GenerateSlides,
                                  cmd::VolumeEcho,     cmd::InsertCommand,  cmd::ProgrammableKeys,
                                  cmd::TrackProperties};

// The open windows, one per command, children of the main window (Qt
// deletes them with it).
class ToolWindows final : public QObject {
public:
    explicit ToolWindows(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QStringLiteral("toolWindows"));
    }

    QWidget* open(CommandId id) {
        // operator[] inserts an empty QPointer for an id not seen before, so a first open and a
        // window Qt has already deleted both end up in make.
        QPointer<SettingsDialog>& dialog = open_[id];
        if (!dialog) dialog = make(id);
        // make gives null for a command without a window; only the empty pointer stays in the map.
        if (!dialog) return nullptr;
        // These two dialogs take the tracker's current state on every open, not only when they are
        // created.
        if (id == cmd::InsertCommand)
            static_cast<InsertCommandDialog*>(dialog.data())->pickFromCursor();
        if (id == cmd::ProgrammableKeys)
            static_cast<ProgrammableKeysDialog*>(dialog.data())->showKey();
        dialog->openModeless();
        return dialog;
    }

    void close(CommandId id) {
        // Also uses operator[], so closing an id that was never opened only adds an empty entry.
        if (open_[id]) open_[id]->close();
    }

private:
    SettingsDialog* make(CommandId id) {
        TrackerView& tracker = window_.tracker();
        switch (id) {
        case cmd::Transpose:
            return new TransposeDialog(tracker, &window_);
        case cmd::FindAndReplace:
            return new FindReplaceDialog(tracker, &window_);
        case cmd::GenerateSlides:
            return new GenerateSlideDialog(tracker, &window_);
        case cmd::VolumeEcho:
            return new VolumeEchoDialog(tracker, &window_);
        case cmd::InsertCommand:
            return new InsertCommandDialog(tracker, &window_);
        case cmd::ProgrammableKeys:
            return new ProgrammableKeysDialog(tracker, &window_);
        case cmd::TrackProperties:
            return new TrackPropertiesWindow(window_);
        default:
            return nullptr;
        }
    }

    MainWindow& window_;
    std::unordered_map<CommandId, QPointer<SettingsDialog>> open_;
};

// Looking the object up by name keeps one ToolWindows per main window, however often
// openToolWindow or installToolWindows runs. A new one becomes the window's child through its
// constructor.
ToolWindows& toolWindows(MainWindow& window) {
    auto* windows =
        window.findChild<ToolWindows*>(QStringLiteral("toolWindows"), Qt::FindDirectChildrenOnly);
    return windows != nullptr ? *windows : *new ToolWindows(window);
}

} // namespace

QWidget* openToolWindow(MainWindow& window, CommandId id) {
    return toolWindows(window).open(id);
}

void installToolWindows(MainWindow& window) {
    ToolWindows& windows = toolWindows(window);
    CommandRouter& r = window.commands();
    TrackerView& tracker = window.tracker();
    for (const CommandId id : kWindows) {
        r.handle(id, [&windows, id] { windows.open(id); });
        window.addGalleryEntry({[&windows, id]() -> QWidget* { return windows.open(id); },
                                [&windows, id] { windows.close(id); }});
    }
    // PitchSlide03 passes true and PitchSlide0102 passes false to the same generator, each inside
    // runRange on the tracker.
    r.handle(cmd::PitchSlide03, [&tracker] {
        tracker.runRange([](RangeContext& c) { tools::generatePitchSlide(c, true); });
    });
    r.handle(cmd::PitchSlide0102, [&tracker] {
        tracker.runRange([](RangeContext& c) { tools::generatePitchSlide(c, false); });
    });
    r.handle(cmd::SpreadSelection,
             [&tracker] { tracker.runRange([](RangeContext& c) { tools::spreadSelection(c); }); });
    // Unlike the range tools, this works on the editor directly and then calls cursorChanged on
    // the tracker itself.
    r.handle(cmd::OrganizeInstruments, [&tracker] {
        tools::organizeInstruments(tracker.app().editor());
        tracker.cursorChanged();
    });
}

} // namespace sx::ui
