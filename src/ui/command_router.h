#pragma once
// Routes the main window's commands by number. Every command of the table
// has an action (menu item, toolbar button, and its keys as the action's
// shortcuts); a window that implements a command registers its handler,
// optionally with a test of when it may run:
//
//     window.commands().handle(cmd::SampleEditor, [this] { open(); },
//                              [this] { return slotInUse(); });
//
// A command without a handler stays disabled. Toolbar commands that do what
// a menu command does follow that command's handler and state. A check mark
// whose state can differ from what was asked (MIDI Input Active when its
// port fails to open) is given by a test of that state too, and follows it
// after every command.
//
// Keys: the actions' shortcuts work in the main window and in the windows
// that share them (modeless dialogs). A focused control that must keep a key
// accepts its ShortcutOverride: text fields their typing keys, dialogs their
// plain keys (keyStaysWithControl), the tracker F1-F4 and the keypad.

#include "shell/command_table.h"

#include <QList>
#include <QObject>

#include <functional>
#include <unordered_map>

class QAction;
class QKeyEvent;
class QKeySequence;
class QWidget;

namespace sx::ui {

class CommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CommandRouter(QObject* parent = nullptr);

    using Handler = std::function<void()>;
    using Enabled = std::function<bool()>;
    using Checked = std::function<bool()>;
    // Installs the command's handler (errors inside are reported by the guard).
    void handle(CommandId id, Handler handler, Enabled enabled = {});
    // A checkable command whose mark shows `checked`.
    void handleChecked(CommandId id, Handler handler, Checked checked, Enabled enabled = {});
    [[nodiscard]] bool handled(CommandId id) const;

    // The action of a command (null for an unknown number).
    [[nodiscard]] QAction* action(CommandId id) const;
    // Runs a command as if chosen from the menu; false when it is disabled.
    bool trigger(CommandId id);
    // Sets a check or radio mark.
    void setChecked(CommandId id, bool on);
    // Re-evaluates every command's enabled state and the marks that follow
    // a state.
    void refresh();

    // The actions that have keys, for a window whose keys run the commands
    // (QWidget::addActions).
    [[nodiscard]] QList<QAction*> keyedActions() const;
    // The router of a main window (null for any other widget).
    [[nodiscard]] static CommandRouter* of(const QWidget* window);
    // The command one of whose keys this is, or 0: for a window with keys
    // of its own that passes on the ones it does not use.
    [[nodiscard]] CommandId commandForKeys(const QKeySequence& keys) const;

signals:
    // After every command that ran (marks and states may have changed).
    void commandRun();

private:
    struct Route {
        Handler handler;
        Enabled enabled;
        Checked checked;
    };
    [[nodiscard]] bool enabled(CommandId id) const;

    std::unordered_map<CommandId, QAction*> actions_;
    std::unordered_map<CommandId, Route> routes_;
};

// Keys a focused control keeps before the command keys: those without
// Control, Alt or Meta, but for the function keys (Space on a button, Esc
// to close a dialog, typing in a field). Alt goes on to the mnemonics.
[[nodiscard]] bool keyStaysWithControl(const QKeyEvent& key);
// Makes a control of the main window keep those keys while it has the
// focus (a text field: Esc does not switch Edit while a name is typed).
void keepPlainKeys(QWidget& control);

} // namespace sx::ui
