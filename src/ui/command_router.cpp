/*
 * Each command of the main window's table gets one QAction at construction, and every action
 * starts disabled. Windows install handlers in a separate map of routes, and lookups go through
 * resolveCommand, so a toolbar command follows the route of the menu command it resolves to.
 * Installing a route and running a command both end in refresh, which recomputes each action's
 * enabled state and, where a route has a Checked test, its mark. Menu items, buttons and keys all
 * reach trigger, which checks the enabled test again before running. keepPlainKeys adds an event
 * filter that lets a focused control claim plain keys before the shortcuts see them.
 */
#include "ui/command_router.h"

#include "ui/guarded.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace sx::ui {

namespace {

// The key text is read as Latin-1, so a key name of the table may hold only such characters.
QKeySequence keySequence(std::string_view keys) {
    return QKeySequence(QString::fromLatin1(keys.data(), static_cast<qsizetype>(keys.size())));
}

} // namespace

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {
    // Every Radio command joins this one group, which is exclusive by default, so checking one
    // playback mode clears the others.
    auto* playbackModes = new QActionGroup(this);
    for (const CommandInfo& info : mainWindowCommands()) {
        auto* action = new QAction(this);
        action->setText(
            QString::fromUtf8(info.text.data(), static_cast<qsizetype>(info.text.size())));
        // The keys shown beside the item first, then its other keys.
        QList<QKeySequence> keys;
        if (!info.keys.empty()) keys << keySequence(info.keys);
        for (const KeyAlias& alias : keyAliases())
            if (alias.id == info.id) keys << keySequence(alias.keys);
        action->setShortcuts(keys);
        action->setStatusTip(
            QString::fromUtf8(info.help.data(), static_cast<qsizetype>(info.help.size())));
        if (!info.toolTip.empty())
            action->setToolTip(QString::fromUtf8(info.toolTip.data(),
                                                 static_cast<qsizetype>(info.toolTip.size())));
        // Both check and radio styles are checkable; only Plain is not.
        action->setCheckable(info.style != CommandStyle::Plain);
        if (info.style == CommandStyle::Radio) playbackModes->addAction(action);
        // An action stays disabled until a window installs a route for its command and refresh
        // runs.
        action->setEnabled(false);
        const CommandId id = info.id;
        // The menu path goes through trigger too, so a chosen item gets the same enabled test,
        // guard and refresh as a command run from code.
        connect(action, &QAction::triggered, this, [this, id] { trigger(id); });
        actions_.emplace(info.id, action);
    }
}

void CommandRouter::handle(CommandId id, Handler handler, Enabled enabled) {
    // This replaces any earlier route of that number, and the refresh enables the action at once.
    routes_[id] = Route{std::move(handler), std::move(enabled), {}};
    refresh();
}

void CommandRouter::handleChecked(CommandId id, Handler handler, Checked checked, Enabled enabled) {
    routes_[id] = Route{std::move(handler), std::move(enabled), std::move(checked)};
    refresh();
}

bool CommandRouter::handled(CommandId id) const {
    return routes_.contains(resolveCommand(id));
}

QAction* CommandRouter::action(CommandId id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

bool CommandRouter::enabled(CommandId id) const {
    const auto it = routes_.find(resolveCommand(id));
    if (it == routes_.end()) return false;
    // A missing route means disabled, and a route without an Enabled test is always enabled.
    return !it->second.enabled || it->second.enabled();
}

bool CommandRouter::trigger(CommandId id) {
    if (!enabled(id)) {
        refresh(); // the action's state was stale
        return false;
    }
    // Copied: the handler may install handlers.
    const Handler handler = routes_.at(resolveCommand(id)).handler;
    // The guard reports an error thrown by the handler instead of letting it leave the Qt slot.
    guardedCall(handler);
    // The handler may have changed what other commands' tests return, so all states are recomputed
    // before commandRun is emitted.
    refresh();
    emit commandRun();
    return true;
}

void CommandRouter::setChecked(CommandId id, bool on) {
    if (QAction* action = this->action(id)) action->setChecked(on);
}

void CommandRouter::refresh() {
    for (const auto& [id, action] : actions_) {
        action->setEnabled(enabled(id));
        const auto route = routes_.find(resolveCommand(id));
        if (route != routes_.end() && route->second.checked)
            action->setChecked(route->second.checked());
    }
}

QList<QAction*> CommandRouter::keyedActions() const {
    QList<QAction*> keyed;
    // This follows the table's order rather than the hash map's, so the list comes out in a stable
    // order. The action is not null here because the constructor made one for every table entry.
    for (const CommandInfo& info : mainWindowCommands())
        if (QAction* action = this->action(info.id); !action->shortcuts().isEmpty())
            keyed << action;
    return keyed;
}

CommandId CommandRouter::commandForKeys(const QKeySequence& keys) const {
    // The keys are unique to a command, so the order of the search does
    // not matter.
    for (const auto& [id, action] : actions_)
        for (const QKeySequence& own : action->shortcuts())
            if (own.matches(keys) == QKeySequence::ExactMatch) return id;
    // 0 stands for no command.
    return 0;
}

CommandRouter* CommandRouter::of(const QWidget* window) {
    // Only a router that is a direct child counts, so a router belonging to a nested widget is not
    // found.
    return window != nullptr
               ? window->findChild<CommandRouter*>(QString(), Qt::FindDirectChildrenOnly)
               : nullptr;
}

bool keyStaysWithControl(const QKeyEvent& key) {
    if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return false;
    // For example, Shift+A stays with the control, while Ctrl+A and F5 go to the commands. F1 to
    // F35 are excluded whatever the modifiers.
    return key.key() < Qt::Key_F1 || key.key() > Qt::Key_F35;
}

namespace {

// Accepts the ShortcutOverride of the keys its control keeps.
class PlainKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    // Accepting the ShortcutOverride makes Qt send the key to the control as a normal key press
    // instead of firing a shortcut. Returning true ends the override's handling here.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride ||
            !keyStaysWithControl(*static_cast<QKeyEvent*>(event)))
            return false;
        event->accept();
        return true;
    }
};

} // namespace

void keepPlainKeys(QWidget& control) {
    // The filter is parented to the control, so it is deleted along with it.
    control.installEventFilter(new PlainKeys(&control));
}

} // namespace sx::ui
