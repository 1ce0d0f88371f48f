// "Keyboard Settings": how the cursor moves while notes and commands are
// typed, spacing and chords. (The MIDI keyboard's settings are in "MIDI
// Settings", with the other MIDI ports.)

#include "app/options/option_keys.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

class KeyboardDialog final : public SettingsDialog {
public:
    explicit KeyboardDialog(QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("Keyboard Settings"), mainWindow) {
        auto* layout = new QVBoxLayout(this);
        auto* advance = new QGroupBox(QStringLiteral("Cursor"), this);
        auto* advanceLayout = new QVBoxLayout(advance);
        // Unlike the Display dialog's helper, this one takes the target layout, so the Cursor and
        // Spacing groups can share it. Adding a box to a group's layout reparents it to that
        // group.
        const auto check = [&](QVBoxLayout* into, const QString& text, std::uint32_t key) {
            auto* box = new QCheckBox(text, this);
            into->addWidget(box);
            bindCheck(box, key);
        };
        check(advanceLayout, QStringLiteral("Advance Down (Notes)"),
              optkey::KeyboardAdvanceDownNotes);
        check(advanceLayout, QStringLiteral("Advance Down (Cmds)"),
              optkey::KeyboardAdvanceDownCmds);
        check(advanceLayout, QStringLiteral("Advance Right (Cmds)"),
              optkey::KeyboardAdvanceRightCmds);
        check(advanceLayout, QStringLiteral("Advance With Sound"),
              optkey::KeyboardAdvanceWithSound);
        check(advanceLayout, QStringLiteral("Polyphonic Play"), optkey::KeyboardPolyphonicPlay);
        check(advanceLayout, QStringLiteral("F6-10 Jump to Highlighted Lines"),
              optkey::KeyboardF6To10JumpToHighlightedLines);
        layout->addWidget(advance);

        auto* spacing = new QGroupBox(QStringLiteral("Spacing"), this);
        auto* spacingLayout = new QVBoxLayout(spacing);
        auto* valueRow = new QHBoxLayout;
        valueRow->addWidget(new QLabel(QStringLiteral("Spacing Value:"), spacing));
        auto* slider = new QSlider(Qt::Horizontal, spacing);
        // Ticks sit below the groove, and a click in the groove moves the value by four.
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setPageStep(4);
        valueRow->addWidget(slider, 1);
        auto* shown = new QLabel(spacing);
        // The label is wide enough for two digits plus a margin, so the row does not shift between
        // 9 and 10.
        shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("16")) + 4);
        valueRow->addWidget(shown);
        // This is connected before binding, so the label follows every later value change, whether
        // it comes from the user or from the options.
        connect(slider, &QSlider::valueChanged, shown,
                [shown](int value) { shown->setNum(value); });
        // The spacing value runs from 1 to 16.
        bindSlider(slider, optkey::KeyboardSpacingValue, 1, 16);
        // This shows the bound value at once, whether or not binding emitted valueChanged.
        shown->setNum(slider->value());
        spacingLayout->addLayout(valueRow);
        check(spacingLayout, QStringLiteral("Clear Skipped Notes"),
              optkey::KeyboardClearSkippedNotesSpacing);
        check(spacingLayout, QStringLiteral("Auto-Round"), optkey::KeyboardAutoRoundSpacing);
        layout->addWidget(spacing);
        layout->addWidget(makeButtons());
    }
};

} // namespace

SettingsDialog* makeKeyboardDialog(QWidget* mainWindow) {
    return new KeyboardDialog(mainWindow);
}

} // namespace sx::ui
