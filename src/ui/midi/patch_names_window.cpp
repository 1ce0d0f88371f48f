// "MIDI Patch Names": the user's list of MIDI devices, which ports and
// channels they answer on, and where their patch names come from (the GM
// or XG standard names, or banks of the user's own). Instrument windows
// show the names at once; Load, Save and Discard work on the list file.

#include "ui/midi/patch_names_window.h"
#include "app/errors.h"
#include "app/message_sink.h"
#include "app/options/options_location.h"
#include "midi/patch_names/patch_list_edits.h"
#include "midi/patch_names/patch_name_startup.h"
#include "ui/application.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/guarded.h"
#include "ui/midi/midi_windows.h"
#include "ui/midi/port_lister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>

namespace sx::ui {

namespace {

// In Load, Yes replaces the list in memory, No merges the file into it, and Cancel stops.
constexpr std::string_view kLoadQuestion = "Destroy patch names currently in memory?";
constexpr std::string_view kDiscardQuestion = "Current patch names will be discarded.\nContinue?";
const QString kFilter = QStringLiteral("Text Files (*.txt);;All Files (*)");
// One check box per channel. Box c stands for channel c + 1 and is bit c of the device's channel
// mask.
constexpr int kChannels = 16;

// Model strings are read as UTF-8 with an explicit length, so the view needs no terminator.
QString fromModel(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The patch list's names column takes typing; the preset numbers do not.
class NameDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Returning null for column 0 leaves the preset numbers read-only. A name editor is
        // limited to kMaxPatchNameLength characters.
        if (index.column() != 1) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* field = qobject_cast<QLineEdit*>(editor))
            field->setMaxLength(static_cast<int>(kMaxPatchNameLength));
        return editor;
    }
};

// Shared by every window and by the free functions at the end of the file. The one instance lives
// in state(), built on its first call.
struct PatchNamesState {
    bool unsaved = false;
    std::string file; // loaded from or saved to
};

PatchNamesState& state() {
    static PatchNamesState instance;
    return instance;
}

class PatchNamesWindow final : public SettingsDialog {
public:
    // The "[*]" in the title is where setWindowModified() shows the unsaved mark.
    PatchNamesWindow(SonorixApp& app, QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("MIDI Patch Names[*]"), mainWindow,
                         QStringLiteral("MIDI Patch Names")),
          lister_(new PortLister(app, this)) {
        setObjectName(QStringLiteral("midiPatchNames"));
        setSizeGripEnabled(true);
        auto* layout = new QVBoxLayout(this);
        auto* splitter = new QSplitter(Qt::Horizontal, this);

        auto* left = new QWidget(splitter);
        auto* leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(0, 0, 0, 0);
        position_ = new QLabel(left);
        position_->setObjectName(QStringLiteral("devicePosition"));
        leftLayout->addWidget(position_);
        devices_ = new QListWidget(left);
        devices_->setObjectName(QStringLiteral("devices"));
        devices_->setAccessibleName(QStringLiteral("Devices"));
        connect(devices_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Row -1, which a cleared list reports, leaves the list's current device as it was.
            if (row >= 0) list().setCurrent(static_cast<std::size_t>(row));
            showDevice();
        });
        leftLayout->addWidget(devices_, 1);
        auto* deviceButtons = new QHBoxLayout;
        deviceButtons->addWidget(button(QStringLiteral("&New Device"), [this] { addDevice(); }));
        removeDevice_ = button(QStringLiteral("&Delete Device"), [this] { deleteDevice(); });
        deviceButtons->addWidget(removeDevice_);
        leftLayout->addLayout(deviceButtons);
        splitter->addWidget(left);

