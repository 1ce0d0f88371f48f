#pragma once
// Getting work onto the user-interface thread. Any thread may post; the
// call runs later in the main thread's event loop. A coalesced call is
// posted at most once until it has run, so a burst of requests (display
// updates from the player, refreshes of one control) costs one run.

#include <QObject>

#include <atomic>
#include <functional>

namespace sx::ui {

// Runs `work` on the main thread later (a queued call); never waits.
void postToMain(std::function<void()> work);

class CoalescedCall {
public:
    explicit CoalescedCall(std::function<void()> work) : work_(std::move(work)) {}
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;
    // Posts the work unless a post is still waiting to run.
    void post();
    [[nodiscard]] bool pending() const { return pending_.load(); }

private:
    std::function<void()> work_;
    std::atomic<bool> pending_{false};
};

} // namespace sx::ui
