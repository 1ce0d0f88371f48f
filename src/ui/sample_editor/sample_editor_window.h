#pragma once
// "Sample Editor" (SorxSampleEditWClass, window number 2): the current
// instrument's sample, drawn from its waveform summaries, with the
// selection, the loop and the play position; menus for every command of
// the editor (Edit, Process, Tools, Loop, View), each with its key; the
// processing dialogs; note keys that play the instrument. Every change goes
// through the sample editor library and the edit layer, one undo step
// each. Long commands run off the main thread with a progress dialog while
// the window stays read-only. One window per run: closing it hides it, so
// the copy buffer lives as long as the program.

#include "model/change_notifier.h"
#include "sample_editing/key_selection.h"
#include "sample_editing/sample_commands.h"
#include "sample_editing/sample_display.h"
#include "sample_editing/sample_editor.h"
#include "ui/sample_editor/waveform_view.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QScrollBar;

namespace sx {
class WaveformSummary;
}

namespace sx::ui {

class BackgroundWork;
class MainWindow;
class PlayCursorWatch;
class SampleEditorDialog;
class SonorixApp;
class WaveformView;

// The dialogs of the window, by their rows in the dialog position table.
enum class SampleDialogKind {
    New,
    Volume,
    AdjustDc,
    Mix,
    CreateNoise,
    Echo,
    Compand,
    Filter,
    Plugin,
    Timestretch,
    PitchChange,
    Chord,
    Record,
    AddWorkspace,
    Settings,
};
// "Sample Editor Filter" and so on.
[[nodiscard]] QString sampleDialogRow(SampleDialogKind kind);

class SampleEditorWindow final : public QMainWindow {
    Q_OBJECT
public:
    SampleEditorWindow(SonorixApp& app, MainWindow& main);
    ~SampleEditorWindow() override;

    // Shows (or raises) the window on the current instrument.
    void open();
    // The module changed: the window follows (the current instrument, its
    // sample and loop).
    void moduleChanged(const ChangeEvent& change);

    [[nodiscard]] SampleEditor& samples() { return samples_; }
    [[nodiscard]] WaveformView& view() { return *view_; }
    [[nodiscard]] BackgroundWork& work() { return *work_; }
    [[nodiscard]] SonorixApp& app() { return app_; }
    [[nodiscard]] QAction* action(SampleCommand id) const;
    // Runs a command as its menu item does; false when it is disabled.
    bool run(SampleCommand id);
    // Opens (or raises) one of the window's dialogs.
    SampleEditorDialog* openDialog(SampleDialogKind kind);
    [[nodiscard]] SampleEditorDialog* dialog(SampleDialogKind kind) const;

    // A long command: the task runs off the main thread (with the progress
    // dialog) and is finished here; the window is read-only meanwhile.
    void runTask(std::unique_ptr<SampleTask> task);
    // True while a long command or a recording runs.
    [[nodiscard]] bool busy() const;
    // The display and the selection as the user sees them.
    [[nodiscard]] DisplayRange display() const { return display_; }
    void setDisplay(const DisplayRange& shown);
    void setSelection(const SampleSelection& selection);
    // Shows a text in the window's status line (and nothing more).
    void notice(const QString& text);

signals:
    // Busy state changes, the slot or its sample changed: dialogs follow.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatus();
    void connectView();
    void connectOptions();
    void execute(SampleCommand id);
    [[nodiscard]] bool allowed(SampleCommand id) const;
    void refreshActions();
    // The slot's sample and record were (or may have been) replaced.
    void reload(bool keepView);
    void showLoop();
    void showStatusInfo();
    // The loop's readout: the slot's loop, or one being dragged to.
    void showLoopInfo(std::optional<ShownLoop> dragged = std::nullopt);
    void applyDisplayOptions();
    void syncSelection();
    void updateScrollBar();
    void updateTitle();
    void pollPlayCursor();
    [[nodiscard]] DisplayLimits limits() const;
    // Zooms by a command, centred on the selection with "Center Zoom Slide
    // on Range".
    void zoom(bool in);
    void play(std::uint32_t start, std::uint32_t length, bool loop, const SampleData* data,
              int track);
    void setFreehand(bool on);
    void moveLoopMarker(bool endMarker, std::uint32_t frame, bool snap);
    // The pointer's readout: frame, time and value.
    void showPointer(std::optional<std::uint32_t> frame, int channel);
    void doubleClicked(std::uint32_t frame);
    [[nodiscard]] std::uint32_t rate() const;
    void playNoteKey(QKeyEvent* event);
    // Shift with a moving key: the selection grows or shrinks (false for
    // other keys or without a sample).
    bool selectByKey(int key);

    SonorixApp& app_;
    MainWindow& main_;
    SampleEditor samples_;
    WaveformView* view_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QLabel* pointerLabel_ = nullptr;
    QLabel* loopLabel_ = nullptr;
    BackgroundWork* work_ = nullptr;
    std::map<SampleCommand, QAction*> actions_;
    std::map<SampleDialogKind, QPointer<SampleEditorDialog>> dialogs_;
    std::shared_ptr<PlayCursorWatch> watch_;
    std::shared_ptr<const WaveformSummary> summary_;
    const SampleData* shown_ = nullptr; // the data the view draws
    int slot_ = -1;
    DisplayRange display_;
    bool freehand_ = false;
    QTimer playTimer_;
    std::vector<std::uint64_t> optionObservers_;
    std::optional<int> busySlot_;              // the slot a long command works on
    std::optional<KeySelection> keySelection_; // what Shift and the keys selected last
};

} // namespace sx::ui