        details_ = new QWidget(splitter);
        auto* detailLayout = new QVBoxLayout(details_);
        detailLayout->setContentsMargins(0, 0, 0, 0);
        auto* form = new QFormLayout;
        name_ = new QLineEdit(details_);
        name_->setObjectName(QStringLiteral("deviceName"));
        connect(name_, &QLineEdit::editingFinished, this, [this] {
            // Goes through change(), so leaving the field with the same name marks nothing as
            // edited.
            change([this](PatchDevice& d) { d.name = name_->text().toStdString(); });
        });
        form->addRow(QStringLiteral("N&ame:"), name_);
        port_ = new QComboBox(details_);
        port_->setObjectName(QStringLiteral("port"));
        port_->setEditable(true);
        // Typed text is not added to the list. Both picking an item (activated) and finishing
        // typing set the port through setPort().
        port_->setInsertPolicy(QComboBox::NoInsert);
        port_->lineEdit()->setMaxLength(static_cast<int>(kMaxPatchPortLength));
        port_->setToolTip(QStringLiteral("The MIDI output the device is on, as the system names "
                                         "it (its first 31 characters)"));
        connect(port_, &QComboBox::activated, this, [this](int index) { setPort(index); });
        connect(port_->lineEdit(), &QLineEdit::editingFinished, this, [this] { setPort(-1); });
        form->addRow(QStringLiteral("&Port:"), port_);
        auto* channels = new QGridLayout;
        channels->setHorizontalSpacing(8);
        for (int c = 0; c < kChannels; ++c) {
            auto* box = new QCheckBox(QString::number(c + 1), details_);
            box->setObjectName(QStringLiteral("channel%1").arg(c + 1));
            connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
                change([c, on](PatchDevice& d) {
                    // For example, channel 3 has c = 2, so its bit is 4. showDevice() blocks these
                    // signals while it sets the boxes.
                    const std::uint32_t bit = 1u << c;
                    d.channels = on ? (d.channels | bit) : (d.channels & ~bit);
                });
            });
            channels_[static_cast<std::size_t>(c)] = box;
            channels->addWidget(box, c / 8, c % 8);
        }
        form->addRow(QStringLiteral("Channels:"), channels);
        type_ = new QComboBox(details_);
        type_->setObjectName(QStringLiteral("nameType"));
        type_->addItems({QStringLiteral("No Patch Names"), QStringLiteral("GM Standard"),
                         QStringLiteral("XG Standard"), QStringLiteral("User Defined")});
        connect(type_, &QComboBox::activated, this, [this](int type) {
            change(
                [type](PatchDevice& d) { setPatchNameType(d, static_cast<PatchNameType>(type)); });
            // A new type starts again at the first bank, and the whole device is shown again.
            bank_ = 0;
            showDevice();
        });
        form->addRow(QStringLiteral("Pa&tch Names:"), type_);
        detailLayout->addLayout(form);

        auto* bankBox = new QGroupBox(QStringLiteral("Banks"), details_);
        auto* bankLayout = new QVBoxLayout(bankBox);
        auto* bankRow = new QHBoxLayout;
        banks_ = new QComboBox(bankBox);
        banks_->setObjectName(QStringLiteral("bank"));
        banks_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        banks_->setMinimumContentsLength(20);
        connect(banks_, &QComboBox::activated, this, [this](int index) {
            // Row -1, from an empty combo, is stored as bank 0.
            bank_ = std::max(index, 0);
            showBank();
        });
        bankRow->addWidget(banks_, 1);
        addBank_ = button(QStringLiteral("Add &Bank"), [this] { addBank(); });
        removeBank_ = button(QStringLiteral("De&lete Bank"), [this] { deleteBank(); });
        bankRow->addWidget(addBank_);
        bankRow->addWidget(removeBank_);
        bankLayout->addLayout(bankRow);
        auto* bankForm = new QFormLayout;
        bankName_ = new QLineEdit(bankBox);
        bankName_->setObjectName(QStringLiteral("bankName"));
        bankName_->setMaxLength(static_cast<int>(kMaxPatchNameLength));
        connect(bankName_, &QLineEdit::editingFinished, this, [this] {
            changeBank([this](PatchBank& b) { b.name = bankName_->text().toStdString(); });
        });
        bankForm->addRow(QStringLiteral("Bank Na&me:"), bankName_);
        bankNumber_ = new QSpinBox(bankBox);
        bankNumber_->setObjectName(QStringLiteral("bankNumber"));
        bankNumber_->setRange(0, static_cast<int>(kMaxBankNumber));
        // Without keyboard tracking, valueChanged comes once when typing ends, not once for every
        // digit typed.
        bankNumber_->setKeyboardTracking(false);
        bankNumber_->setToolTip(QStringLiteral(
            "The bank an instrument chooses (its MIDI bank) to play this bank's patches"));
        connect(bankNumber_, &QSpinBox::valueChanged, this, [this](int value) {
            changeBank([value](PatchBank& b) { b.mapping = static_cast<std::uint32_t>(value); });
        });
        bankForm->addRow(QStringLiteral("Bank N&umber:"), bankNumber_);
        bankLayout->addLayout(bankForm);
        patches_ = new QTreeWidget(bankBox);
        patches_->setObjectName(QStringLiteral("patches"));
        patches_->setHeaderLabels({QStringLiteral("Preset"), QStringLiteral("Patch Name")});
        patches_->setRootIsDecorated(false);
        patches_->setUniformRowHeights(true);
        patches_->setAllColumnsShowFocus(true);
        patches_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        // The rows are fixed, one per preset, numbered with three digits: preset 7 shows "007".
        // showBank() only changes their texts and flags.
        for (std::uint32_t preset = 1; preset <= kPatchPresets; ++preset) {
            auto* item = new QTreeWidgetItem(patches_);
            item->setText(0, QStringLiteral("%1").arg(preset, 3, 10, QLatin1Char('0')));
        }
        // Names are edited in place too (double-click, Enter or F2).
        patches_->setItemDelegate(new NameDelegate(patches_));
        patches_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
        connect(patches_, &QTreeWidget::currentItemChanged, this, [this] { showPatch(); });
        connect(patches_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
            // Enter or a double-click opens the name editor only while a user bank is shown.
            if (bank() != nullptr) patches_->editItem(item, 1);
        });
        connect(
            patches_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
                if (column != 1) return;
                // Row index plus one gives the preset: row 0 is preset 1.
                const auto at = static_cast<std::uint32_t>(patches_->indexOfTopLevelItem(item) + 1);
                setPatchName(at, item->text(1));
            });
        bankLayout->addWidget(patches_, 1);
        auto* patchRow = new QHBoxLayout;
        auto* patchLabel = new QLabel(QStringLiteral("Patch Name of Pr&eset:"), bankBox);
        patch_ = new QLineEdit(bankBox);
        patch_->setObjectName(QStringLiteral("patchName"));
        patch_->setMaxLength(static_cast<int>(kMaxPatchNameLength));
        patch_->setToolTip(QStringLiteral("Enter takes the name and goes on to the next preset"));
        patchLabel->setBuddy(patch_);
        connect(patch_, &QLineEdit::returnPressed, this, [this] {
            // returnPressed is followed by editingFinished, which calls setPatchName() again; that
            // second call finds the name unchanged and returns.
            setPatchName();
            // On to the next preset, for typing a whole bank in one go.
            const int row = patches_->indexOfTopLevelItem(patches_->currentItem());
            if (row + 1 < patches_->topLevelItemCount())
                patches_->setCurrentItem(patches_->topLevelItem(row + 1));
            // The text is selected so that typing replaces it with the next preset's name.
            patch_->selectAll();
        });
        connect(patch_, &QLineEdit::editingFinished, this, [this] { setPatchName(); });
        patchRow->addWidget(patchLabel);
        patchRow->addWidget(patch_, 1);
        bankLayout->addLayout(patchRow);
        detailLayout->addWidget(bankBox, 1);
        bankBox_ = bankBox;
        splitter->addWidget(details_);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({200, 440});
        layout->addWidget(splitter, 1);

        auto* foot = new QHBoxLayout;
        foot->addWidget(button(QStringLiteral("L&oad..."), [this] { load(); }));
        foot->addWidget(button(QStringLiteral("&Save..."), [this] { save(); }));
        foot->addWidget(button(QStringLiteral("Dis&card..."), [this] { discard(); }));
        foot->addStretch();
        auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
        foot->addWidget(close);
        layout->addLayout(foot);
        resize(680, 560);

        connect(lister_, &PortLister::finishedListing, this, [this] { showPorts(); });
        refresh();
    }

    void refresh() {
        setWindowModified(state().unsaved);
        const auto& devices = list().devices();
        {
            // The blocker keeps clearing and refilling the list from sending currentRowChanged;
            // showDevice() is then called directly.
            const QSignalBlocker quiet(devices_);
            devices_->clear();
            for (const PatchDevice& device : devices)
                devices_->addItem(fromModel(patchDeviceLabel(device)));
            // The list's own current device is selected again in the rebuilt list.
            if (!devices.empty()) devices_->setCurrentRow(static_cast<int>(list().current()));
        }
        removeDevice_->setEnabled(!devices.empty());
        showDevice();
    }

