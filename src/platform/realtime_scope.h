#pragma once
// Marks the stretch of code where a thread serves sound (the mixer's fill):
// there it must not allocate, free, wait on a lock another thread holds for
// long, or post to the user interface. Tests install an allocation guard
// that fails any allocation made while a scope is open on that thread; the
// engine asks it to choose between delivering a notice at once and leaving
// it for the main thread.

namespace sx::platform {

class RealtimeScope {
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
};

// Whether the calling thread is inside a RealtimeScope.
[[nodiscard]] bool inRealtimeScope() noexcept;

} // namespace sx::platform
