#pragma once
// The windows of the editing tools: Transpose, Find & Replace, Generate
// Slide, Volume Echo, Insert Command into Song and Programmable Keys. Each
// acts on the tracker's block, cursor and selection through its range
// context; each change is one undo step of the edit layer.

#include "ui/dialogs/settings_dialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace sx::ui {

class AreaChooser;
class CellMaskEdit;
class CommandSelector;
class TrackerView;

class TransposeDialog final : public SettingsDialog {
    Q_OBJECT
public:
    TransposeDialog(TrackerView& tracker, QWidget* mainWindow);
    void transpose(int amount);

private:
    TrackerView& tracker_;
    AreaChooser* area_ = nullptr;
};

class FindReplaceDialog final : public SettingsDialog {
    Q_OBJECT
public:
    FindReplaceDialog(TrackerView& tracker, QWidget* mainWindow);
    [[nodiscard]] CellMaskEdit* source() const { return source_; }
    [[nodiscard]] CellMaskEdit* destination() const { return destination_; }
    void replace();
    void find(bool forward);

private:
    void showCells();
    TrackerView& tracker_;
    CellMaskEdit* source_ = nullptr;
    CellMaskEdit* destination_ = nullptr;
    AreaChooser* area_ = nullptr;
};

class GenerateSlideDialog final : public SettingsDialog {
    Q_OBJECT
public:
    GenerateSlideDialog(TrackerView& tracker, QWidget* mainWindow);
    [[nodiscard]] CommandSelector* start() const { return start_; }
    [[nodiscard]] CommandSelector* end() const { return end_; }
    void generate();

private:
    TrackerView& tracker_;
    CommandSelector* start_ = nullptr;
    CommandSelector* end_ = nullptr;
};

class VolumeEchoDialog final : public SettingsDialog {
    Q_OBJECT
public:
    VolumeEchoDialog(TrackerView& tracker, QWidget* mainWindow);

private:
    TrackerView& tracker_;
};

class InsertCommandDialog final : public SettingsDialog {
    Q_OBJECT
public:
    InsertCommandDialog(TrackerView& tracker, QWidget* mainWindow);
    [[nodiscard]] CommandSelector* selector() const { return selector_; }
    // Shows the command under the cursor (on the view's page).
    void pickFromCursor();
    void insert();

private:
    TrackerView& tracker_;
    CommandSelector* selector_ = nullptr;
};

class ProgrammableKeysDialog final : public SettingsDialog {
    Q_OBJECT
public:
    ProgrammableKeysDialog(TrackerView& tracker, QWidget* mainWindow);
    void showKey();

private:
    void load();
    void save();
    TrackerView& tracker_;
    QComboBox* key_ = nullptr;
    CellMaskEdit* cell_ = nullptr;
    QLabel* range_ = nullptr;
};

} // namespace sx::ui
