/*
 * Shows the instrument pool: directories on the left and the chosen directory's entries on the
 * right. A stacked page swaps in a hint while the pool is empty. Menu actions call the shared
 * pool's methods. Pool changes come back through the observer registered in the constructor, which
 * calls refresh(); that rebuilds the directory list and then the entry list. Two modal dialogs
 * edit one entry and choose where and how to save the module's instruments. Erasing files moves
 * them to the desktop trash when one is usable, and loading an entry into the current slot is an
 * undoable edit.
 */
#include "ui/instruments/pool_window.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/position_tables.h"
#include "edit/module_editor.h"
#include "edit/slot_edits.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/guarded.h"
#include "ui/instruments/instrument_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <limits>

namespace sx::ui {

namespace {

// Values follow the header label order. Columns is the count, and every column after Name is
// hidden when details are off.
enum Column { Name, LoopStart, LoopLength, LoopKind, Volume, Transpose, Finetune, Columns };

// Passes the length explicitly, so the view need not be null-terminated, and decodes the bytes as
// UTF-8.
QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Instrument Pool Entry Properties".
class PoolEntryDialog final : public SettingsDialog {
public:
    // Each control starts with the given entry's value, and rows appear in the order they are
    // added.
    PoolEntryDialog(QWidget* parent, const PoolEntry& entry)
        : SettingsDialog(QStringLiteral("Instrument Pool Entry Properties"), parent,
                         QStringLiteral("Instrument Pool Properties")) {
        auto* form = new QFormLayout(this);
        name_ = new QLineEdit(fromStd(entry.name), this);
        name_->setMaxLength(static_cast<int>(PoolEntry::kMaxNameLength));
        // Wide enough for about 36 average characters.
        name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 36);
        form->addRow(QStringLiteral("Name:"), name_);
        const auto number = [this, form](const QString& label, int minimum, int maximum,
                                         int value) {
            auto* box = new QSpinBox(this);
            box->setRange(minimum, maximum);
            box->setValue(value);
            form->addRow(label, box);
            return box;
        };
        // QSpinBox holds an int, so unsigned loop values are clamped for display. A stored
        // 3,000,000,000 shows as 2147483647.
        constexpr int kMaxFrames = std::numeric_limits<int>::max();
        loopStart_ = number(QStringLiteral("Loop Start:"), 0, kMaxFrames,
                            static_cast<int>(std::min<std::uint32_t>(entry.loopStart, kMaxFrames)));
        loopLength_ =
            number(QStringLiteral("Loop Len:"), 0, kMaxFrames,
                   static_cast<int>(std::min<std::uint32_t>(entry.loopLength, kMaxFrames)));
        loopOn_ = new QCheckBox(QStringLiteral("Loop On"), this);
        loopOn_->setChecked(entry.flags & PoolEntry::LoopOn);
        form->addRow(loopOn_);
        pingPong_ = new QCheckBox(QStringLiteral("Ping-Pong"), this);
        pingPong_->setChecked(entry.flags & PoolEntry::PingPong);
        form->addRow(pingPong_);
        volume_ = number(QStringLiteral("Volume:"), 0, 127, entry.volume);
        transpose_ = number(QStringLiteral("Transpose:"), -128, 127, entry.transpose);
        finetune_ = number(QStringLiteral("Finetune:"), -8, 7, entry.finetune);
        form->addRow(makeButtons());
    }

