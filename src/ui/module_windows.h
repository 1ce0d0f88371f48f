#pragma once
// The windows that edit the module's structure and instruments, and the
// commands that open or run them: the sequence, block and song lists, the
// song, block and instrument dialogs, the instrument pool, Record Song As
// Sample, and the instrument commands (load from disk, delete, reset MIDI
// presets). The main window owns one; it registers its commands with the
// main window's router and its windows with the gallery. The windows are
// children of the main window and follow the module themselves.

#include "shell/command_table.h"
#include "ui/main_window.h"

#include <QObject>
#include <QPointer>

#include <unordered_map>
#include <vector>

class QComboBox;

namespace sx::ui {

class RecordDialog;
class SonorixApp;

class ModuleWindows final : public QObject {
    Q_OBJECT
public:
    ModuleWindows(MainWindow& window, SonorixApp& app);

    // Opens (or raises) the window a command shows; null for a command
    // that shows none.
    QWidget* open(CommandId id);
    // The window a command shows, when it is open.
    [[nodiscard]] QWidget* window(CommandId id) const;
    [[nodiscard]] std::vector<MainWindow::GalleryEntry> galleryEntries();
    // Closes every window (the main window is closing).
    void closeAll();

    // Sample files dropped on the instrument box load into its slot.
    void acceptSampleDrops(QComboBox* instrumentBox);

private:
    void registerCommands();
    QWidget* make(CommandId id);
    void loadInstrumentFromDisk();
    void deleteInstrument();
    void deleteUnusedInstruments();
    void blockIntoSequence();

    MainWindow& main_;
    SonorixApp& app_;
    std::unordered_map<CommandId, QPointer<QWidget>> windows_;
};

} // namespace sx::ui
