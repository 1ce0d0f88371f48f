/*
 * Checks, per thread, that locks are taken in strictly rising rank. Each thread keeps a small
 * stack of the locks it holds, with rank, name and re-entry depth. checkLockOrder aborts with a
 * message on stderr when a lock of equal or higher rank is already held or a non-re-entrant lock
 * is taken again; noteLockTaken and noteLockReleased push to and pop from the stack. The flag read
 * by lockChecksEnabled is on in debug builds and, in release builds, only when SONORIX_LOCK_CHECK
 * is exactly "1"; setLockChecks switches it at run time.
 */
#include "platform/lock_order.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sx::platform {

namespace {

bool enabledAtStart() {
#ifdef NDEBUG
    const char* setting = std::getenv("SONORIX_LOCK_CHECK");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
#else
    return true;
#endif
}

std::atomic<bool>& enabled() {
    // A function-local static, so the environment is read once, on first use, whatever the order
    // of static initialisation.
    static std::atomic<bool> flag{enabledAtStart()};
    return flag;
}

struct Held {
    const void* lock;
    LockRank rank;
    const char* name;
    std::uint32_t depth;
};

// Deep enough for any path of the engine; running out is reported too.
constexpr std::size_t kMaxHeld = 16;

struct ThreadLocks {
    std::array<Held, kMaxHeld> held;
    std::size_t count;
};
// Each thread starts with an empty stack, and no per-thread constructor or destructor is needed.
thread_local ThreadLocks locks{}; // zero-initialised: no constructor runs

Held* find(const void* lock) noexcept {
    // Searches from the top, where the most recently taken lock sits.
    for (std::size_t i = locks.count; i-- > 0;)
        if (locks.held[i].lock == lock) return &locks.held[i];
    return nullptr;
}

[[noreturn]] void fail(const char* what, const char* taking, LockRank takingRank,
                       const Held* holding) noexcept {
    char text[512];
    if (holding != nullptr) {
        std::snprintf(text, sizeof text,
                      "Sonorix lock order: %s \"%s\" (%.*s, rank %d) while holding \"%s\" "
                      "(%.*s, rank %d)\n",
                      what, taking, static_cast<int>(lockRankName(takingRank).size()),
                      lockRankName(takingRank).data(), static_cast<int>(takingRank), holding->name,
                      static_cast<int>(lockRankName(holding->rank).size()),
                      lockRankName(holding->rank).data(), static_cast<int>(holding->rank));
    } else {
        std::snprintf(text, sizeof text, "Sonorix lock order: %s \"%s\" (%.*s)\n", what, taking,
                      static_cast<int>(lockRankName(takingRank).size()),
                      lockRankName(takingRank).data());
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    // Aborts rather than throwing, since this function and every caller are noexcept.
    std::abort();
}

} // namespace

bool lockChecksEnabled() noexcept {
    return enabled().load(std::memory_order_relaxed);
}

bool setLockChecks(bool on) noexcept {
    return enabled().exchange(on);
}

void checkLockOrder(const void* lock, LockRank rank, const char* name, bool reentrant) noexcept {
    // A lock already on the stack is an error unless it is re-entrant, in which case the rank
    // check is skipped because it passed when the lock was first taken.
    if (const Held* again = find(lock)) {
        if (!reentrant) fail("taking again", name, rank, again);
        return; // a re-entrant lock already held: no new edge
    }
    for (std::size_t i = 0; i < locks.count; ++i) {
        const Held& held = locks.held[i];
        // Equal ranks fail too: holding one Device lock and taking another Device lock aborts.
        if (held.rank >= rank) fail("taking", name, rank, &held);
    }
}

void noteLockTaken(const void* lock, LockRank rank, const char* name) noexcept {
    if (Held* again = find(lock)) {
        ++again->depth;
        return;
    }
    // A seventeenth distinct lock aborts instead of overflowing the array; re-entries only raise
    // depth and take no slot.
    if (locks.count == kMaxHeld) fail("too many locks held taking", name, rank, nullptr);
    locks.held[locks.count++] = Held{lock, rank, name, 1};
}

void noteLockReleased(const void* lock) noexcept {
    for (std::size_t i = locks.count; i-- > 0;) {
        Held& held = locks.held[i];
        if (held.lock != lock) continue;
        // Example: a recursive lock taken twice has depth 2; the first release leaves it held at
        // depth 1, the second removes it.
        if (--held.depth > 0) return;
        // Locks need not be released in the order they were taken.
        for (std::size_t j = i + 1; j < locks.count; ++j)
            locks.held[j - 1] = locks.held[j];
        --locks.count;
        return;
    }
    // Taken while the checker was off: nothing recorded.
}

std::size_t ranksHeld() noexcept {
    return locks.count;
}

} // namespace sx::platform
