/*
 * Builds the toolbar's two combo boxes and ties them to the options and the module. The octave box
 * writes the KeyboardOctaves option, and the instrument box selects a slot through liveModule.
 * Return in its editable field goes to renameInstrument. Each handler ends by emitting finished.
 * showOctaves and showInstruments read the state back into the boxes, which hold one item per
 * slot.
 */
#include "ui/main_window/instrument_bar.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "edit/slot_edits.h"
#include "model/module.h"
#include "samples/instrument_pool.h"
#include "shell/shell_texts.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/guarded.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace sx::ui {

namespace {

// Upper bound for the option's shown index; a stored value outside 0..9 shows as the nearest end.
constexpr int kLastOctaveChoice = 9;
constexpr int kInstrumentBoxCharacters = 24;

// Uses the view's explicit size, since a string_view need not end in a null character.
QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

InstrumentBar::InstrumentBar(SonorixApp& app, QWidget* parent)
    : QToolBar(QStringLiteral("Instrument"), parent), app_(app) {
    setObjectName(QStringLiteral("instrumentBar"));
    setMovable(false);

    octaveBox_ = new QComboBox(this);
    for (const std::string_view label : kOctaveLabels)
        octaveBox_->addItem(fromStd(label));
    octaveBox_->setToolTip(fromStd(kOctaveToolTip));
    octaveBox_->setAccessibleName(QStringLiteral("Keyboard Octaves"));
    octaveBox_->setFocusPolicy(Qt::ClickFocus);
    connect(octaveBox_, &QComboBox::activated, this, guarded([this](int index) {
                options().set(optkey::KeyboardOctaves, index);
                emit finished();
            }));
    addWidget(octaveBox_);

    instrumentBox_ = new QComboBox(this);
    instrumentBox_->setEditable(true);
    // Typed text never becomes a new item: the box keeps exactly one item per slot.
    instrumentBox_->setInsertPolicy(QComboBox::NoInsert);
    instrumentBox_->setToolTip(QStringLiteral("Instrument Number"));
    instrumentBox_->lineEdit()->setToolTip(QStringLiteral("Instrument Name"));
    instrumentBox_->setAccessibleName(QStringLiteral("Instrument"));
    instrumentBox_->setMinimumContentsLength(kInstrumentBoxCharacters);
    instrumentBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Items start empty; showInstruments fills their texts from instrumentBoxText.
    for (int slot = 0; slot < Module::kSlots; ++slot)
        instrumentBox_->addItem(QString());
    connect(instrumentBox_, &QComboBox::activated, this, guarded([this](int index) {
                app_.liveModule().selectInstrument(index);
                showInstruments();
                emit finished();
            }));
    connect(instrumentBox_->lineEdit(), &QLineEdit::returnPressed, this,
            guarded([this] { renameInstrument(); }));
    keepPlainKeys(*instrumentBox_->lineEdit());
    addWidget(instrumentBox_);
}

void InstrumentBar::showOctaves() {
    octaveBox_->setCurrentIndex(
        std::clamp(options().get(optkey::KeyboardOctaves), 0, kLastOctaveChoice));
}

void InstrumentBar::showInstruments(int slot) {
    const Module& module = app_.module();
    const auto one = [&](int index) {
        instrumentBox_->setItemText(index,
                                    QString::fromStdString(instrumentBoxText(module, index)));
    };
    // Any slot outside 0..kSlots-1, such as the default -1, refreshes every item.
    if (slot >= 0 && slot < Module::kSlots) {
        one(slot);
    } else {
        for (int index = 0; index < Module::kSlots; ++index)
            one(index);
    }
    instrumentBox_->setCurrentIndex(module.currentInstrument());
}

void InstrumentBar::renameInstrument() {
    const Module& module = app_.module();
    const int slot = module.currentInstrument();
    // The field shows "01: name"; a name typed after the number keeps it.
    QString typed = instrumentBox_->lineEdit()->text();
    // The two-digit hex prefix the field shows: the slot index 9 gives "0A: ". It is stripped
    // case-insensitively, so "0a: bass" becomes "bass".
    const QString number = QStringLiteral("%1: ").arg(slot + 1, 2, 16, QLatin1Char('0')).toUpper();
    if (typed.startsWith(number, Qt::CaseInsensitive)) typed.remove(0, number.size());
    // The placeholder texts count as no name, so accepting them unchanged clears the name.
    if (typed == QLatin1String("<unnamed>") || typed == QLatin1String("<empty>")) typed.clear();
    const std::string name = typed.toStdString();
    // Loading from the pool needs the option on and a name. An empty name always falls through to
    // the rename below.
    if (options().get(optkey::MiscLoadInstrumentsFromMainWindow) != 0 && !name.empty()) {
        // The name is looked up in the instrument pool and loaded.
        const InstrumentPool& pool = instrumentPool();
        // An unknown name only reports itself; no edit is performed.
        if (pool.find(name) == nullptr) {
            InstrumentPool::reportNotFound();
        } else {
            app_.editor().perform(
                makeSlotLoadEdit("Load Instrument", module, slot, [&](Module& scratch, int at) {
                    pool.loadByName(scratch, at, name, false, true);
                }));
        }
        // Refreshed so the field shows the stored text again instead of what was typed.
        showInstruments(slot);
        emit finished();
        return;
    }
    app_.editor().perform(makeInstrumentEdit("Rename Instrument", module, slot,
                                             [&name](Instrument& i) { i.setName(name); }));
    showInstruments(slot);
    emit finished();
}

} // namespace sx::ui
