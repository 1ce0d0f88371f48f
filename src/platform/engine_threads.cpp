/*
 * Names threads, and sends failures caught at a thread's boundary to one process-wide handler held
 * in an atomic, falling back to a line on stderr.
 */
#include "platform/engine_threads.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace sx::platform {

namespace {
std::atomic<ThreadFailureHandler> handler{nullptr};
} // namespace

void nameThisThread(const char* name) noexcept {
    char shortName[16];
    // strncpy leaves no terminator when the name fills the copy, so the last byte is set by hand;
    // Linux refuses thread names longer than 15 characters.
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

ThreadFailureHandler setThreadFailureHandler(ThreadFailureHandler next) noexcept {
    return handler.exchange(next);
}

void reportThreadFailure(const char* thread, std::exception_ptr failure) noexcept {
    if (ThreadFailureHandler current = handler.load()) {
        try {
            current(thread, failure);
            return;
        } catch (...) {
            // The report itself failed: fall back to stderr below.
        }
    }
    // The message is recovered by rethrowing; a null failure or one not derived from
    // std::exception prints this default text.
    const char* what = "unknown failure";
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Sonorix: thread %s failed: %s\n", thread, what);
}

} // namespace sx::platform
