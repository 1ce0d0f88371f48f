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
    if (pending_.exchange(true)) return;
    postToMain([this] {
        pending_ = false;
        work_();
    });
}

} // namespace sx::ui
