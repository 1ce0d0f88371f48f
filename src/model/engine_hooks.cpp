/*
 * Takes the attached player's audio lock for the guard's lifetime and passes voice stops to the
 * same hooks; with no player attached, every call does nothing.
 */
#include "model/engine_hooks.h"

namespace sx {

AudioLockGuard::AudioLockGuard(const EngineLink* link)
    : hooks_(link != nullptr ? link->hooks() : nullptr) {
    if (hooks_ != nullptr) hooks_->lockAudio();
}

AudioLockGuard::~AudioLockGuard() {
    if (hooks_ != nullptr) hooks_->unlockAudio();
}

void AudioLockGuard::stopVoicesUsing(const void* begin, std::size_t bytes) const {
    if (begin == nullptr || bytes == 0 || hooks_ == nullptr) return;
    hooks_->stopVoicesUsing(begin, bytes);
}

} // namespace sx
