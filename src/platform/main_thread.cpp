#include "platform/main_thread.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace sx::platform {

namespace {
std::mutex guard;
std::thread::id mainId;
bool marked = false;
} // namespace

void markMainThread() {
    std::lock_guard lock(guard);
    mainId = std::this_thread::get_id();
    marked = true;
}

bool isMainThread() {
    std::lock_guard lock(guard);
    if (!marked) {
        mainId = std::this_thread::get_id();
        marked = true;
    }
    return mainId == std::this_thread::get_id();
}

} // namespace sx::platform
