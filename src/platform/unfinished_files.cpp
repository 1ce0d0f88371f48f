/*
 * Keeps the paths of temporary files in a fixed table of 16 slots that a signal handler can scan
 * without allocating. The constructor claims a Free slot by compare-exchange to Writing, copies
 * the path, then publishes it as Armed with a release store. removeUnfinishedFiles acquires, so it
 * unlinks only complete paths. The destructor frees the slot and leaves the file itself alone.
 */
#include "platform/unfinished_files.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace sx::platform {

namespace {

enum SlotState : int { Free, Writing, Armed };

// Plain storage a signal handler can read: no allocation, no locks.
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX] = {};
};

constexpr std::size_t kSlots = 16;
std::array<Slot, kSlots> slots;

} // namespace

UnfinishedFile::UnfinishedFile(std::string_view path) noexcept {
    // A path with no room left for its terminator goes uncovered.
    if (path.size() >= PATH_MAX) return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Writing)) continue;
        std::memcpy(slots[i].path, path.data(), path.size());
        slots[i].path[path.size()] = '\0';
        slots[i].state.store(Armed, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
}

UnfinishedFile::~UnfinishedFile() {
    if (slot_ >= 0) slots[static_cast<std::size_t>(slot_)].state.store(Free);
}

void removeUnfinishedFiles() noexcept {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == Armed) ::unlink(slot.path);
}

void reportFileSizeLimitAsWriteError() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace sx::platform
