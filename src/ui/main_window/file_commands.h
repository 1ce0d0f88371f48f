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
#include <memory>

class QMenu;
class QMimeData;
class QWidget;

namespace sx {
class Autosave;
class RecentFiles;
} // namespace sx

namespace sx::ui {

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
    // errors are reported.
    void openModule(const QString& path, bool askDiscard = true);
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
    void restartAutosaveTimer();
    [[nodiscard]] QString saveAsStart() const;

    SonorixApp& app_;
    QWidget& window_;
    StatusParts& status_;
    std::unique_ptr<Autosave> autosave_;
    std::unique_ptr<RecentFiles> recent_;
    QPointer<QMenu> recentMenu_;
    QTimer autosaveTimer_;
    std::uint64_t autosaveObserver_ = 0;
    bool changedSinceAutosave_ = false;
};

} // namespace sx::ui