    // Starts from the entry passed in and overwrites only what the dialog shows. Any other field
    // and flag bit carries over unchanged.
    [[nodiscard]] PoolEntry entry(PoolEntry entry) const {
        entry.name = name_->text().toStdString();
        entry.loopStart = static_cast<std::uint32_t>(loopStart_->value());
        entry.loopLength = static_cast<std::uint32_t>(loopLength_->value());
        // Both loop bits are cleared first, so an unchecked box removes its bit.
        entry.flags &= ~(PoolEntry::LoopOn | PoolEntry::PingPong);
        if (loopOn_->isChecked()) entry.flags |= PoolEntry::LoopOn;
        if (pingPong_->isChecked()) entry.flags |= PoolEntry::PingPong;
        // The spin box ranges (0..127, -128..127, -8..7) keep these narrowing casts within their
        // types.
        entry.volume = static_cast<std::uint8_t>(volume_->value());
        entry.transpose = static_cast<std::int8_t>(transpose_->value());
        entry.finetune = static_cast<std::int8_t>(finetune_->value());
        return entry;
    }

private:
    QLineEdit* name_ = nullptr;
    QSpinBox* loopStart_ = nullptr;
    QSpinBox* loopLength_ = nullptr;
    QCheckBox* loopOn_ = nullptr;
    QCheckBox* pingPong_ = nullptr;
    QSpinBox* volume_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QSpinBox* finetune_ = nullptr;
};

// Where and how the module's instruments are saved into the pool; the
// formats are the options "Instrument Pool: Save Format 8-bit" and
// "... 16-bit" and "Append File Extension".
class SaveInstrumentsDialog final : public SettingsDialog {
public:
    // Directories are listed in pool order, so the combo box index is the pool's directory index.
    // A window with no selection (-1) starts on the first one.
    SaveInstrumentsDialog(QWidget* parent, const InstrumentPool& pool, int directory)
        : SettingsDialog(QStringLiteral("Save Instruments to Pool"), parent) {
        auto* form = new QFormLayout(this);
        directory_ = new QComboBox(this);
        for (const PoolDirectory& each : pool.directories())
            directory_->addItem(fromStd(each.path));
        directory_->setCurrentIndex(std::max(directory, 0));
        form->addRow(QStringLiteral("Directory:"), directory_);
        auto* eight = new QComboBox(this);
        // The option is bound to this list, so its stored value follows the item order here: Raw
        // is the fifth item in this list but the fourth in the 16-bit one.
        eight->addItems({QStringLiteral("RIFF WAVE"), QStringLiteral("AIFF"),
                         QStringLiteral("MAUD"), QStringLiteral("IFF 8SVX"),
                         QStringLiteral("Raw")});
        bindList(eight, optkey::InstrumentPoolSaveFormat8Bit);
        form->addRow(QStringLiteral("8-bit samples as:"), eight);
        auto* sixteen = new QComboBox(this);
        sixteen->addItems({QStringLiteral("RIFF WAVE"), QStringLiteral("AIFF"),
                           QStringLiteral("MAUD"), QStringLiteral("Raw")});
        bindList(sixteen, optkey::InstrumentPoolSaveFormat16Bit);
        form->addRow(QStringLiteral("16-bit samples as:"), sixteen);
        auto* extension = new QCheckBox(QStringLiteral("Append File Extension"), this);
        bindCheck(extension, optkey::InstrumentPoolAppendFileExtension);
        form->addRow(extension);
        form->addRow(makeButtons());
    }
    // Returns -1 when the combo box is empty; saveInstruments() then saves nothing.
    [[nodiscard]] int directory() const { return directory_->currentIndex(); }

private:
    QComboBox* directory_ = nullptr;
};

bool askYesNoQuestion(std::string_view text) {
    return askYesNo(text);
}

} // namespace

// The trash is treated as usable when the generic data folder is known, can be created and is
// writable. mkpath creates the folder as a side effect.
bool desktopHasTrash() {
    // The freedesktop.org trash lives in the user's data folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return !data.isEmpty() && QDir().mkpath(data) && QFileInfo(data).isWritable();
}

// Throws so the pool's erase and discard stop with an error message when a file cannot be moved.
void moveToTrash(const std::filesystem::path& path) {
    const QString name = QString::fromStdString(path.string());
    if (!QFile::moveToTrash(name))
        throw SX_Error_Misc("Could not move \"" + path.string() + "\" to the trash.");
}

// Whether files go to the trash or are erased is decided once, here, for the window's lifetime.
PoolWindow::PoolWindow(SonorixApp& app, QWidget* mainWindow)
    : ToolWindow(QStringLiteral("Instrument Pool"), WindowPositionTable::kInstrumentPool, app,
                 mainWindow),
      pool_(instrumentPool()), toTrash_(desktopHasTrash()) {
    setObjectName(QStringLiteral("SorxInstrPoolWClass"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    auto* split = new QSplitter(this);
    directories_ = new QListWidget(split);
    directories_->setObjectName(QStringLiteral("directories"));
    // A long path keeps its end (the folder's own name) in sight.
    directories_->setTextElideMode(Qt::ElideLeft);
    directories_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    directories_->setUniformItemSizes(true);
    // Several entries can be selected, but loading and editing use only the lowest selected row.
    entries_ = new QTreeWidget(split);
    entries_->setObjectName(QStringLiteral("entries"));
    entries_->setRootIsDecorated(false);
    entries_->setUniformRowHeights(true);
    entries_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    entries_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Loop Start"),
                               QStringLiteral("Loop Len"), QStringLiteral("Loop"),
                               QStringLiteral("Volume"), QStringLiteral("Transpose"),
                               QStringLiteral("Finetune")});
    entries_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // An empty pool says how to fill it.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(split);
    auto* empty = new QLabel(
        QStringLiteral("The pool is empty.\n\nDirectory > Add Directory... takes in the sample "
                       "files of a folder;\nList > Load List... reads an instrument list."),
        pages_);
    empty->setAlignment(Qt::AlignCenter);
    // Disabled only so the hint is drawn greyed.
    empty->setEnabled(false);
    pages_->addWidget(empty);
    layout->addWidget(pages_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QWidget::close);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    buildMenus(bar);

    // refresh() clears and refills the list, which fires this signal repeatedly. filling_
    // suppresses those calls, and refresh() lists entries once at its end.
    connect(directories_, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_) refreshEntries();
    });
    // Errors from loading are handled by guardedCall, as with the menu actions.
    connect(entries_, &QTreeWidget::itemDoubleClicked, this,
            [this] { guardedCall([this] { loadIntoSlot(); }); });
    // The returned token is kept for the destructor.
    observer_ = pool_.addObserver([this] { refresh(); });
    split->setSizes(
        {fontMetrics().averageCharWidth() * 30, fontMetrics().averageCharWidth() * 100});
    resize(fontMetrics().averageCharWidth() * 130, fontMetrics().lineSpacing() * 26);
}