protected:
    void showEvent(QShowEvent* event) override {
        SettingsDialog::showEvent(event);
        // The list can change while the window is hidden (loadPatchNamesFile works on it too), so
        // it is shown afresh and the ports are listed again.
        refresh();
        lister_->list();
    }

private:
    static PatchNameList& list() { return patchNameSet().user; }
    static const BankList& standard() { return patchNameSet().banks; }
    [[nodiscard]] PatchDevice* device() {
        auto& devices = list().devices();
        // Null only when there are no devices; otherwise the device at the list's current index.
        return devices.empty() ? nullptr : &devices[list().current()];
    }

    QPushButton* button(const QString& text, std::function<void()> action) {
        auto* made = new QPushButton(text, this);
        // With auto-default off, Enter in a field presses no button. The action runs through
        // guarded().
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, guarded(std::move(action)));
        return made;
    }

    // Every change: the window's mark, the device's line and the
    // instrument windows follow.
    void edited() {
        // The flag is the shared state, so the close question in midi_windows.cpp sees it too.
        state().unsaved = true;
        setWindowModified(true);
        if (const PatchDevice* shown = device(); shown != nullptr && devices_->currentItem())
            devices_->currentItem()->setText(fromModel(patchDeviceLabel(*shown)));
        patchNamesChanged();
    }

    void change(const std::function<void(PatchDevice&)>& edit) {
        PatchDevice* shown = device();
        if (shown == nullptr) return;
        // The device is copied before the edit and compared after it; an edit that changes nothing
        // marks nothing as unsaved.
        const PatchDevice before = *shown;
        edit(*shown);
        if (*shown != before) edited();
    }

    PatchBank* bank() {
        PatchDevice* shown = device();
        // Only a user-defined device with bank_ in range has an editable bank. Every bank edit
        // goes through here, so none of them act on GM or XG names.
        if (shown == nullptr || shown->type != PatchNameType::UserDefined ||
            bank_ >= static_cast<int>(shown->banks.size()))
            return nullptr;
        return &shown->banks[static_cast<std::size_t>(bank_)];
    }

    void changeBank(const std::function<void(PatchBank&)>& edit) {
        PatchBank* shown = bank();
        if (shown == nullptr) return;
        const PatchBank before = *shown;
        edit(*shown);
        if (*shown == before) return;
        edited();
        // The bank list is rebuilt because each of its labels shows the bank's name and number.
        showBankList();
    }

    void showPorts() {
        const PatchDevice* shown = device();
        const QSignalBlocker quiet(port_);
        port_->clear();
        // The port names are cut by patchPortName(). The edit text shows the device's stored port
        // even when no listed output matches it.
        for (const std::string& name : lister_->lists().outputs)
            port_->addItem(fromModel(patchPortName(name)));
        port_->setEditText(shown != nullptr ? fromModel(shown->port) : QString());
    }

    void showDevice() {
        const auto count = list().devices().size();
        position_->setText(
            count == 0 ? QStringLiteral("No devices")
                       : QStringLiteral("Device %1/%2").arg(list().current() + 1).arg(count));
        const PatchDevice* shown = device();
        details_->setEnabled(shown != nullptr);
        {
            // The blocks keep filling the fields from writing them back into the device.
            const QSignalBlocker a(name_), b(type_);
            name_->setText(shown != nullptr ? fromModel(shown->name) : QString());
            type_->setCurrentIndex(shown != nullptr ? static_cast<int>(shown->type) : 0);
        }
        showPorts();
        for (int c = 0; c < kChannels; ++c) {
            QCheckBox* box = channels_[static_cast<std::size_t>(c)];
            const QSignalBlocker quiet(box);
            box->setChecked(shown != nullptr &&
                            shown->answersOn(static_cast<std::uint32_t>(c + 1)));
        }
        showBankList();
    }

    // The banks the device's names come from: its own, or the standard
    // ones (the first for GM, every bank for XG), shown but not edited.
    void showBankList() {
        const PatchDevice* shown = device();
        const PatchNameType type = shown != nullptr ? shown->type : PatchNameType::None;
        const bool own = type == PatchNameType::UserDefined;
        const QSignalBlocker quiet(banks_);
        banks_->clear();
        if (own) {
            for (const PatchBank& b : shown->banks)
                banks_->addItem(QStringLiteral("%1 (%2)").arg(fromModel(b.name)).arg(b.mapping));
        } else if (type == PatchNameType::GM && !standard().empty()) {
            banks_->addItem(fromModel(standard().banks().front().name));
        } else if (type == PatchNameType::XG) {
            for (const BankList::Bank& b : standard().banks())
                banks_->addItem(QStringLiteral("%1 (%2)").arg(fromModel(b.name)).arg(b.mapping));
        }
        // Keeps bank_ in range. bank_ 3 with two banks becomes 1; with no banks, max(-1, 0) gives
        // 0 and no item is selected.
        bank_ = std::clamp(bank_, 0, std::max(banks_->count() - 1, 0));
        banks_->setCurrentIndex(banks_->count() > 0 ? bank_ : -1);
        // GM and XG banks are shown too, but showBank() makes them read-only.
        bankBox_->setEnabled(type != PatchNameType::None);
        // Banks can be added up to kMaxPatchBanks, and deleted only while more than one is left.
        addBank_->setEnabled(own && shown->banks.size() < kMaxPatchBanks);
        removeBank_->setEnabled(own && shown->banks.size() > 1);
        showBank();
    }

    // The names of the bank chosen: a user bank's, or the standard list's.
    const PatchNameTable* names(std::string* bankName, std::uint32_t* mapping) {
        const PatchDevice* shown = device();
        if (shown == nullptr) return nullptr;
        const auto index = static_cast<std::size_t>(bank_);
        switch (shown->type) {
        case PatchNameType::UserDefined:
            if (index >= shown->banks.size()) return nullptr;
            *bankName = shown->banks[index].name;
            *mapping = shown->banks[index].mapping;
            return &shown->banks[index].names;
        case PatchNameType::GM:
        case PatchNameType::XG: {
            const auto& banks = standard().banks();
            const std::size_t at = shown->type == PatchNameType::GM ? 0 : index;
            if (at >= banks.size()) return nullptr;
            *bankName = banks[at].name;
            *mapping = banks[at].mapping;
            return &banks[at].patches;
        }
        case PatchNameType::None:
            break;
        }
        return nullptr;
    }

    void showBank() {
        std::string bankName;
        std::uint32_t mapping = 0;
        const PatchNameTable* table = names(&bankName, &mapping);
        const bool own = bank() != nullptr;
        {
            const QSignalBlocker a(bankName_), b(bankNumber_);
            bankName_->setText(fromModel(bankName));
            bankNumber_->setValue(static_cast<int>(mapping));
        }
        bankName_->setReadOnly(!own);
        bankNumber_->setReadOnly(!own);
        {
            const QSignalBlocker quiet(patches_);
            // Only a user bank's rows get the editable flag.
            const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled |
                                        (own ? Qt::ItemIsEditable : Qt::NoItemFlags);
            for (std::uint32_t preset = 1; preset <= kPatchPresets; ++preset) {
                QTreeWidgetItem* item = patches_->topLevelItem(static_cast<int>(preset - 1));
                item->setText(1, table != nullptr ? fromModel(table->name(preset)) : QString());
                item->setFlags(flags);
            }
            // Keeps a current row, so preset() gives a valid preset.
            if (patches_->currentItem() == nullptr)
                patches_->setCurrentItem(patches_->topLevelItem(0));
        }
        patch_->setEnabled(own);
        showPatch();
    }

    [[nodiscard]] std::uint32_t preset() const {
        // Row plus one; with no current item the row is -1, giving 0, which setPatchName()
        // rejects.
        return static_cast<std::uint32_t>(patches_->indexOfTopLevelItem(patches_->currentItem()) +
                                          1);
    }

    void showPatch() {
        const QSignalBlocker quiet(patch_);
        const PatchBank* shown = bank();
        patch_->setText(shown != nullptr ? fromModel(shown->names.name(preset())) : QString());
    }

    void setPatchName() { setPatchName(preset(), patch_->text()); }

    void setPatchName(std::uint32_t at, const QString& text) {
        PatchBank* shown = bank();
        // Presets outside 1 to kPatchPresets and standard banks are ignored. An unchanged name
        // returns before anything is marked as edited.
        if (shown == nullptr || at < 1 || at > kPatchPresets) return;
        const std::string name = text.toStdString();
        if (shown->names.name(at) == name) return;
        shown->names.setName(at, name);
        {
            const QSignalBlocker quiet(patches_);
            // The row shows the name read back from the bank after it is stored.
            patches_->topLevelItem(static_cast<int>(at - 1))
                ->setText(1, fromModel(shown->names.name(at)));
        }
        // An edit made in the table to the current preset is copied into the line field below it.
        if (at == preset()) showPatch();
        edited();
    }

    void setPort(int index) {
        // An index of 0 or more comes from picking an item; -1 means the typed text.
        const QString text = index >= 0 ? port_->itemText(index) : port_->currentText();
        change([&](PatchDevice& d) { d.port = std::string(patchPortName(text.toStdString())); });
    }

    void addDevice() {
        const auto& outputs = lister_->lists().outputs;
        // A new device starts on the first listed output, or with no port when none is listed.
        addPatchDevice(list(), outputs.empty() ? std::string_view() : outputs.front());
        edited();
        refresh();
        name_->setFocus();
        name_->selectAll();
    }

    void deleteDevice() {
        if (device() == nullptr) return;
        removePatchDevice(list(), list().current());
        edited();
        refresh();
    }

    void addBank() {
        PatchDevice* shown = device();
        // When addPatchBank() declines, nothing changes. Otherwise the new bank, the last one,
        // becomes the bank shown.
        if (shown == nullptr || !addPatchBank(*shown)) return;
        bank_ = static_cast<int>(shown->banks.size()) - 1;
        edited();
        showBankList();
        bankName_->setFocus();
        bankName_->selectAll();
    }

    void deleteBank() {
        PatchDevice* shown = device();
        // The bank shown is removed. showBankList() then clamps bank_ to the banks that are left.
        if (shown == nullptr || !removePatchBank(*shown, static_cast<std::size_t>(bank_))) return;
        edited();
        showBankList();
    }

    void load() {
        bool merge = false;
        if (!list().devices().empty()) {
            const MessageResult answer =
                showMessage({std::string(kLoadQuestion), std::string(kMessageTitle),
                             MessageIcon::Question, MessageButtons::YesNoCancel});
            if (answer == MessageResult::Cancel) return;
            // No keeps the list in memory and adds the file's devices to it.
            merge = answer == MessageResult::No; // keeps them and adds the file's
        }
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Load MIDI Patch Names"), startFolder(), kFilter);
        if (path.isEmpty()) return;
        loadFile(path, merge);
    }

    void save() {
        QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Save MIDI Patch Names"),
                                         QString::fromStdString(defaultPatchNamesFile()), kFilter);
        if (path.isEmpty()) return;
        // A name without a suffix gets ".txt": "names" becomes "names.txt".
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
        saveFile(path);
    }

    void discard() {
        if (!askYesNo(kDiscardQuestion)) return;
        // The empty list no longer matches any file, so it is marked as unsaved.
        list().clear();
        edited();
        refresh();
    }

    [[nodiscard]] QString startFolder() const {
        return QFileInfo(QString::fromStdString(defaultPatchNamesFile())).absolutePath();
    }

