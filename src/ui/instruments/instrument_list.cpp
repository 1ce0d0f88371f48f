// "Instrument List": the 63 slots with what each holds. A click makes a
// slot current, a double click opens its properties; sample files dropped
// on a slot load into it (several files into the slots from there on).

#include "app/options/options.h"
#include "app/options/position_tables.h"
#include "edit/module_editor.h"
#include "edit/slot_edits.h"
#include "midi/output/midi_output.h"
#include "model/module.h"
#include "shell/instrument_info.h"
#include "ui/application.h"
#include "ui/guarded.h"
#include "ui/instruments/instrument_windows.h"
#include "ui/instruments/sample_loading.h"
#include "ui/instruments/tool_window.h"
#include "ui/module_windows.h"
#include "ui/sample_editor/waveform_preview.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

enum Column { Number, Name, Sound, Volume, Transpose, Finetune, Loop, Columns };

class InstrumentListWindow final : public ToolWindow {
public:
    InstrumentListWindow(SonorixApp& app, QWidget* mainWindow, std::function<void()> openProperties)
        : ToolWindow(QStringLiteral("Instrument List"), WindowPositionTable::kInstrumentList, app,
                     mainWindow),
          openProperties_(std::move(openProperties)) {
        setObjectName(QStringLiteral("SorxInstrListWClass"));
        auto* layout = new QVBoxLayout(this);
        slots_ = new QTreeWidget(this);
        slots_->setObjectName(QStringLiteral("slots"));
        slots_->setRootIsDecorated(false);
        slots_->setUniformRowHeights(true);
        slots_->setAllColumnsShowFocus(true);
        slots_->setHeaderLabels({QStringLiteral("No."), QStringLiteral("Name"),
                                 QStringLiteral("Sound"), QStringLiteral("Vol"),
                                 QStringLiteral("Tr"), QStringLiteral("Ft"),
                                 QStringLiteral("Loop")});
        // Each slot gets its row once, here, and refresh only rewrites texts, so a row's index is
        // its slot number both ways (topLevelItem and indexOfTopLevelItem).
        for (int slot = 0; slot < Module::kSlots; ++slot) {
            auto* item = new QTreeWidgetItem(slots_);
            // The number is the 1-based slot in two uppercase hex digits: slot index 9 shows "0A",
            // index 15 shows "10".
            item->setText(Number,
                          QStringLiteral("%1").arg(slot + 1, 2, 16, QLatin1Char('0')).toUpper());
            for (const int column : {Number, Volume, Transpose, Finetune})
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        slots_->header()->setStretchLastSection(false);
        // Every column fits its contents except Name, which takes whatever width is left.
        slots_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        slots_->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
        layout->addWidget(slots_, 1);
        connect(slots_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            // refresh sets filling_ while it moves the current row to the module's current slot,
            // so that move is not sent back as a new selection; a null item (no current row)
            // selects nothing.
            if (filling_ || item == nullptr) return;
            guardedCall([&] {
                this->app().liveModule().selectInstrument(slots_->indexOfTopLevelItem(item));
            });
        });
        // openProperties_ may be empty, in which case a double click does nothing.
        connect(slots_, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (openProperties_) guardedCall(openProperties_);
        });

        auto* buttons = new QHBoxLayout;
        // Builds a button that never becomes the default; its action runs through guardedCall, and
        // the button is returned so one can be kept for enabling.
        const auto add = [&](const QString& text, std::function<void()> action) {
            auto* push = new QPushButton(text, this);
            push->setAutoDefault(false);
            connect(push, &QPushButton::clicked, this,
                    [action = std::move(action)] { guardedCall(action); });
            buttons->addWidget(push);
            return push;
        };
        add(QStringLiteral("Properties..."), [this] {
            if (openProperties_) openProperties_();
        });
        // Clears only the current slot, passed as a one-element span, as a single edit named
        // "Delete Instrument".
        clear_ = add(QStringLiteral("Clear"), [this] {
            const Module& module = this->app().module();
            const int slot = module.currentInstrument();
            this->app().editor().perform(
                makeClearSlotsEdit("Delete Instrument", module, std::span<const int>(&slot, 1)));
        });
        buttons->addStretch(1);
        auto* hint = new QLabel(QStringLiteral("Drop sample files on a slot to load them."), this);
        hint->setEnabled(false);
        buttons->addWidget(hint);
        layout->addLayout(buttons);

        // The drop point is in viewport coordinates, which is what itemAt expects; a drop below
        // the last row goes to the current slot.
        new SampleDropTarget(app, slots_->viewport(), [this](QPoint at) {
            QTreeWidgetItem* item = slots_->itemAt(at);
            return item != nullptr ? slots_->indexOfTopLevelItem(item)
                                   : this->app().module().currentInstrument();
        });
        // A picture of the sample when the pointer rests on a slot (row = slot).
        showWaveformToolTips(app, slots_);
        // About 80 average characters wide and 420 pixels high.
        resize(slots_->fontMetrics().averageCharWidth() * 80, 420);
    }

    // Rewrites every row from the module, then reselects the current slot with filling_ set.
    void refresh() override {
        const Module& module = app().module();
        MidiOutput& midi = app().midi();
        filling_ = true;
        for (int slot = 0; slot < Module::kSlots; ++slot)
            fillRow(module, midi, slot);
        slots_->setCurrentItem(slots_->topLevelItem(module.currentInstrument()));
        filling_ = false;
        // Clear stays enabled for a slot that holds nothing but still has a name, so the name can
        // be cleared too.
        clear_->setEnabled(module.slotInUse(module.currentInstrument()) ||
                           !module.instrument(module.currentInstrument()).name().empty());
    }

protected:
    // Only instrument content and instrument selection changes concern this window.
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::Instrument ||
               change.what == ModelChange::InstrumentSelection;
    }

private:
    void fillRow(const Module& module, MidiOutput& midi, int slot) {
        QTreeWidgetItem* item = slots_->topLevelItem(slot);
        const Instrument& i = module.instrument(slot);
        const bool used = module.slotInUse(slot);
        // A used slot without a name shows "<unnamed>"; an unused slot shows its name as stored,
        // often blank.
        item->setText(Name,
                      QString::fromStdString(i.name().empty() && used ? "<unnamed>" : i.name()));
        item->setText(Sound,
                      QString::fromStdString(instrumentInfoText(module, slot, midi.portOf(i))));
        // Volume, transpose and finetune stay blank for unused slots.
        item->setText(Volume, used ? QString::number(i.volume()) : QString());
        item->setText(Transpose, used ? QString::number(i.transpose()) : QString());
        item->setText(Finetune, used ? QString::number(i.finetune()) : QString());
        QString loop;
        // A looped slot shows start+length, with " <>" added for ping-pong: start 100, length
        // 2000, ping-pong gives "100+2000 <>"; otherwise the cell is blank.
        if (used && i.flag(instflag::Loop))
            loop = QStringLiteral("%1+%2%3")
                       .arg(i.loopStart())
                       .arg(i.loopLength())
                       .arg(i.flag(instflag::PingPong) ? QStringLiteral(" <>") : QString());
        item->setText(Loop, loop);
    }

    std::function<void()> openProperties_;
    QTreeWidget* slots_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool filling_ = false;
};

} // namespace

// Hands out the window only as a ToolWindow; the class itself has internal linkage.
ToolWindow* makeInstrumentListWindow(SonorixApp& app, QWidget* mainWindow,
                                     std::function<void()> openProperties) {
    return new InstrumentListWindow(app, mainWindow, std::move(openProperties));
}

} // namespace sx::ui
