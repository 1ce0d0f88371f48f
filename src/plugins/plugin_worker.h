#pragma once
// The LV2 worker: plugins hand slow jobs (loading a file, say) from their
// run to a thread of ours, "sx-plugin-worker", and get the answers back at
// a later run. One thread serves every instance.
//
// A WorkerQueue belongs to one instance. Its requests and responses pass
// through two lock-free rings, so the audio thread neither locks nor
// allocates: schedule() copies the request and wakes the thread; after the
// instance's run the player delivers what came back (deliverResponses) and
// ends the run. A render waits for the jobs scheduled during a run before
// it delivers (waitIdle), so that it plays the same on every run.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <lv2/worker/worker.h>

namespace sx::plugins {

// A single-producer, single-consumer ring of messages (a size word and
// the bytes), fixed in size when made.
class MessageRing {
public:
    explicit MessageRing(std::size_t capacity);
    // False when the message does not fit now.
    bool write(const void* data, std::uint32_t size);
    // The next message's size, or none.
    [[nodiscard]] bool peek(std::uint32_t& size) const;
    // Copies out the next message (at most `capacity` bytes); false when empty.
    bool read(std::vector<std::uint8_t>& into);
    // The same into a fixed buffer; the message is dropped when too large.
    bool read(std::uint8_t* into, std::size_t capacity, std::uint32_t& size);

private:
    void copyIn(std::size_t at, const void* data, std::size_t size);
    void copyOut(std::size_t at, void* data, std::size_t size) const;

    std::vector<std::uint8_t> bytes_;
    std::atomic<std::size_t> head_{0}; // written
    std::atomic<std::size_t> tail_{0}; // read
};

class WorkerQueue {
public:
    static constexpr std::size_t kRingBytes = 1 << 16;

    // Registered with the worker thread at once; it runs jobs only once the
    // instance is bound (the schedule feature exists before the instance).
    WorkerQueue();
    ~WorkerQueue();
    void bind(LV2_Handle handle, const LV2_Worker_Interface* interface);
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // The feature handed to the plugin.
    [[nodiscard]] LV2_Worker_Schedule* schedule() { return &schedule_; }
    // After each run, on the thread that runs the instance: hands over
    // the answers that came back and ends the run.
    void deliverResponses();
    // Renders: waits until the jobs scheduled so far are done.
    void waitIdle();

    // The worker thread's side: runs the jobs waiting here.
    void work();

private:
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                          const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                     const void* data);

    LV2_Handle handle_ = nullptr;
    std::atomic<const LV2_Worker_Interface*> interface_{nullptr};
    LV2_Worker_Schedule schedule_{};
    MessageRing requests_{kRingBytes};
    MessageRing responses_{kRingBytes};
    std::vector<std::uint8_t> job_;         // the worker thread's copy
    std::vector<std::uint8_t> response_;    // the audio thread's copy
    std::atomic<std::uint32_t> pending_{0}; // jobs scheduled and not yet done
};

} // namespace sx::plugins
