#pragma once
// Getting work onto the user-interface thread. Any thread may post; the
// call runs later in the main thread's event loop. A coalesced call is
// posted at most once until it has run, so a burst of requests (display
// updates from the player, refreshes of one control) costs one run.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace sx::ui {

// Runs `work` on the main thread later (a queued call); never waits.
void postToMain(std::function<void()> work);

// A call still queued when its owner is gone does nothing.
class CoalescedCall {
public:
    explicit CoalescedCall(std::function<void()> work)
        : state_(std::make_shared<State>(std::move(work))) {}
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;
    // Posts the work unless a post is still waiting to run.
    void post();
    [[nodiscard]] bool pending() const { return state_->pending.load(); }

private:
    struct State {
        explicit State(std::function<void()> w) : work(std::move(w)) {}
        std::function<void()> work;
        std::atomic<bool> pending{false};
    };
    std::shared_ptr<State> state_;
};

// Posts `work` to run on the main thread only if `guard` is still alive then.
template <typename T>
void postWhileAlive(const std::shared_ptr<T>& guard, std::function<void()> work) {
    postToMain([weak = std::weak_ptr<T>(guard), work = std::move(work)] {
        if (weak.lock()) work();
    });
}

} // namespace sx::ui
