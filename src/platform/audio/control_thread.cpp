/*
 * Runs posted jobs one at a time on a single thread. start spawns it and waits for run to raise
 * started_. run pops each job, runs it with the lock released, then counts done_ and wakes idle_,
 * which flush checks against its snapshot of posted_. finish sets exit_, which makes post drop
 * jobs and lets run leave once the queue is empty.
 */
#include "platform/audio/control_thread.h"

#include "platform/audio/priority.h"
#include "platform/engine_threads.h"

#include <system_error>

namespace sx::platform::audio {

ControlThread::~ControlThread() {
    finish();
}

int ControlThread::start() {
    if (thread_.joinable()) return 0;
    {
        std::lock_guard lock(mutex_);
        exit_ = false;
        started_ = false;
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        // A system_error carrying code 0 is still a failure, so it is reported as 1.
        return error.code().value() != 0 ? error.code().value() : 1;
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return started_; });
    return 0;
}

void ControlThread::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || exit_) return;
    jobs_.push_back(std::move(job));
    ++posted_;
    wake_.notify_one();
}

void ControlThread::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = posted_;
    // This also returns once the thread has stopped, so flushing a thread that has ended does not
    // hang.
    idle_.wait(lock, [&] { return done_ >= target || !started_; });
}

void ControlThread::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        exit_ = true;
        wake_.notify_one();
    }
    // A thread cannot join itself, so it is detached instead and the loop ends on its own after
    // the queue drains.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // a job ended its own thread; it leaves by itself
        return;
    }
    thread_.join();
}

void ControlThread::run() {
    nameThisThread("sx-audio-ctl");
    // Starting and stopping must not wait behind ordinary threads.
    requestRealtimeThread();
    std::unique_lock lock(mutex_);
    started_ = true;
    idle_.notify_all();
    for (;;) {
        wake_.wait(lock, [this] { return exit_ || !jobs_.empty(); });
        while (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            runGuarded("sx-audio-ctl", job);
            lock.lock();
            ++done_;
            idle_.notify_all();
        }
        if (exit_) break;
    }
    started_ = false;
    idle_.notify_all();
}

} // namespace sx::platform::audio
