#pragma once
// A thread that runs posted jobs in order: the device output starts and stops
// its buffer on it, at the highest priority the system grants. Named
// "sx-audio-ctl"; a job that throws is reported and the next one runs.

#include "platform/ranked_mutex.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sx::platform::audio {

class ControlThread {
public:
    ControlThread() = default;
    ~ControlThread(); // ends the thread after the jobs already posted
    ControlThread(const ControlThread&) = delete;
    ControlThread& operator=(const ControlThread&) = delete;

    // Starts the thread and waits until it runs. Returns 0, or the system's
    // error number when no thread could be made.
    int start();
    // Queues a job. Jobs posted after the thread ended are dropped.
    void post(std::function<void()> job);
    // Waits until every job posted so far has run.
    void flush();
    // Lets the thread end once the queue is empty, and waits for it.
    void finish();
    [[nodiscard]] bool running() const { return thread_.joinable(); }

private:
    void run();

    std::thread thread_;
    RankedLock mutex_{LockRank::Device, "sound control"};
    std::condition_variable_any wake_;
    std::condition_variable_any idle_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t posted_ = 0;
    std::uint64_t done_ = 0;
    bool exit_ = false;
    bool started_ = false;
};

} // namespace sx::platform::audio
