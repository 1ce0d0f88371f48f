/*
 * Implements the binding machinery shared by the settings dialogs. Each bind helper pairs a Qt
 * control with an option key through a Binding. The Binding holds a show function, which copies
 * the option into the control with the control's signals blocked, and an optional writer. A user
 * change reaches commit, which clamps the value, writes it through the writer or to the option,
 * reports any refusal and shows the control again. Every binding with a matching key is refreshed
 * together, so a followOption callback runs after the option's own control. Values recorded at
 * binding time and at each modeless opening let Cancel put the options back. A modeless dialog
 * borrows the main window's command actions, while its own plain keys stay with its controls.
 */
#include "ui/dialogs/settings_dialog.h"

#include "app/message_sink.h"
#include "app/options/options.h"
#include "audio/mixer.h"
#include "model/cells.h"
#include "ui/command_router.h"
#include "ui/dialogs/colour_button.h"
#include "ui/dialogs/dialog_registry.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/window_place.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace sx::ui {

namespace {
// Notes with a pitch of their own: 1..72 (six octaves).
constexpr int kPitchedNotes = 72;
} // namespace

SettingsDialog::SettingsDialog(const QString& title, QWidget* mainWindow,
                               const QString& positionName)
    : QDialog(mainWindow), mainWindow_(mainWindow) {
    setWindowTitle(title);
    // The place is stored under positionName, or under the title when that is empty, so dialogs
    // with the same title share a place unless they are given distinct names.
    new WindowPlace(*this, (positionName.isEmpty() ? title : positionName).toStdString(),
                    mainWindow);
    // Closing only hides the dialog, so the same object, with all its bindings, can be opened
    // again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Registered so that the registry can refresh this dialog's controls by key; the destructor
    // removes it again.
    dialogRegistry().add(this);
}

SettingsDialog::~SettingsDialog() {
    dialogRegistry().remove(this);
}

SettingsDialog::Binding& SettingsDialog::addBinding(std::uint32_t key, std::function<void()> show,
                                                    Writer writer) {
    // Only keys that options knows get an opening value and are marked as bound. An unknown key
    // still gets a binding, but Cancel has nothing to restore for it.
    if (OptionEntry* row = options().find(key)) {
        row->setBoundControl(key);
        openingValues_.emplace_back(key, row->value());
    }
    // bindings_ is a vector, so the returned reference stays valid only until the next binding is
    // added.
    bindings_.push_back({key, std::move(show), std::move(writer)});
    // Shown at once, so the control displays the current value as soon as it is bound.
    bindings_.back().show();
    return bindings_.back();
}

void SettingsDialog::followOption(std::uint32_t key, std::function<void()> follow) {
    // No writer and no opening value of its own: the option's control has both.
    bindings_.push_back({key, std::move(follow), {}});
    bindings_.back().show();
}

void SettingsDialog::commit(std::uint32_t key, std::int32_t value) {
    // The whole commit runs guarded, so an SX_Error from the writer or from the option set is
    // reported and the dialog stays usable.
    guardedCall([&] {
        const auto binding = std::find_if(bindings_.begin(), bindings_.end(),
                                          [key](const Binding& b) { return b.key == key; });
        // A key with no binding is ignored and nothing is written.
        if (binding == bindings_.end()) return;
        try {
            // Clamped to the option's range before any writer sees it; for example, with a range
            // of 0..4 a value of 7 becomes 4.
            if (const OptionEntry* row = options().find(key)) value = row->clamp(value);
            if (binding->writer)
                binding->writer(value);
            else
                options().set(key, value, true);
        } catch (const SetValInvalidRange& refused) {
            // Only a refusal that carries text reaches the status bar; a silent refusal just
            // leaves the old value on show after the refresh below.
            if (refused.hasText()) showStatus(refused.text());
        }
        // Show what was stored: the clamped value, or the old one after a refusal.
        refreshControl(key);
    });
}

void SettingsDialog::bindCheck(QCheckBox* box, std::uint32_t key, Writer writer) {
    addBinding(
        key,
        [box, key] {
            // Blocking signals keeps this programmatic change from emitting toggled and committing
            // the value back.
            const QSignalBlocker quiet(box);
            box->setChecked(options().get(key) != 0);
        },
        std::move(writer));
    // The checked state is stored as 1 and the unchecked state as 0.
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { commit(key, on ? 1 : 0); });
}

