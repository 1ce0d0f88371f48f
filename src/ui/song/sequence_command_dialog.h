#pragma once
// "Playing Sequence Cmd": the kind of a playing sequence's entry ("No
// command", "Go to position", "Stop playing") and the position a jump
// goes to, counted from 1.

#include "model/sequences.h"
#include "ui/dialogs/settings_dialog.h"

class QComboBox;
class QSpinBox;

namespace sx::ui {

class SequenceCommandDialog final : public SettingsDialog {
    Q_OBJECT
public:
    explicit SequenceCommandDialog(QWidget* parent);

    // Shows an entry's kind and target.
    void setEntry(const SequenceEntry& entry);
    // The entry chosen; "No command" gives a block entry for `block`.
    [[nodiscard]] SequenceEntry entry(std::uint32_t block) const;

private:
    void kindChosen();

    QComboBox* kind_ = nullptr;
    QSpinBox* target_ = nullptr;
};

} // namespace sx::ui
