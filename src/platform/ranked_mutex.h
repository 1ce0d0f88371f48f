#pragma once
// A mutex that knows its rank and name (lock_rank.h) and reports every take
// and release to the lock-order checker. It is a drop-in for the standard
// mutex it wraps with lock_guard, unique_lock and scoped_lock; condition
// variables wait on it through std::condition_variable_any.

#include "platform/lock_order.h"

#include <mutex>
#include <type_traits>

namespace sx::platform {

template <typename Mutex> class RankedMutex {
public:
    static constexpr bool kReentrant = std::is_same_v<Mutex, std::recursive_mutex>;

    // `name` is a string literal: it is kept, not copied.
    constexpr RankedMutex(LockRank rank, const char* name) noexcept : rank_(rank), name_(name) {}
    RankedMutex(const RankedMutex&) = delete;
    RankedMutex& operator=(const RankedMutex&) = delete;

    void lock() {
        const bool checked = lockChecksEnabled();
        if (checked) checkLockOrder(this, rank_, name_, kReentrant);
        mutex_.lock();
        if (checked) noteLockTaken(this, rank_, name_);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        if (lockChecksEnabled()) noteLockTaken(this, rank_, name_);
        return true;
    }
    void unlock() {
        // A take recorded before the checks were switched off is forgotten
        // too: a stale entry would report inversions that never happen.
        if (lockChecksEnabled() || ranksHeld() != 0) noteLockReleased(this);
        mutex_.unlock();
    }

    [[nodiscard]] LockRank rank() const { return rank_; }
    [[nodiscard]] const char* name() const { return name_; }

private:
    Mutex mutex_;
    LockRank rank_;
    const char* name_;
};

using RankedLock = RankedMutex<std::mutex>;
using RankedRecursiveLock = RankedMutex<std::recursive_mutex>;

} // namespace sx::platform
