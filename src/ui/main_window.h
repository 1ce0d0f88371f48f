#pragma once
// The main window (SorxMainWin): menus, toolbar, the tracker view's place,
// the seven-part status bar, the title, activation and the discard question
// at exit. Its parts live beside it in src/ui/main_window/: the file
// commands (with drops, recent files and autosave), the instrument bar and
// the options file and manual; its stored place is a WindowPlace. Commands
// are routed by number (CommandRouter), their keys are the actions'
// shortcuts; windows built later register their handlers there and add
// their windows to the gallery. Windows are children of this window
// (Qt deletes them with it) and follow the module through
// SonorixApp::moduleChanged.

#include "model/change_notifier.h"
#include "player/player_hooks.h"
#include "shell/command_table.h"
#include "shell/status_forms.h"
#include "ui/ui_thread.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sx {
class Autosave;
}

namespace sx::ui {

class CommandRouter;
class FileCommands;
class InstrumentBar;
class ModuleWindows;
class SettingsDialog;
class SonorixApp;
class StatusParts;
class TrackerView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(SonorixApp& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] CommandRouter& commands() { return *router_; }
    [[nodiscard]] StatusParts& statusParts() { return *status_; }
    [[nodiscard]] SonorixApp& app() { return app_; }
    // The windows of the module's structure and instruments.
    [[nodiscard]] ModuleWindows& moduleWindows() { return *moduleWindows_; }

    // The tracker view's place; the tracker view puts itself here.
    void setTrackerView(QWidget* view);
    [[nodiscard]] TrackerView& tracker() { return *tracker_; }

    // Where the tracker view's cursor is (track, page) for the status bar.
    void setCursor(StatusCursor cursor);

    // Opens a module file (after the discard question when asked for);
    // errors are reported. An import is put in place once its songs are
    // leveled, off the main thread (see FileCommands).
    void openModule(const QString& path, bool askDiscard = true);
    [[nodiscard]] FileCommands& files() { return *files_; }
    // The command line's file, as the private "open a file" message.
    void postOpen(const QString& path);

    // Windows and dialogs for the gallery and the tests: a way
    // to show it. Later windows add theirs.
    struct GalleryEntry {
        std::function<QWidget*()> open; // shows the window and returns it
        std::function<void()> close;
        QString fileName = {}; // the picture's name; the window's title when empty
    };
    [[nodiscard]] std::vector<GalleryEntry> galleryEntries();
    void addGalleryEntry(GalleryEntry entry) { extraGallery_.push_back(std::move(entry)); }

    // Opens a settings dialog by its command number (modeless).
    SettingsDialog* openDialog(CommandId id);

    // Autosave now when the module changed since the last one; the start-up
    // offer to recover what a crash left behind.
    void autosaveNow();
    void offerRecovery();
    [[nodiscard]] const Autosave& autosave() const;

    // For a window with keys of its own (an editor) that passes on a key
    // none of its controls used: a command's key runs the command (from a
    // dialog only with Ctrl or a function key), a note key is heard on the
    // current instrument; a text field's key stays there. No key passed on
    // writes into the song or moves the tracker's cursor. True when taken.
    bool routeKey(QKeyEvent* event, const QWidget* receiver, bool fromDialog);

signals:
    // The tracker's fonts, colours or gaps changed: rebuild and redraw.
    // However many options change at once, it comes once.
    void appearanceChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void focusTracker();
    void buildMenus();
    void buildToolbar();
    void registerCommands();
    void connectOptions();

    void modelChanged(const ChangeEvent& change);
    void playStateChanged(PlayState state);
    void updateTitle();
    void updateStatus();
    void updateUndoTexts();
    void syncMarks();
    void applicationStateChanged(Qt::ApplicationState state);
    void applySystemColours();

    void insertBlock(bool afterLast);
    void deleteBlock(bool last);

    SonorixApp& app_;
    CommandRouter* router_ = nullptr;
    StatusParts* status_ = nullptr;
    FileCommands* files_ = nullptr;
    InstrumentBar* instrumentBar_ = nullptr;
    QWidget* trackerPlace_ = nullptr;
    TrackerView* tracker_ = nullptr;
    std::vector<GalleryEntry> extraGallery_;
    StatusCursor cursor_;
    std::vector<std::uint64_t> optionObservers_;
    std::unordered_map<CommandId, QPointer<SettingsDialog>> dialogs_;
    std::unique_ptr<CoalescedCall> appearance_;
    ModuleWindows* moduleWindows_ = nullptr;
};

} // namespace sx::ui
