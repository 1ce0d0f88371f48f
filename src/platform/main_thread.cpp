#include "platform/main_thread.h"

#include <atomic>
#include <thread>

namespace sx::platform {

namespace {
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

// A default-constructed id names no thread. Its constructor is not
// constexpr, so the variable lives in a function: a program may mark its
// main thread from a static initialiser in another file, which could run
// before a namespace-scope variable here was initialised.
std::atomic<std::thread::id>& mainId() {
    static std::atomic<std::thread::id> id;
    return id;
}
} // namespace

void markMainThread() {
    mainId().store(std::this_thread::get_id(), std::memory_order_release);
}

bool isMainThread() {
    return mainId().load(std::memory_order_acquire) == std::this_thread::get_id();
}

} // namespace sx::platform