void SettingsDialog::bindSpin(QSpinBox* spin, std::uint32_t key, Writer writer) {
    if (const OptionEntry* row = options().find(key)) {
        // An option without a range gets the full int range, so setValue never trims its stored
        // value.
        if (row->hasRange())
            spin->setRange(row->minimum(), row->maximum());
        else
            spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    // Written when the user is done (Enter, focus out, arrows), not per digit.
    spin->setKeyboardTracking(false);
    addBinding(
        key,
        [spin, key] {
            const QSignalBlocker quiet(spin);
            spin->setValue(options().get(key));
        },
        std::move(writer));
    connect(spin, &QSpinBox::valueChanged, this, [this, key](int value) { commit(key, value); });
}

void SettingsDialog::bindRadio(QButtonGroup* group, std::uint32_t key, Writer writer) {
    addBinding(
        key,
        [group, key] {
            // Looks up the button whose id is the stored value; the loop then sets each button to
            // match it, with that button's signals blocked.
            QAbstractButton* button = group->button(options().get(key));
            for (QAbstractButton* each : group->buttons()) {
                const QSignalBlocker quiet(each);
                each->setChecked(each == button);
            }
        },
        std::move(writer));
    // idClicked fires only on user clicks, so refreshes never commit. The id is the value that
    // gets stored.
    connect(group, &QButtonGroup::idClicked, this, [this, key](int id) { commit(key, id); });
}

QWidget* SettingsDialog::radioRow(std::uint32_t key, const QStringList& labels, bool packed) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The group is parented to the row widget and lives as long as the row does.
    auto* group = new QButtonGroup(row);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QRadioButton(labels[i], row);
        // Ids are the label positions, so the first label stores 0, the second 1, and so on.
        group->addButton(button, i);
        layout->addWidget(button);
    }
    // The stretch after the buttons pushes them to the left.
    if (!packed) layout->addStretch();
    bindRadio(group, key);
    return row;
}

void SettingsDialog::bindList(QComboBox* list, std::uint32_t key, Writer writer) {
    addBinding(
        key,
        [list, key] {
            const QSignalBlocker quiet(list);
            // A stored value past the last item selects the last item, and a negative value clears
            // the selection; for example, 5 in a three-item list shows item 2.
            list->setCurrentIndex(std::clamp(options().get(key), -1, list->count() - 1));
        },
        std::move(writer));
    // activated fires only on user choices, not on setCurrentIndex, so a refresh never writes
    // back.
    connect(list, &QComboBox::activated, this, [this, key](int index) { commit(key, index); });
}

void SettingsDialog::bindSlider(QSlider* slider, std::uint32_t key, int minimum, int maximum,
                                Writer writer) {
    // The slider's range comes from the caller. The option's own range, if it has one, is still
    // applied in commit before this writer clamps again.
    slider->setRange(minimum, maximum);
    addBinding(
        key,
        // Not blocked: labels that follow the slider must follow refreshes
        // too; writing the same value back changes nothing.
        [slider, key] { slider->setValue(options().get(key)); },
        [this, minimum, maximum, key, writer = std::move(writer)](std::int32_t value) {
            // Clamped to the slider's bounds, because the option may have no range of its own; for
            // example, with 1..16, a value of 20 becomes 16.
            value = std::clamp(value, minimum, maximum);
            if (writer)
                writer(value);
            else
                options().set(key, value, true);
        });
    connect(slider, &QSlider::valueChanged, this, [this, key](int value) { commit(key, value); });
}

void SettingsDialog::bindColour(ColourButton* button, std::uint32_t key, Writer writer) {
    addBinding(
        key, [button, key] { button->setColour(options().get(key)); }, std::move(writer));
    connect(button, &ColourButton::colourChosen, this,
            [this, key](std::int32_t value) { commit(key, value); });
}

void SettingsDialog::bindNote(QComboBox* notes, std::uint32_t key, Writer writer) {
    notes->clear();
    const OptionEntry* row = options().find(key);
    // Items run from 0 up to the option's maximum, or up to 72 when the option has no range, so
    // each item's index equals its note value and bindList can store the index directly.
    const int last = row != nullptr && row->hasRange() ? row->maximum() : kPitchedNotes;
    for (int value = 0; value <= last; ++value)
        notes->addItem(QString::fromStdString(noteText(static_cast<std::uint8_t>(value))));
    bindList(notes, key, std::move(writer));
}

void SettingsDialog::bindFrequency(QSpinBox* hertz, QLabel* nearestNote, std::uint32_t key,
                                   Writer writer) {
    hertz->setSuffix(QStringLiteral(" Hz"));
    const auto name = [nearestNote](int value) {
        // The note whose rate (without finetune) lies closest.
        int best = 1;
        // Note n is compared through rate index n-1 with finetune 0. The strict less-than keeps
        // the lower note when two notes tie.
        for (int n = 1; n <= kPitchedNotes; ++n)
            if (std::abs(static_cast<int>(Mixer::noteRate(n - 1, 0)) - value) <
                std::abs(static_cast<int>(Mixer::noteRate(best - 1, 0)) - value))
                best = n;
        // A rate of zero or less shows "---" rather than the lowest note.
        nearestNote->setText(value > 0
                                 ? QString::fromStdString(noteText(static_cast<std::uint8_t>(best)))
                                 : QStringLiteral("---"));
    };
    // The label updates while the user spins the box, before the value is committed; nearestNote
    // is the connection's context, so the connection ends with the label.
    connect(hertz, &QSpinBox::valueChanged, nearestNote, name);
    bindSpin(hertz, key, std::move(writer));
    // Refreshes write the value without its signal: the note follows them too.
    followOption(key, [key, name] { name(options().get(key)); });
}