public:
    void loadFile(const QString& path, bool merge) {
        // Public, so that loadPatchNamesFile() can reach it.
        try {
            loadPatchNames(list(), path.toStdString(), merge);
        } catch (const SX_Error&) {
            // A list that fails half way keeps what was read: it has changed.
            state().unsaved = true;
            refresh();
            patchNamesChanged();
            throw;
        }
        state().file = path.toStdString();
        // A merged list differs from the file it came from, so only a full replace counts as
        // saved.
        state().unsaved = merge;
        refresh();
        patchNamesChanged();
    }

    void saveFile(const QString& path) {
        // If the save throws, the file and the unsaved flag stay as they were.
        savePatchNames(list(), path.toStdString());
        state().file = path.toStdString();
        state().unsaved = false;
        setWindowModified(false);
        showStatus("Patch names saved to " + path.toStdString() + ".");
    }

private:
    PortLister* lister_;
    QLabel* position_ = nullptr;
    QListWidget* devices_ = nullptr;
    QPushButton* removeDevice_ = nullptr;
    QWidget* details_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* port_ = nullptr;
    std::array<QCheckBox*, kChannels> channels_{};
    QComboBox* type_ = nullptr;
    QWidget* bankBox_ = nullptr;
    QComboBox* banks_ = nullptr;
    QPushButton* addBank_ = nullptr;
    QPushButton* removeBank_ = nullptr;
    QLineEdit* bankName_ = nullptr;
    QSpinBox* bankNumber_ = nullptr;
    QTreeWidget* patches_ = nullptr;
    QLineEdit* patch_ = nullptr;
    int bank_ = 0;
};

} // namespace

