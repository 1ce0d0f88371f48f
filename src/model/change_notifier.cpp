#include "model/change_notifier.h"

#include "platform/main_thread.h"

#include <atomic>

namespace sx {

namespace {
std::atomic<ChangeObserver*> observer{nullptr};
}

ChangeObserver* setChangeObserver(ChangeObserver* next) {
    return observer.exchange(next);
}

void notifyChange(ModelChange what, int index) {
    ChangeObserver* current = observer.load(std::memory_order_acquire);
    if (current == nullptr) return;
    if (platform::isMainThread()) {
        current->changed(what, index);
    } else {
        current->posted(what, index);
    }
}

} // namespace sx
