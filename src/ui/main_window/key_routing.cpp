#include "ui/main_window/key_routing.h"

#include "ui/command_router.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>

namespace sx::ui {

namespace {

// Only these take typed text; command keys leave them alone. (An editable
// combo box is the focus proxy of its own line edit.) A widget of ours that
// uses plain keys itself (the envelope graph's arrows) says so with the
// property "takesKeys".
bool takesText(const QWidget* widget) {
    if (widget == nullptr) return false;
    if (widget->property("takesKeys").toBool()) return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return widget->inherits("QLineEdit") || widget->inherits("QAbstractSpinBox") ||
           widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit");
}

} // namespace

KeyRouting::KeyRouting(MainWindow& window, CommandRouter& router)
    : QObject(&window), window_(window), router_(router) {
    qApp->installEventFilter(this);
}

KeyRouting::~KeyRouting() {
    qApp->removeEventFilter(this);
}

bool KeyRouting::route(QKeyEvent* event, const QWidget* receiver, bool fromDialog) {
    if (takesText(receiver)) return false;
    const auto& noteKeys = window_.noteKeys;
    // F1..F4 set the keyboard octave in the tracker before they are menu
    // keys (F1 is Help Topics elsewhere).
    if (!fromDialog && noteKeys && event->modifiers() == Qt::NoModifier &&
        event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F4)
        return noteKeys(event);
    const QKeySequence keys(event->keyCombination());
    const CommandId id = router_.commandForKeys(keys);
    if (id != 0) {
        // Dialogs keep their own plain keys (Space on a button, Esc to close).
        const bool commandKey = (event->modifiers() & Qt::ControlModifier) ||
                                (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35);
        if (fromDialog && !commandKey) return false;
        router_.trigger(id); // a disabled command's key does nothing else either
        return true;
    }
    if (noteKeys) return noteKeys(event);
    return false;
}

bool KeyRouting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // A key press the focus widget ignores is handed on to its parents; it
    // is routed once, when it reaches the focus widget.
    const auto* widget = static_cast<QWidget*>(watched);
    const QWidget* window = widget->window();
    const QWidget* focus = window->focusWidget();
    if (widget != (focus != nullptr ? focus : window)) return false;
    if (window == &window_) return route(static_cast<QKeyEvent*>(event), widget, false);
    if (const auto* dialog = qobject_cast<const SettingsDialog*>(window);
        dialog != nullptr && !dialog->isModal() && dialog->parentWidget() == &window_) {
        // Keys a modeless dialog does not use still play notes and run
        // command keys.
        return route(static_cast<QKeyEvent*>(event), widget, true);
    }
    return false;
}

} // namespace sx::ui
