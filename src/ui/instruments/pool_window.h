#pragma once
// "Instrument Pool": the user's collection of sample files, by directory,
// with the settings each entry gives the instrument it is loaded into. The
// window works on the program's pool (instrumentPool()) and follows its
// changes. The operations that take a file or folder name are public, so
// that they run without their file dialogs too.

#include "samples/instrument_pool.h"
#include "ui/instruments/tool_window.h"

#include <QString>

#include <vector>

class QLabel;
class QListWidget;
class QMenuBar;
class QStackedWidget;
class QTreeWidget;

namespace sx::ui {

// The texts of the questions, by whether files go to the desktop's trash.
struct PoolQuestions {
    static constexpr std::string_view kDiscardList =
        "Do you want to discard the list\ncurrently in memory?";
    static constexpr std::string_view kClearList = "Really discard the current list?";
    static constexpr std::string_view kEraseFiles =
        "Really erase selected files permanently\nfrom disk and list?";
    static constexpr std::string_view kTrashFiles =
        "Really move selected files to the trash\nand remove them from the list?";
    static constexpr std::string_view kDiscardDirectory =
        "Do you want to discard the directory on disk?\nWARNING: Clicking \"Yes\" will "
        "permanently erase\nthe entire directory and all files in it!";
    static constexpr std::string_view kTrashDirectory =
        "Do you want to discard the directory on disk?\nClicking \"Yes\" will move the entire "
        "directory\nand all files in it to the trash.";
};

// Whether files can go to the desktop's trash here, and the remover that
// moves them there (failing with an error rather than deleting for good).
[[nodiscard]] bool desktopHasTrash();
void moveToTrash(const std::filesystem::path& path);

class PoolWindow final : public ToolWindow {
    Q_OBJECT
public:
    PoolWindow(SonorixApp& app, QWidget* mainWindow);
    ~PoolWindow() override;

    void refresh() override;

    // "Load Instrument List": asks whether to replace or merge a pool that
    // is not empty (Yes replaces, No merges, Cancel does nothing).
    void loadList(const QString& path);
    void saveList(const QString& path);
    void clearList();
    void addDirectory(const QString& path);
    // The selected directory and entries.
    void selectDirectory(int index);
    void selectEntries(const std::vector<int>& entries);
    [[nodiscard]] int directory() const;
    [[nodiscard]] std::vector<std::size_t> selectedEntries() const;
    // Loads the (first) selected entry into the current slot, as one step.
    void loadIntoSlot();
    // Takes the selected entries' files off the disk, after the question.
    void eraseSelected();
    void discardDirectory();
    // Where files go when erased; the desktop's trash by default where
    // there is one.
    void setRemoval(bool toTrash) { toTrash_ = toTrash; }

    [[nodiscard]] QString statusText() const;

protected:
    [[nodiscard]] bool shows(const ChangeEvent&) const override { return false; }

private:
    void buildMenus(QMenuBar* bar);
    void editEntry(bool makeNew);
    void saveInstruments();
    void refreshEntries();

    InstrumentPool& pool_;
    std::uint64_t observer_ = 0;
    bool toTrash_;
    QStackedWidget* pages_ = nullptr;
    QListWidget* directories_ = nullptr;
    QTreeWidget* entries_ = nullptr;
    QLabel* status_ = nullptr;
    bool filling_ = false;
};

} // namespace sx::ui