void SettingsDialog::refreshControl(std::uint32_t control) {
    // Every binding for the key runs, in the order it was bound, so the control comes before its
    // followers.
    for (Binding& binding : bindings_)
        if (binding.key == control) binding.show();
}

void SettingsDialog::refreshAll() {
    for (Binding& binding : bindings_)
        binding.show();
}

void SettingsDialog::openModeless() {
    setModal(false);
    shareCommandKeys(true);
    // Opening values are taken again only when the dialog is not already on screen, so raising an
    // open dialog keeps the values Cancel would restore from its first opening.
    if (!isVisible()) {
        openingValues_.clear();
        // Rebuilt from every binding, follow bindings included, so a key can appear more than
        // once; restoring it twice writes the same value.
        for (const Binding& binding : bindings_)
            openingValues_.emplace_back(binding.key, options().get(binding.key));
        // Brings every control up to date, since options may have changed while the dialog was
        // hidden.
        refreshAll();
    }
    show();
    raise();
    activateWindow();
}

int SettingsDialog::runModal() {
    // A modal run drops the borrowed command actions, so only the dialog's own keys work.
    shareCommandKeys(false);
    return exec();
}

void SettingsDialog::shareCommandKeys(bool share) {
    if (!share) {
        // std::exchange empties sharedKeys_ first, so the loop walks the old list while the member
        // is already empty.
        for (QAction* action : std::exchange(sharedKeys_, {}))
            removeAction(action);
        return;
    }
    // The actions are already shared; adding them again would attach them twice.
    if (!sharedKeys_.isEmpty()) return;
    // With no router on the main window, the dialog gets no command keys.
    if (const CommandRouter* router = CommandRouter::of(mainWindow_)) {
        sharedKeys_ = router->keyedActions();
        addActions(sharedKeys_);
    }
}

bool SettingsDialog::event(QEvent* event) {
    // The dialog's own plain keys come before the commands' (Space on a
    // button, Esc to close); a control's own Ctrl keys were kept by it.
    if (event->type() == QEvent::ShortcutOverride && !sharedKeys_.isEmpty() &&
        keyStaysWithControl(*static_cast<QKeyEvent*>(event))) {
        // Accepting ShortcutOverride makes Qt deliver the key as a normal key press to the focused
        // control, instead of triggering a shared action's shortcut.
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

namespace {

// The button Enter clicks in a modeless dialog: its default button when
// that runs the dialog's command, never one that closes it (OK, Close).
QPushButton* defaultCommand(const QDialog& dialog) {
    // The first default button that is both visible and enabled decides the answer; any later ones
    // are not looked at.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (!button->isDefault() || !button->isVisible() || !button->isEnabled()) continue;
        const auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget());
        // A default button outside a button box counts as a command.
        if (box == nullptr) return button;
        const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
        // Only action and apply roles count. OK, Cancel, Close and the other roles give null, so
        // Enter then does nothing.
        return role == QDialogButtonBox::ActionRole || role == QDialogButtonBox::ApplyRole
                   ? button
                   : nullptr;
    }
    return nullptr;
}

} // namespace

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only the keypad modifier is masked out, so keypad Enter counts as Enter, while Ctrl+Enter
    // falls through to QDialog.
    if (enter && !isModal() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The field it was typed in has taken its text; a modeless window
        // stays open for the next (Escape or Close leaves).
        if (QPushButton* command = defaultCommand(*this)) command->click();
        // The key is accepted even when no command was clicked, so QDialog never treats Enter as
        // accept and closes the modeless window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
    // Stops here for a key that QDialog took (Escape, say), and for a modal run, which has no
    // shared keys.
    if (event->isAccepted() || sharedKeys_.isEmpty()) return;
    // No control here used it: a note key is heard on the current
    // instrument, and nothing reaches the song.
    if (auto* main = qobject_cast<MainWindow*>(mainWindow_.data()))
        event->setAccepted(main->routeKey(event, nullptr, true));
}

QDialogButtonBox* SettingsDialog::makeButtons() {
    // OK accepts and Cancel rejects; both end in done(), which handles the restore.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

void SettingsDialog::done(int result) {
    // Only a rejection restores values; accepting keeps whatever was written as the user went
    // along.
    if (result == QDialog::Rejected) {
        guardedCall([this] {
            // Only keys whose value differs are set, so options that did not change see no set.
            // The call passes no third argument, unlike the set in commit.
            for (const auto& [key, value] : openingValues_)
                if (options().get(key) != value) options().set(key, value);
        });
    }
    // The base class hides the dialog and ends exec() for a modal run.
    QDialog::done(result);
    // A closed modeless dialog gives the keyboard back to the main window.
    if (mainWindow_ && !isModal()) mainWindow_->activateWindow();
}

} // namespace sx::ui
