#pragma once
// The main window's file commands: New, Open, Open Song, Save and Save As,
// module files dropped on the window, the File menu's recent files, and the
// autosave that keeps unsaved work safe from a crash (and the offer to
// recover what a crash left behind). While a recording reads the module,
// nothing replaces it.

#include "model/change_notifier.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QMimeData;
class QWidget;

namespace sx {
class Autosave;
class RecentFiles;
struct LoadedModule;
} // namespace sx

namespace sx::ui {

class BackgroundWork;
class CommandRouter;
class SonorixApp;
class StatusParts;

class FileCommands final : public QObject {
    Q_OBJECT
public:
    // `window` parents the file dialogs; `status` shows the notices.
    FileCommands(SonorixApp& app, QWidget& window, StatusParts& status);
    // A clean end: the autosaved copy goes, nothing is left to recover.
    ~FileCommands() override;

    void registerCommands(CommandRouter& router);
    // The File menu's submenu of recent files, filled each time it opens.
    void attachRecentMenu(QMenu* menu);

    // Opens a module file (after the discard question when asked for);
    // errors are reported. An import's songs are leveled off the main
    // thread behind the load's progress notice (with a progress dialog that
    // can cancel the load when it takes long); the module takes the old
    // one's place when that is done. A new load cancels one still leveling.
    void openModule(const QString& path, bool askDiscard = true);
    // A load is still leveling its songs.
    [[nodiscard]] bool loading() const;
    // Cancels such a load and waits for its end: the module stays.
    void cancelLoad();
    // The command line's file, as the private "open a file" message.
    void postOpen(const QString& path);

    // Files dragged over the window: a module file opens when dropped
    // (true when the drop was one).
    [[nodiscard]] bool acceptsDrop(const QMimeData& data) const;
    bool drop(const QMimeData& data);

    // Every model change but moves and history steps is worth an autosave.
    void moduleChanged(const ChangeEvent& change);
    // Autosave now when the module changed since the last one.
    void autosaveNow();
    void offerRecovery();
    [[nodiscard]] const Autosave& autosave() const { return *autosave_; }

    // A Save As dialog shown for the gallery (the caller deletes it).
    QWidget* showSaveAsDialog();

signals:
    // The module was saved under its name: the title follows.
    void saved();

private:
    void newModule();
    void openWithDialog();
    void openSong();
    void save();
    void saveAs();
    void moduleSaved(const QString& path);
    void fillRecentMenu();
    // Levels the loaded import on a thread of its own, then calls `finish`
    // on the main thread unless the load was cancelled. False when it could
    // not start (the caller finishes at once).
    bool levelThen(const std::shared_ptr<LoadedModule>& loaded,
                   std::function<void(LoadedModule&)> finish);
    void restartAutosaveTimer();
    [[nodiscard]] QString saveAsStart() const;

    SonorixApp& app_;
    QWidget& window_;
    StatusParts& status_;
    std::unique_ptr<Autosave> autosave_;
    std::unique_ptr<RecentFiles> recent_;
    QPointer<QMenu> recentMenu_;
    BackgroundWork* leveling_; // a child of the window
    QTimer autosaveTimer_;
    std::uint64_t autosaveObserver_ = 0;
    bool changedSinceAutosave_ = false;
};

} // namespace sx::ui
