// "Miscellaneous Options": overwrite warnings, the instrument box, frozen
// scrolling, the splash window, the leveling of imported songs, autosave and
// the default folders.

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/guarded.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

using Which = DefaultDirectories::Which;

class MiscDialog final : public SettingsDialog {
public:
    explicit MiscDialog(QWidget* mainWindow)
        : SettingsDialog(QStringLiteral("Miscellaneous Options"), mainWindow) {
        auto* layout = new QVBoxLayout(this);
        // Each box goes straight into the dialog's column, above the autosave row.
        const auto check = [&](const QString& text, std::uint32_t key) {
            auto* box = new QCheckBox(text, this);
            layout->addWidget(box);
            bindCheck(box, key);
        };
        check(QStringLiteral("Warn Before Overwriting Files"),
              optkey::MiscWarnBeforeOverwritingFiles);
        check(QStringLiteral("Load Instruments from Main Window"),
              optkey::MiscLoadInstrumentsFromMainWindow);
        check(QStringLiteral("Freeze Scrolling when Inactive"),
              optkey::MiscFreezeScrollingWhenInactive);
        check(QStringLiteral("Splash Window during Start"), optkey::MiscSplashWindowDuringStart);
        check(QStringLiteral("Level Imported Songs by Loudness"), optkey::MiscLevelImportedSongs);

        auto* form = new QFormLayout;
        auto* autosave = new QSpinBox(this);
        autosave->setSuffix(QStringLiteral(" min"));
        // Qt shows the special value text in place of the spin box's minimum value.
        autosave->setSpecialValueText(QStringLiteral("Never"));
        form->addRow(QStringLiteral("Autosave while modified:"), autosave);
        bindSpin(autosave, optkey::MiscAutosaveMinutes);
        layout->addLayout(form);

        auto* folders = new QGroupBox(QStringLiteral("Default Directories"), this);
        auto* folderForm = new QFormLayout(folders);
        // folderRow stores the new field in module_ or instrument_ through its reference
        // parameter, so showEvent can reach the fields later.
        folderForm->addRow(QStringLiteral("Modules:"), folderRow(folders, Which::Module, module_));
        folderForm->addRow(QStringLiteral("Instruments:"),
                           folderRow(folders, Which::Instrument, instrument_));
        layout->addWidget(folders);
        layout->addWidget(makeButtons());
    }

protected:
    // The folder fields are not bound to options. They are reloaded from the options each time the
    // dialog is shown.
    void showEvent(QShowEvent* event) override {
        const DefaultDirectories& dirs = options().defaultDirectories();
        module_->setText(QString::fromStdString(dirs.get(Which::Module)));
        instrument_->setText(QString::fromStdString(dirs.get(Which::Instrument)));
        SettingsDialog::showEvent(event);
    }

private:
    QWidget* folderRow(QWidget* parent, Which which, QLineEdit*& edit) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        edit = new QLineEdit(row);
        // This stops the field from taking more characters than the option's length limit allows.
        edit->setMaxLength(static_cast<int>(DefaultDirectories::kMaxLength));
        // The minimum width is about 36 average characters.
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 36);
        auto* browse = new QPushButton(QStringLiteral("Browse..."), row);
        layout->addWidget(edit, 1);
        layout->addWidget(browse);
        QLineEdit* field = edit;
        // The folder is written when editing finishes (Return or loss of focus), not on every
        // keystroke.
        connect(field, &QLineEdit::editingFinished, this, guarded([field, which] {
                    options().defaultDirectories().set(which, field->text().toStdString());
                }));
        connect(browse, &QPushButton::clicked, this, guarded([this, field, which] {
                    const QString chosen = QFileDialog::getExistingDirectory(
                        this, QStringLiteral("Choose a Folder"), field->text());
                    // An empty result means the folder chooser was cancelled.
                    if (chosen.isEmpty()) return;
                    // The field is updated by hand, because it is not bound and would otherwise
                    // still show the old folder.
                    field->setText(chosen);
                    options().defaultDirectories().set(which, chosen.toStdString());
                }));
        return row;
    }

    QLineEdit* module_ = nullptr;
    QLineEdit* instrument_ = nullptr;
};

} // namespace

SettingsDialog* makeMiscDialog(QWidget* mainWindow) {
    return new MiscDialog(mainWindow);
}

} // namespace sx::ui
