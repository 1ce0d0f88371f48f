/*
 * Runs real periodic timers, each on its own thread, and reads the steady clock for the
 * millisecond clock and the nanosecond counter. startPeriodic builds a Periodic, whose constructor
 * starts its thread, and files it under a new id in a map guarded by the list lock. kill takes it
 * out of the map and destroys it, which sets the stop flag, wakes the thread and joins it. Each
 * thread sleeps until its next due time on its own lock and runs the callback with that lock
 * released.
 */
#include "platform/audio/system_timers.h"

#include "platform/audio/priority.h"
#include "platform/engine_threads.h"

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace sx::platform::audio {

using Clock = std::chrono::steady_clock;

class SystemTimers::Periodic {
public:
    Periodic(std::uint32_t periodMs, Callback callback, void* context, const char* name)
        : period_(std::chrono::milliseconds(periodMs)), callback_(callback), context_(context),
          name_(name) {
        // Started in the body, after every member that run reads has been initialised.
        thread_ = std::thread([this] { run(); });
    }
    ~Periodic() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        nameThisThread(name_);
        requestRealtimeThread();
        auto due = Clock::now() + period_;
        std::unique_lock lock(mutex_);
        for (;;) {
            // The predicate makes this return true only once stop_ is set, so a stop request ends
            // the loop even mid-wait; a timeout returns false and falls through to the callback.
            if (wake_.wait_until(lock, due, [this] { return stop_; })) return;
            // Dropping the lock around the callback lets the destructor set stop_ without waiting
            // behind a long callback.
            lock.unlock();
            // A failing callback is reported; the timer keeps its period.
            runGuarded(name_, [this] { callback_(context_); });
            lock.lock();
            due += period_;
            // After a long callback, keep the period from now instead of
            // running a burst of late callbacks.
            const auto now = Clock::now();
            // Example: with a 10 ms period and due time T, a callback ending at T+25 makes the
            // next due time T+35 rather than T+10.
            if (due < now) due = now + period_;
        }
    }

    Clock::duration period_;
    Callback callback_;
    void* context_;
    const char* name_;
    RankedLock mutex_{LockRank::Device, "timer"};
    std::condition_variable_any wake_;
    bool stop_ = false;
    std::thread thread_;
};

SystemTimers::SystemTimers() = default;
SystemTimers::~SystemTimers() = default;

std::uint32_t SystemTimers::nowMs() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    // Truncated to 32 bits, so the value wraps around after about 49.7 days.
    return static_cast<std::uint32_t>(ms.count());
}

std::uint64_t SystemTimers::counter() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(ns.count());
}

std::uint32_t SystemTimers::startPeriodic(std::uint32_t periodMs, Callback callback, void* context,
                                          const char* threadName) {
    // A zero period or a null callback is refused with id 0, which therefore never names a timer.
    if (periodMs == 0 || callback == nullptr) return 0;
    std::lock_guard lock(mutex_);
    try {
        auto timer = std::make_unique<Periodic>(periodMs, callback, context,
                                                threadName != nullptr ? threadName : "sx-timer");
        const std::uint32_t id = nextId_++;
        // Skips 0 when the counter wraps, so that 0 stays the failure value.
        if (nextId_ == 0) nextId_ = 1;
        timers_.emplace(id, std::move(timer));
        return id;
    } catch (const std::system_error&) {
        return 0;
    }
}

void SystemTimers::kill(std::uint32_t id) {
    std::unique_ptr<Periodic> timer;
    {
        std::lock_guard lock(mutex_);
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        timer = std::move(found->second);
        timers_.erase(found);
    }
    // Destroying the timer joins its thread, waiting out a running callback; doing it outside the
    // list lock keeps other startPeriodic and kill calls from blocking meanwhile.
    timer.reset(); // joins outside the lock
}

} // namespace sx::platform::audio
