#pragma once
// The sample editor's dialogs: each binds its controls to the options of
// its command (so they are kept in the options file) and has the command's
// button ("Change Volume", "Filter", ...), which runs on the selection (or
// the whole sample) as one undo step. They stay open for another go and
// grey their buttons while the window is busy with a long command.

#include "ui/dialogs/settings_dialog.h"
#include "ui/sample_editor/sample_editor_window.h"

#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

class QBoxLayout;
class QPushButton;

namespace sx::ui {

class SampleEditorDialog : public SettingsDialog {
    Q_OBJECT
public:
    SampleEditorDialog(const QString& title, SampleDialogKind kind, SampleEditorWindow& window);
    [[nodiscard]] SampleDialogKind kind() const { return kind_; }

protected:
    [[nodiscard]] SampleEditorWindow& window() const { return window_; }
    [[nodiscard]] SampleEditor& samples() const { return window_.samples(); }
    // The dialog's command button: runs `action` inside the error guard;
    // greyed while the window is busy, and without a sample when the
    // command needs one.
    QPushButton* commandButton(const QString& text, std::function<void()> action,
                               bool needsSample = true);
    // The foot of the dialog: its command buttons, then Close.
    void addFoot(QBoxLayout* layout, std::initializer_list<QPushButton*> commands);
    // A slider and a spin box showing one option.
    QWidget* sliderRow(std::uint32_t key, const QString& suffix = {});
    // The window's state changed (sample, slot, busy): controls follow.
    virtual void follow();
    void showEvent(QShowEvent* event) override;
    // Closing keeps the values: they were used as they were set.
    void done(int result) override;

private:
    struct Command {
        QPushButton* button;
        bool needsSample;
    };
    SampleEditorWindow& window_;
    SampleDialogKind kind_;
    std::vector<Command> commands_;
};

SampleEditorDialog* makeSampleDialog(SampleDialogKind kind, SampleEditorWindow& window);

} // namespace sx::ui
