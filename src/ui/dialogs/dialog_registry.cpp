/*
 * Keeps raw pointers to the open dialogs and passes control refreshes on to each of them.
 * Refreshes posted from other threads are gathered in a set under a mutex. One CoalescedCall later
 * runs them through refreshControl.
 */
#include "ui/dialogs/dialog_registry.h"

#include "ui/dialogs/settings_dialog.h"

#include <algorithm>

namespace sx::ui {

void DialogRegistry::add(SettingsDialog* dialog) {
    // Adding a dialog twice keeps one entry, so it is still refreshed only once for each control.
    if (std::find(dialogs_.begin(), dialogs_.end(), dialog) == dialogs_.end())
        dialogs_.push_back(dialog);
}

void DialogRegistry::remove(SettingsDialog* dialog) {
    std::erase(dialogs_, dialog);
}

SettingsDialog* DialogRegistry::find(const QString& title) const {
    for (SettingsDialog* dialog : dialogs_)
        if (dialog->windowTitle() == title) return dialog;
    return nullptr;
}

void DialogRegistry::refreshControl(std::uint32_t control) {
    // A refresh may close nothing, but copy anyway: cheap and safe.
    const std::vector<SettingsDialog*> open = dialogs_;
    for (SettingsDialog* dialog : open)
        dialog->refreshControl(control);
}

void DialogRegistry::postRefreshControl(std::uint32_t control) {
    {
        std::lock_guard lock(pendingLock_);
        // This is a set, so posting the same control several times before the call runs queues it
        // only once.
        pending_.insert(control);
    }
    postedCall_.post();
}

void DialogRegistry::refreshPosted() {
    std::set<std::uint32_t> due;
    {
        std::lock_guard lock(pendingLock_);
        // Swapping under the lock empties pending_, and the refreshes then run without the lock
        // held, so a refresh that posts again does not block on it.
        due.swap(pending_);
    }
    for (std::uint32_t control : due)
        refreshControl(control);
}

DialogRegistry& dialogRegistry() {
    // This is a function-local static, built on first use.
    static DialogRegistry registry;
    return registry;
}

} // namespace sx::ui
