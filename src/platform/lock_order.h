#pragma once
// The lock-order checker. Each thread keeps the list of ranked locks it
// holds; taking a lock checks it against that list and, on an inversion
// (a lock of a lower or the same rank than one held) or a second take of a
// lock that is not re-entrant, prints both locks' names and aborts.
//
// On in debug builds (the sanitizer presets are debug builds); any build
// turns it on with SONORIX_LOCK_CHECK=1 in the environment, and tests may
// switch it on and off (a lock taken while on and released while off is
// still forgotten). Off, a lock costs one relaxed load more, its release a
// thread-local read.
//
// A successful try_lock is recorded but never checked for order: it cannot
// wait, so it cannot close a cycle (std::scoped_lock relies on this).

#include "platform/lock_rank.h"

#include <cstddef>

namespace sx::platform {

[[nodiscard]] bool lockChecksEnabled() noexcept;
// Returns the previous setting.
bool setLockChecks(bool on) noexcept;

// What RankedMutex calls; `lock` identifies the lock (its address).
// Before a blocking take: aborts on an inversion or a forbidden second take.
void checkLockOrder(const void* lock, LockRank rank, const char* name, bool reentrant) noexcept;
// After any successful take, and on release.
void noteLockTaken(const void* lock, LockRank rank, const char* name) noexcept;
void noteLockReleased(const void* lock) noexcept;

// How many ranked locks the calling thread holds (each take of a re-entrant
// lock counted once per lock).
[[nodiscard]] std::size_t ranksHeld() noexcept;

} // namespace sx::platform
