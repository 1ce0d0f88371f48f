/*
 * One settings dialog serves two synth editor operations, Change Volume and Stretch, taking its
 * title, field label, suffix, hint and option key from its Kind. The spin box is bound to that
 * option key, setTarget names what the operation will act on, and on its first show, when no
 * placed position is stored under its title, it centres itself over a visible editor.
 */
#include "ui/synth_editor/operation_dialogs.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"

#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

struct DialogText {
    const char* title;
    const char* label;
    const char* suffix;
    const char* hint;
    std::uint32_t key;
};

// Every kind other than ChangeVolume gets the Stretch texts.
DialogText textOf(OperationDialog::Kind kind) {
    if (kind == OperationDialog::Kind::ChangeVolume)
        return {"Synth Editor Change Volume", "Level:", " %",
                "Scales the selected bytes of the focused pane. Values beyond -128..127 are "
                "limited.",
                optkey::SynthEditorChangeVolumeLevel};
    return {"Synth Editor Stretch", "Stretch by:", " bytes",
            "Moves the cursor's byte by this many places: the part before it is stretched and "
            "the part after it squeezed (or the other way round).",
            optkey::SynthEditorStretchStretchBy};
}

} // namespace

OperationDialog::OperationDialog(Kind kind, QWidget* mainWindow, QWidget* editor)
    : SettingsDialog(QString::fromLatin1(textOf(kind).title), mainWindow), key_(textOf(kind).key),
      editor_(editor) {
    const DialogText text = textOf(kind);
    auto* layout = new QVBoxLayout(this);
    target_ = new QLabel(this);
    layout->addWidget(target_);
    auto* form = new QFormLayout;
    value_ = new QSpinBox(this);
    value_->setSuffix(QString::fromLatin1(text.suffix));
    form->addRow(QString::fromLatin1(text.label), value_);
    bindSpin(value_, key_);
    layout->addLayout(form);
    auto* hint = new QLabel(QString::fromLatin1(text.hint), this);
    hint->setWordWrap(true);
    // A floor of about 36 average characters keeps the wrapped hint from shrinking into a tall
    // narrow column.
    hint->setMinimumWidth(hint->fontMetrics().averageCharWidth() * 36);
    layout->addWidget(hint);
    layout->addWidget(makeButtons());
}

void OperationDialog::setTarget(const QString& text) {
    target_->setText(text);
}

void OperationDialog::showEvent(QShowEvent* event) {
    const DialogPositionEntry* row =
        options().dialogPositions().findByName(windowTitle().toStdString());
    // Decided before shown_ is set and before the base's show, so only the very first show of a
    // dialog the user has never placed is centred.
    const bool firstPlacing = !shown_ && (row == nullptr || !row->placed());
    shown_ = true;
    SettingsDialog::showEvent(event);
    // Never placed by the user: beside the work, over the editor.
    if (firstPlacing && editor_ != nullptr && editor_->isVisible())
        move(editor_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

} // namespace sx::ui
