#pragma once
// The main window (SorxMainWin): menus, toolbar with the octave and
// instrument boxes, the tracker view's place, the seven-part status bar,
// the title, file drops, activation, the discard question and the file
// commands. Commands are routed by number (CommandRouter); windows built
// later register their handlers there and add their windows to the gallery.

#include "model/change_notifier.h"
#include "player/player_hooks.h"
#include "shell/command_table.h"
#include "shell/status_forms.h"
#include "ui/ui_thread.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QComboBox;
class QMenu;

namespace sx {
class Autosave;
class RecentFiles;
} // namespace sx

namespace sx::ui {

class CommandRouter;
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

    // Model changes for windows besides the main window (called after the
    // main window's own handling). Returns an id for removal.
    std::uint64_t addChangeListener(std::function<void(const ChangeEvent&)> listener);
    void removeChangeListener(std::uint64_t id);
    // Where the tracker view's cursor is (track, page) for the status bar.
    void setCursor(StatusCursor cursor);

    // Opens a module file (after the discard question when asked for);
    // errors are reported.
    void openModule(const QString& path, bool askDiscard = true);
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
    [[nodiscard]] const Autosave& autosave() const { return *autosave_; }

    // Keys the main window does not take (notes) go here; the tracker view
    // installs it.
    std::function<bool(QKeyEvent*)> noteKeys;
    // Command keys from the main window and from modeless dialogs; keys for
    // a text field stay there.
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
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    void updateInstrumentBox(int slot = -1);
    void updateUndoTexts();
    void syncMarks();
    void fillRecentMenu();
    void applicationStateChanged(Qt::ApplicationState state);
    void applySystemColours();
    void restartAutosaveTimer();

    void newModule();
    void openWithDialog();
    void openSong();
    void save();
    void saveAs();
    void loadSettings();
    void saveSettings();
    void saveSettingsAs();
    void helpTopics();
    void renameInstrument();
    void insertBlock(bool afterLast);
    void deleteBlock(bool last);
    void moduleSaved(const QString& path);
    [[nodiscard]] QString saveAsStart() const;
    // Keeps the "Main" window row up to date as the window moves.
    void recordPlace();

    SonorixApp& app_;
    CommandRouter* router_ = nullptr;
    StatusParts* status_ = nullptr;
    QComboBox* octaveBox_ = nullptr;
    QComboBox* instrumentBox_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QWidget* trackerPlace_ = nullptr;
    TrackerView* tracker_ = nullptr;
    std::vector<std::pair<std::uint64_t, std::function<void(const ChangeEvent&)>>> changeListeners_;
    std::uint64_t nextListener_ = 1;
    std::vector<GalleryEntry> extraGallery_;
    StatusCursor cursor_;
    std::vector<std::uint64_t> optionObservers_;
    std::unordered_map<CommandId, QPointer<SettingsDialog>> dialogs_;
    std::unique_ptr<Autosave> autosave_;
    std::unique_ptr<RecentFiles> recent_;
    QTimer autosaveTimer_;
    std::unique_ptr<CoalescedCall> appearance_;
    std::unique_ptr<ModuleWindows> moduleWindows_;
    bool changedSinceAutosave_ = false;
};

} // namespace sx::ui
