#pragma once
// What every thread the engine starts does first and last: it takes a name
// that tools and people can see (top -H, gdb, perf; at most 15 characters),
// and it runs its work inside a catch boundary, so that a failure on it is
// reported (through the message sink, which the application layer installs
// here) instead of ending the program.
//
// The names in use: "sx-audio" (the device output's refill timer, which runs
// fill), "sx-audio-ctl" (the output's start and stop), "sx-timer" (other
// periodic timers: MIDI active sensing), "sx-midi" (the system-exclusive
// sender), "sx-record" (Record Song As Sample), "sx-render" (renders of
// sonorix-cli), "sx-plugin-worker" (LV2 plugins' slow jobs).

#include <exception>
#include <utility>

namespace sx::platform {

// Names the calling thread; longer names are cut to 15 characters.
void nameThisThread(const char* name) noexcept;

// Where failures caught at a thread's boundary go: `thread` is its name.
using ThreadFailureHandler = void (*)(const char* thread, std::exception_ptr failure);
// Installs the handler (nullptr: print to stderr); returns the previous one.
ThreadFailureHandler setThreadFailureHandler(ThreadFailureHandler handler) noexcept;
void reportThreadFailure(const char* thread, std::exception_ptr failure) noexcept;

// Runs `work`, reporting whatever it throws. Returns false when it threw.
template <typename Work> bool runGuarded(const char* thread, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        reportThreadFailure(thread, std::current_exception());
        return false;
    }
}

} // namespace sx::platform
