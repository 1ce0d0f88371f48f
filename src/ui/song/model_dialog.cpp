/*
 * Provides the shared machinery of the module-editing windows. Each control factory wires a Qt
 * signal to act, which runs the caller's commit through guardedCall and then calls refresh, so a
 * refused change is replaced by the stored value again. Commits usually build an EditOperation and
 * pass it to perform, which hands it to the app's editor. The show helpers write values back under
 * a QSignalBlocker, so a refresh never re-enters a commit. moduleChanged filters the app's
 * notifications through shows, and showEvent refreshes on opening, so a hidden window catches up
 * only when it is shown.
 */
#include "ui/song/model_dialog.h"

#include "edit/edit_operation.h"
#include "edit/module_editor.h"
#include "ui/application.h"
#include "ui/guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace sx::ui {

namespace {

// A name field keeps Enter: it confirms the name and the window stays open
// (these windows have no OK, and the default button would close them).
class NameField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The base class handles the key first, which emits editingFinished on Enter. Accepting the
    // event afterwards stops it reaching the dialog, whose default-button handling would otherwise
    // close the window.
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }
};

} // namespace

ModelDialog::ModelDialog(const QString& title, SonorixApp& app, QWidget* mainWindow,
                         const QString& positionName)
    : SettingsDialog(title, mainWindow, positionName), app_(app) {
    // Every module notification arrives here unfiltered; the choice of what to redraw is made in
    // moduleChanged.
    connect(&app, &SonorixApp::moduleChanged, this, &ModelDialog::moduleChanged);
}

const Module& ModelDialog::module() const {
    return app_.editor().module();
}

Module& ModelDialog::liveModule() const {
    return app_.editor().liveModule();
}

// A whole-module change refreshes whatever shows reports; other changes refresh only when the
// subclass claims them.
void ModelDialog::moduleChanged(const ChangeEvent& change) {
    // A hidden window catches up when it is shown again.
    if (isVisible() && (change.what == ModelChange::Module || shows(change))) refreshFor(change);
}

// By default the change's details are ignored and every control is redrawn; a subclass may
// override this to redraw only a part.
void ModelDialog::refreshFor(const ChangeEvent& /*change*/) {
    refresh();
}

// A null operation is dropped, so a builder's result can be passed straight through without a
// check.
void ModelDialog::perform(std::unique_ptr<EditOperation> operation) {
    if (operation) app_.editor().perform(std::move(operation));
}

// Refresh runs after guardedCall even when the work failed, which is how a refused change puts the
// stored value back into its control.
void ModelDialog::act(const std::function<void()>& work) {
    guardedCall(work);
    refresh();
}

QSpinBox* ModelDialog::spin(int minimum, int maximum, std::function<void(int)> commit) {
    auto* box = new QSpinBox(this);
    box->setRange(minimum, maximum);
    // With keyboard tracking off, valueChanged fires on Enter, on focus loss and on arrow steps,
    // not once per typed digit.
    box->setKeyboardTracking(false);
    box->setAccelerated(true);
    // The connection owns the moved commit; act's inner lambda captures by reference only for the
    // length of that call.
    connect(box, &QSpinBox::valueChanged, this,
            [this, commit = std::move(commit)](int value) { act([&] { commit(value); }); });
    return box;
}

QLineEdit* ModelDialog::textField(int maxLength, std::function<void(const QString&)> commit) {
    auto* field = new NameField(this);
    field->setMaxLength(maxLength);
    connect(field, &QLineEdit::editingFinished, this, [this, field, commit = std::move(commit)] {
        // Finished also when the focus leaves an unchanged field.
        if (!field->isModified()) return;
        field->setModified(false);
        act([&] { commit(field->text()); });
    });
    return field;
}

QCheckBox* ModelDialog::check(const QString& text, std::function<void(bool)> commit) {
    auto* box = new QCheckBox(text, this);
    // toggled also fires on programmatic changes, which is why showChecked blocks signals while it
    // sets the box.
    connect(box, &QCheckBox::toggled, this,
            [this, commit = std::move(commit)](bool on) { act([&] { commit(on); }); });
    return box;
}

QComboBox* ModelDialog::choice(const QStringList& items, std::function<void(int)> commit) {
    auto* list = new QComboBox(this);
    list->addItems(items);
    // activated fires only on a user's choice, not when setCurrentIndex changes the index.
    connect(list, &QComboBox::activated, this,
            [this, commit = std::move(commit)](int index) { act([&] { commit(index); }); });
    return list;
}

QPushButton* ModelDialog::button(const QString& text, std::function<void()> action) {
    auto* push = new QPushButton(text, this);
    // Without auto-default, Enter pressed elsewhere in the dialog does not click this button.
    push->setAutoDefault(false);
    connect(push, &QPushButton::clicked, this,
            [this, action = std::move(action)] { act([&] { action(); }); });
    return push;
}

QDialogButtonBox* ModelDialog::closeButton() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close emits rejected, routed to close; done then maps the result to Accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    return buttons;
}

void ModelDialog::showEvent(QShowEvent* event) {
    // Refresh comes before the base show so the window first appears with the module's current
    // values.
    refresh();
    SettingsDialog::showEvent(event);
}

void ModelDialog::done(int result) {
    (void)result;
    // Nothing to put back: the changes are edits of the module.
    SettingsDialog::done(QDialog::Accepted);
}

void showValue(QSpinBox* spin, int value) {
    // The blocker lasts to the end of the function, so only setValue runs silent.
    const QSignalBlocker quiet(spin);
    spin->setValue(value);
}

void showText(QLineEdit* field, const QString& text) {
    // The field being typed into keeps what the user typed.
    if (field->hasFocus() && field->isModified()) return;
    const QSignalBlocker quiet(field);
    field->setText(text);
    // Marks the shown text as not the user's, so the next editingFinished does not commit it back.
    field->setModified(false);
    field->setCursorPosition(0); // a long text shows its start
}

void showChecked(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

void showChoice(QComboBox* list, int index) {
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

QString fromModelText(std::string_view text) {
    // The explicit length lets a string_view that is not NUL-terminated be converted as UTF-8.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace sx::ui
