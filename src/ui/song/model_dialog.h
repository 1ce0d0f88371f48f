#pragma once
// The base of the windows that show and edit the module itself (not the
// options): modeless dialogs whose controls show model values and send
// every change through the edit layer, so that it can be undone. They
// refresh from the module's change notifications; a control whose change
// was refused shows the stored value again. Closing one cancels nothing:
// what was changed stays (Edit > Undo takes it back).

#include "model/change_notifier.h"
#include "ui/dialogs/settings_dialog.h"

#include <QDialogButtonBox>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace sx {
class EditOperation;
class Module;
} // namespace sx

namespace sx::ui {

class SonorixApp;

class ModelDialog : public SettingsDialog {
    Q_OBJECT
public:
    ModelDialog(const QString& title, SonorixApp& app, QWidget* mainWindow,
                const QString& positionName = {});

    // Follows SonorixApp::moduleChanged.
    void moduleChanged(const ChangeEvent& change);
    // Shows the module's values again.
    virtual void refresh() = 0;

protected:
    // Whether a change concerns what the window shows.
    [[nodiscard]] virtual bool shows(const ChangeEvent& change) const = 0;
    // Follows a change it shows (by default, refreshes everything).
    virtual void refreshFor(const ChangeEvent& change);

    [[nodiscard]] SonorixApp& app() const { return app_; }
    // The module to read: every change goes through perform.
    [[nodiscard]] const Module& module() const;
    // For what is no edit: choosing the current song.
    [[nodiscard]] Module& liveModule() const;
    // Runs one edit (a null one changes nothing).
    void perform(std::unique_ptr<EditOperation> operation);

    // Controls whose changes run `commit` inside the error guard, then
    // show the stored values again. Spin boxes commit on Enter, focus out
    // and arrows, not per digit; text fields when editing is finished (Enter
    // confirms the text and keeps the window open).
    QSpinBox* spin(int minimum, int maximum, std::function<void(int)> commit);
    QLineEdit* textField(int maxLength, std::function<void(const QString&)> commit);
    QCheckBox* check(const QString& text, std::function<void(bool)> commit);
    QComboBox* choice(const QStringList& items, std::function<void(int)> commit);
    QPushButton* button(const QString& text, std::function<void()> action);
    // A Close button for the dialog's foot.
    QDialogButtonBox* closeButton();

    // Runs `work` guarded and refreshes afterwards.
    void act(const std::function<void()>& work);

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    SonorixApp& app_;
};

// Sets a control's value without its change signal.
void showValue(QSpinBox* spin, int value);
void showText(QLineEdit* field, const QString& text);
void showChecked(QCheckBox* box, bool on);
void showChoice(QComboBox* list, int index);

QString fromModelText(std::string_view text);

} // namespace sx::ui
