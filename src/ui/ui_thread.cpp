/*
 * Queues work onto the main thread's event loop; a coalesced call posts again only once its
 * previous post has started to run.
 */
#include "ui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace sx::ui {

void postToMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return; // shutting down: nothing is left to update
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void CoalescedCall::post() {
    if (state_->pending.exchange(true)) return;
    postToMain([weak = std::weak_ptr<State>(state_)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        // Cleared before the work runs, so a post() made during the work queues a fresh run
        // instead of being dropped.
        state->pending = false;
        state->work();
    });
}

} // namespace sx::ui
