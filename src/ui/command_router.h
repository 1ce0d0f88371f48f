#pragma once
// Routes the main window's commands by number. Every command of the table
// has an action (menu item, toolbar button); a window that implements a
// command registers its handler, optionally with a test of when it may run.
// A command without a handler stays disabled. Toolbar commands that do what
// a menu command does follow that command's handler and state.

#include "shell/command_table.h"

#include <QObject>

#include <functional>
#include <unordered_map>

class QAction;

namespace sx::ui {

class CommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CommandRouter(QObject* parent = nullptr);

    using Handler = std::function<void()>;
    using Enabled = std::function<bool()>;
    // Installs the command's handler (errors inside are reported by the guard).
    void handle(CommandId id, Handler handler, Enabled enabled = {});
    [[nodiscard]] bool handled(CommandId id) const;

    // The action of a command (null for an unknown number).
    [[nodiscard]] QAction* action(CommandId id) const;
    // Runs a command as if chosen from the menu; false when it is disabled.
    bool trigger(CommandId id);
    // Sets a check or radio mark.
    void setChecked(CommandId id, bool on);
    // Re-evaluates every command's enabled state.
    void refresh();

    // The command whose key combination this is, or 0.
    [[nodiscard]] CommandId commandForKeys(const QKeySequence& keys) const;

signals:
    // After every command that ran (marks and states may have changed).
    void commandRun();

private:
    struct Route {
        Handler handler;
        Enabled enabled;
    };
    [[nodiscard]] bool enabled(CommandId id) const;

    std::unordered_map<CommandId, QAction*> actions_;
    std::unordered_map<CommandId, Route> routes_;
};

} // namespace sx::ui