std::string defaultPatchNamesFile() {
    // The file last loaded or saved comes first. Next is an existing file that findPatchNameFile()
    // finds. Last is that file name in the folder of the user options file.
    if (!state().file.empty()) return state().file;
    const auto found = findPatchNameFile(kUserPatchNamesFileName, false);
    std::error_code error;
    if (std::filesystem::is_regular_file(found, error)) return found.string();
    const auto folder =
        userOptionsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")).parent_path();
    return (folder / kUserPatchNamesFileName).string();
}

bool patchNamesUnsaved() {
    return state().unsaved;
}

void savePatchNamesToDefault() {
    const std::filesystem::path path(defaultPatchNamesFile());
    std::error_code error;
    // A folder that cannot be made is only recorded in error; the save that follows is what
    // succeeds or fails.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    savePatchNames(patchNameSet().user, path.string());
    state().file = path.string();
    state().unsaved = false;
}

void loadPatchNamesFile(SettingsDialog* window, const QString& path, bool merge) {
    // The cast holds only for a window made by makePatchNamesWindow().
    static_cast<PatchNamesWindow*>(window)->loadFile(path, merge);
}

void savePatchNamesFile(SettingsDialog* window, const QString& path) {
    static_cast<PatchNamesWindow*>(window)->saveFile(path);
}

SettingsDialog* makePatchNamesWindow(SonorixApp& app, QWidget* mainWindow) {
    return new PatchNamesWindow(app, mainWindow);
}

} // namespace sx::ui
