/*
 * Edits one playing-sequence entry: a combo box picks the kind and a spin box picks the jump
 * target, shown counted from 1 while the entry stores it from 0. setEntry loads an entry into the
 * controls, entry builds an entry back from them, and kindChosen enables the target only for a
 * jump.
 */
#include "ui/song/sequence_command_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {
// The list's order.
constexpr SequenceKind kKinds[] = {SequenceKind::Block, SequenceKind::GotoPosition,
                                   SequenceKind::Stop};
// Upper bound of the shown, 1-based target; setEntry clamps stored values so they fit this range.
constexpr int kMaxTarget = 32767;
} // namespace

SequenceCommandDialog::SequenceCommandDialog(QWidget* parent)
    : SettingsDialog(QStringLiteral("Playing Sequence Cmd"), parent,
                     QStringLiteral("Playing Sequence Command")) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("kind"));
    // Items are added in kKinds order, so a combo index also indexes kKinds.
    for (const SequenceKind kind : kKinds)
        kind_->addItem(QString::fromUtf8(sequenceKindLabel(kind).data(),
                                         static_cast<qsizetype>(sequenceKindLabel(kind).size())));
    form->addRow(QStringLiteral("Command:"), kind_);
    target_ = new QSpinBox(this);
    target_->setObjectName(QStringLiteral("target"));
    target_->setRange(1, kMaxTarget);
    form->addRow(QStringLiteral("Jump To Position:"), target_);
    layout->addLayout(form);
    layout->addWidget(makeButtons());
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { kindChosen(); });
    // Called directly because the combo was already filled before the connection existed, so no
    // signal set the initial state.
    kindChosen();
}

void SequenceCommandDialog::setEntry(const SequenceEntry& entry) {
    // An entry kind with no match in kKinds leaves the current choice as it was.
    for (int i = 0; i < kind_->count(); ++i)
        if (kKinds[i] == entry.kind) kind_->setCurrentIndex(i);
    // Example: stored value 4 shows 5; any stored value of 32766 or more clamps to 32766 and shows
    // 32767. A non-jump entry leaves the previous target in place.
    if (entry.kind == SequenceKind::GotoPosition)
        target_->setValue(static_cast<int>(std::min<std::uint32_t>(entry.value, kMaxTarget - 1)) +
                          1);
}

SequenceEntry SequenceCommandDialog::entry(std::uint32_t block) const {
    // currentIndex is -1 only when nothing is selected; clamping it to 0 treats that case as a
    // block entry.
    switch (kKinds[std::max(kind_->currentIndex(), 0)]) {
    case SequenceKind::GotoPosition:
        // Shown 5 becomes stored 4, the reverse of setEntry.
        return SequenceEntry::gotoPosition(static_cast<std::uint32_t>(target_->value() - 1));
    case SequenceKind::Stop:
        return SequenceEntry::stop();
    case SequenceKind::Block:
        break;
    }
    // The dialog has no block field, so the block number comes from the caller.
    return SequenceEntry::block(block);
}

void SequenceCommandDialog::kindChosen() {
    target_->setEnabled(kKinds[std::max(kind_->currentIndex(), 0)] == SequenceKind::GotoPosition);
}

} // namespace sx::ui
