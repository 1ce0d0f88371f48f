#pragma once
// The synthsound editor's two small dialogs, "Synth Editor Change Volume"
// and "Synth Editor Stretch": one value each, kept as an option, and OK to
// run the operation on the focused pane.

#include "ui/dialogs/settings_dialog.h"

#include <cstdint>

class QLabel;
class QSpinBox;

namespace sx::ui {

class OperationDialog final : public SettingsDialog {
    Q_OBJECT
public:
    // The Level (per cent) of Change Volume, or the Stretch by (bytes).
    enum class Kind { ChangeVolume, Stretch };
    // Placed over `editor` until the user moves it; its place is kept
    // relative to the main window as every dialog's is.
    OperationDialog(Kind kind, QWidget* mainWindow, QWidget* editor);

    [[nodiscard]] std::uint32_t optionKey() const { return key_; }
    // What the operation will work on ("Bytes 24..71 of the scratch
    // waveform").
    void setTarget(const QString& text);
    [[nodiscard]] QSpinBox* valueBox() const { return value_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::uint32_t key_;
    QSpinBox* value_ = nullptr;
    QLabel* target_ = nullptr;
    QWidget* editor_;
    bool shown_ = false;
};

} // namespace sx::ui