// Unregisters so the pool never calls refresh() on a destroyed window.
PoolWindow::~PoolWindow() {
    pool_.removeObserver(observer_);
}

void PoolWindow::buildMenus(QMenuBar* bar) {
    // Each menu action runs inside guardedCall, so a thrown error ends only that action.
    const auto item = [this](QMenu* menu, const QString& text, std::function<void()> action) {
        QAction* added = menu->addAction(text);
        connect(added, &QAction::triggered, this,
                [action = std::move(action)] { guardedCall(action); });
        return added;
    };
    QMenu* list = bar->addMenu(QStringLiteral("&List"));
    item(list, QStringLiteral("&Load List..."), [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Load Instrument List"), {}, QStringLiteral("Text Files (*.txt)"));
        if (!path.isEmpty()) loadList(path);
    });
    item(list, QStringLiteral("&Save List..."), [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Instrument List"),
                                                    QStringLiteral("Instruments.txt"),
                                                    QStringLiteral("Text Files (*.txt)"));
        if (path.isEmpty()) return;
        // A name without an extension gets ".txt": "Instruments" becomes "Instruments.txt", while
        // "list.dat" stays as is.
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
        saveList(path);
    });
    item(list, QStringLiteral("&Clear List"), [this] { clearList(); });

    QMenu* folders = bar->addMenu(QStringLiteral("&Directory"));
    item(folders, QStringLiteral("&Add Directory..."), [this] {
        const QString path = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select the directory you want to add"),
            QString::fromStdString(
                options().defaultDirectories().get(DefaultDirectories::Which::Instrument)));
        if (!path.isEmpty()) addDirectory(path);
    });
    item(folders, QStringLiteral("&Save Module Instruments Here..."),
         [this] { saveInstruments(); });
    folders->addSeparator();
    item(folders, QStringLiteral("&Discard Directory..."), [this] { discardDirectory(); });

    QMenu* entry = bar->addMenu(QStringLiteral("&Instrument"));
    item(entry, QStringLiteral("&Load into Current Slot"), [this] { loadIntoSlot(); });
    item(entry, QStringLiteral("&New Entry..."), [this] { editEntry(true); });
    item(entry, QStringLiteral("&Properties..."), [this] { editEntry(false); });
    entry->addSeparator();
    item(entry, QStringLiteral("&Erase Files..."), [this] { eraseSelected(); });

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // The Details setting lives in the options and is shared by all uses. The check mark is synced
    // each time the menu opens, not only when toggled here.
    QAction* details = item(view, QStringLiteral("&Details"), [this] {
        options().toggle(optkey::InstrumentPoolViewDetails);
        refresh();
    });
    details->setCheckable(true);
    connect(view, &QMenu::aboutToShow, this, [details] {
        details->setChecked(options().get(optkey::InstrumentPoolViewDetails) != 0);
    });
}

// The current row, or -1 when no directory is selected.
int PoolWindow::directory() const {
    return directories_->currentRow();
}

