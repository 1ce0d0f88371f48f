#include "ui/command_router.h"

#include "ui/guarded.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>

namespace sx::ui {

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {
    auto* playbackModes = new QActionGroup(this);
    for (const CommandInfo& info : mainWindowCommands()) {
        auto* action = new QAction(this);
        QString text =
            QString::fromUtf8(info.text.data(), static_cast<qsizetype>(info.text.size()));
        // The key is shown beside the item but not owned by it: keys reach
        // commands through the window's key routing, so text fields in
        // dialogs keep their own Ctrl+C and Ctrl+V.
        if (!info.keys.empty())
            text += QLatin1Char('\t') +
                    QKeySequence(QString::fromLatin1(info.keys.data(),
                                                     static_cast<qsizetype>(info.keys.size())))
                        .toString(QKeySequence::NativeText);
        action->setText(text);
        action->setStatusTip(
            QString::fromUtf8(info.help.data(), static_cast<qsizetype>(info.help.size())));
        if (!info.toolTip.empty())
            action->setToolTip(QString::fromUtf8(info.toolTip.data(),
                                                 static_cast<qsizetype>(info.toolTip.size())));
        action->setCheckable(info.style != CommandStyle::Plain);
        if (info.style == CommandStyle::Radio) playbackModes->addAction(action);
        action->setEnabled(false);
        const CommandId id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { trigger(id); });
        actions_.emplace(info.id, action);
    }
}

void CommandRouter::handle(CommandId id, Handler handler, Enabled enabled) {
    routes_[id] = Route{std::move(handler), std::move(enabled)};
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
    return !it->second.enabled || it->second.enabled();
}

bool CommandRouter::trigger(CommandId id) {
    if (!enabled(id)) {
        refresh(); // the action's state was stale
        return false;
    }
    // Copied: the handler may install handlers.
    const Handler handler = routes_.at(resolveCommand(id)).handler;
    guardedCall(handler);
    refresh();
    emit commandRun();
    return true;
}

void CommandRouter::setChecked(CommandId id, bool on) {
    if (QAction* action = this->action(id)) action->setChecked(on);
}

void CommandRouter::refresh() {
    for (const auto& [id, action] : actions_)
        action->setEnabled(enabled(id));
}

CommandId CommandRouter::commandForKeys(const QKeySequence& keys) const {
    for (const CommandInfo& info : mainWindowCommands()) {
        if (info.keys.empty()) continue;
        const QKeySequence own(
            QString::fromLatin1(info.keys.data(), static_cast<qsizetype>(info.keys.size())));
        if (own.matches(keys) == QKeySequence::ExactMatch) return info.id;
    }
    for (const KeyAlias& alias : keyAliases()) {
        const QKeySequence own(
            QString::fromLatin1(alias.keys.data(), static_cast<qsizetype>(alias.keys.size())));
        if (own.matches(keys) == QKeySequence::ExactMatch) return alias.id;
    }
    return 0;
}

} // namespace sx::ui
