#pragma once
// The list of open dialogs. The options table asks it to refresh the
// controls bound to an identifier: at once on the main thread, or posted
// from another thread (several posts of one identifier cost one refresh).

#include "app/options/options.h"
#include "ui/ui_thread.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace sx::ui {

class SettingsDialog;

class DialogRegistry final : public BoundControlRefresher {
public:
    void add(SettingsDialog* dialog);
    void remove(SettingsDialog* dialog);
    [[nodiscard]] const std::vector<SettingsDialog*>& dialogs() const { return dialogs_; }
    // The open dialog of that title, or null.
    [[nodiscard]] SettingsDialog* find(const QString& title) const;

    void refreshControl(std::uint32_t control) override;
    void postRefreshControl(std::uint32_t control) override;

private:
    void refreshPosted();

    std::vector<SettingsDialog*> dialogs_;
    std::mutex pendingLock_;
    std::set<std::uint32_t> pending_;
    CoalescedCall postedCall_{[this] { refreshPosted(); }};
};

// The program's registry (installed as the options' refresher by the
// application).
DialogRegistry& dialogRegistry();

} // namespace sx::ui