// Sorted ascending whatever the click order: selecting rows 5 then 2 gives {2, 5}, so front() is
// the lowest row.
std::vector<std::size_t> PoolWindow::selectedEntries() const {
    std::vector<std::size_t> chosen;
    for (QTreeWidgetItem* item : entries_->selectedItems())
        chosen.push_back(static_cast<std::size_t>(entries_->indexOfTopLevelItem(item)));
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// Changing the row fires currentRowChanged, which relists the entries.
void PoolWindow::selectDirectory(int index) {
    directories_->setCurrentRow(index);
}

// Out-of-range indices are skipped by the null check. The first one becomes the current item
// without changing the selection, thanks to NoUpdate.
void PoolWindow::selectEntries(const std::vector<int>& entries) {
    entries_->clearSelection();
    for (const int index : entries)
        if (QTreeWidgetItem* item = entries_->topLevelItem(index)) item->setSelected(true);
    if (!entries.empty())
        entries_->setCurrentItem(entries_->topLevelItem(entries.front()), 0,
                                 QItemSelectionModel::NoUpdate);
}

// The remembered row is clamped into the rebuilt list. Row 4 with three directories left becomes
// row 2, and -1 becomes 0.
void PoolWindow::refresh() {
    filling_ = true;
    const int chosen = directories_->currentRow();
    directories_->clear();
    for (const PoolDirectory& each : pool_.directories()) {
        directories_->addItem(fromStd(each.path));
        directories_->item(directories_->count() - 1)->setToolTip(fromStd(each.path));
    }
    if (directories_->count() > 0)
        directories_->setCurrentRow(std::clamp(chosen, 0, directories_->count() - 1));
    pages_->setCurrentIndex(pool_.empty() ? 1 : 0);
    filling_ = false;
    refreshEntries();
}

// With details off, the header and every column but Name are hidden. The index is checked against
// the directory count before use.
void PoolWindow::refreshEntries() {
    entries_->clear();
    const bool details = options().get(optkey::InstrumentPoolViewDetails) != 0;
    for (int column = LoopStart; column < Columns; ++column)
        entries_->setColumnHidden(column, !details);
    entries_->setHeaderHidden(!details);
    const int index = directory();
    if (index >= 0 && static_cast<std::size_t>(index) < pool_.directories().size()) {
        for (const PoolEntry& entry :
             pool_.directories()[static_cast<std::size_t>(index)].entries) {
            auto* item = new QTreeWidgetItem(entries_);
            item->setText(Name, fromStd(entry.name));
            item->setText(LoopStart, QString::number(entry.loopStart));
            item->setText(LoopLength, QString::number(entry.loopLength));
            // "Ping-Pong" shows only when the loop is also on. The ping-pong bit alone reads
            // "Off".
            item->setText(LoopKind, !(entry.flags & PoolEntry::LoopOn) ? QStringLiteral("Off")
                                    : (entry.flags & PoolEntry::PingPong)
                                        ? QStringLiteral("Ping-Pong")
                                        : QStringLiteral("On"));
            item->setText(Volume, QString::number(entry.volume));
            item->setText(Transpose, QString::number(entry.transpose));
            item->setText(Finetune, QString::number(entry.finetune));
        }
    }
    status_->setText(statusText());
}

// Row 1 of 3 directories holding 12 entries, with 40 in all, gives "Directory 2/3 Instruments 12
// Total 40". With no selection it reads "Directory 0/3 Instruments 0 ...".
QString PoolWindow::statusText() const {
    const int index = directory();
    const auto& directories = pool_.directories();
    const std::size_t here = index >= 0 && static_cast<std::size_t>(index) < directories.size()
                                 ? directories[static_cast<std::size_t>(index)].entries.size()
                                 : 0;
    char text[128];
    std::snprintf(text, sizeof text, "Directory %ld/%ld Instruments %ld Total %ld",
                  static_cast<long>(index + 1), static_cast<long>(directories.size()),
                  static_cast<long>(here), static_cast<long>(pool_.entryCount()));
    return QString::fromLatin1(text);
}

// An empty pool has nothing to lose, so it merges without asking. Otherwise Yes replaces the pool,
// No merges into it and Cancel stops.
void PoolWindow::loadList(const QString& path) {
    bool merge = true;
    if (!pool_.empty()) {
        const Message question{std::string(PoolQuestions::kDiscardList), std::string(kMessageTitle),
                               MessageIcon::Question, MessageButtons::YesNoCancel};
        const MessageResult answer = showMessage(question);
        if (answer == MessageResult::Cancel) return;
        merge = answer == MessageResult::No;
    }
    pool_.readList(path.toStdString(), merge);
}

void PoolWindow::saveList(const QString& path) {
    pool_.writeList(path.toStdString());
}

// Asks only when the pool has something to clear.
void PoolWindow::clearList() {
    if (pool_.empty() || !askYesNoQuestion(PoolQuestions::kClearList)) return;
    pool_.clear();
}

// Selects the last directory row, which shows the new directory when the pool appends it.
void PoolWindow::addDirectory(const QString& path) {
    pool_.addDirectory(path.toStdString());
    selectDirectory(static_cast<int>(pool_.directories().size()) - 1);
}

// Only the lowest selected entry is loaded into the current slot. The edit gets a scratch module
// and slot, and the indices are captured by value, so the lambda does not depend on the selection
// later.
void PoolWindow::loadIntoSlot() {
    const int index = directory();
    const std::vector<std::size_t> chosen = selectedEntries();
    if (index < 0 || chosen.empty()) return;
    const Module& module = app().module();
    const int slot = module.currentInstrument();
    const auto folder = static_cast<std::size_t>(index);
    app().editor().perform(
        makeSlotLoadEdit("Load Instrument", module, slot,
                         [this, folder, entry = chosen.front()](Module& scratch, int at) {
                             pool_.loadEntry(scratch, at, folder, entry, false);
                         }));
}

// The question and the erase call both follow toTrash_. With a trash, each file goes through
// moveToTrash().
void PoolWindow::eraseSelected() {
    const int index = directory();
    const std::vector<std::size_t> chosen = selectedEntries();
    if (index < 0 || chosen.empty()) return;
    if (!askYesNoQuestion(toTrash_ ? PoolQuestions::kTrashFiles : PoolQuestions::kEraseFiles))
        return;
    if (toTrash_)
        pool_.eraseEntries(static_cast<std::size_t>(index), chosen, moveToTrash);
    else
        pool_.eraseEntries(static_cast<std::size_t>(index), chosen);
}

// The question and the discard call both follow toTrash_, as in eraseSelected().
void PoolWindow::discardDirectory() {
    const int index = directory();
    if (index < 0) return;
    if (!askYesNoQuestion(toTrash_ ? PoolQuestions::kTrashDirectory
                                   : PoolQuestions::kDiscardDirectory))
        return;
    if (toTrash_)
        pool_.discardDirectory(static_cast<std::size_t>(index), moveToTrash);
    else
        pool_.discardDirectory(static_cast<std::size_t>(index));
}

// A new entry starts from a default PoolEntry; an edit starts from the lowest selected one. An
// empty name throws the result away. A new entry whose name already exists in the directory
// replaces that entry.
void PoolWindow::editEntry(bool makeNew) {
    const int index = directory();
    if (index < 0) return;
    const std::vector<std::size_t> chosen = selectedEntries();
    if (!makeNew && chosen.empty()) return;
    PoolDirectory& folder = pool_.directories()[static_cast<std::size_t>(index)];
    const PoolEntry start = makeNew ? PoolEntry{} : folder.entries[chosen.front()];
    PoolEntryDialog dialog(this, start);
    if (dialog.runModal() != QDialog::Accepted) return;
    PoolEntry edited = dialog.entry(start);
    if (edited.name.empty()) return;
    if (makeNew) {
        if (PoolEntry* same = folder.find(edited.name))
            *same = std::move(edited); // one entry per name in a directory
        else
            folder.entries.push_back(std::move(edited));
    } else {
        folder.entries[chosen.front()] = std::move(edited);
    }
    // The entries were changed directly in the directory, so this call is what tells observers,
    // and with them this window, to refresh.
    pool_.changed();
}

void PoolWindow::saveInstruments() {
    // Thrown errors reach the user through guardedCall, which wraps every menu action.
    if (pool_.empty()) throw SX_Error_Misc("Add a directory to the pool first.");
    SaveInstrumentsDialog dialog(this, pool_, directory());
    if (dialog.runModal() != QDialog::Accepted || dialog.directory() < 0) return;
    // Formats are read after the dialog closes, because its combo boxes and checkbox write them
    // into the options.
    const PoolSaveFormats formats{
        .format8 = options().get(optkey::InstrumentPoolSaveFormat8Bit),
        .format16 = options().get(optkey::InstrumentPoolSaveFormat16Bit),
        .appendExtension = options().get(optkey::InstrumentPoolAppendFileExtension) != 0};
    const int saved = pool_.saveModuleInstruments(
        app().module(), static_cast<std::size_t>(dialog.directory()), formats);
    // Uses the singular for one: "1 instrument saved.", "3 instruments saved."
    showStatus(std::to_string(saved) + (saved == 1 ? " instrument saved." : " instruments saved."));
}

// Builds the pool window for the application's shared pool.
ToolWindow* makeInstrumentPoolWindow(SonorixApp& app, QWidget* mainWindow) {
    return new PoolWindow(app, mainWindow);
}

} // namespace sx::ui
