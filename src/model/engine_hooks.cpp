#include "model/engine_hooks.h"

#include <atomic>

namespace sx {

namespace {
std::atomic<EngineHooks*> current{nullptr};
}

EngineHooks* engineHooks() {
    return current.load(std::memory_order_acquire);
}
EngineHooks* setEngineHooks(EngineHooks* hooks) {
    return current.exchange(hooks);
}

AudioLockGuard::AudioLockGuard() : hooks_(engineHooks()) {
    if (hooks_ != nullptr) hooks_->lockAudio();
}

AudioLockGuard::~AudioLockGuard() {
    if (hooks_ != nullptr) hooks_->unlockAudio();
}

void stopVoicesUsing(const void* begin, std::size_t bytes) {
    if (begin == nullptr || bytes == 0) return;
    if (EngineHooks* hooks = engineHooks()) hooks->stopVoicesUsing(begin, bytes);
}

} // namespace sx
