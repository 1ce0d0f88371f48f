/*
 * Runs LV2 worker jobs for plugin instances on one shared background thread. A plugin's schedule
 * call copies the request into its queue's request ring and wakes the thread. The thread calls
 * work() on each registered queue. The plugin's work answers through respond() into the response
 * ring, and deliverResponses(), on the instance's own thread, hands those answers back and ends
 * the run. MessageRing is the single-producer, single-consumer byte ring used in both directions.
 * pending_ counts jobs from scheduling to completion, so waitIdle() can block until the worker has
 * caught up.
 */
#include "plugins/plugin_worker.h"

#include "platform/engine_threads.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>

namespace sx::plugins {

// ---- MessageRing -----------------------------------------------------------

MessageRing::MessageRing(std::size_t capacity) : bytes_(capacity) {}

// Copies in two parts so a message may wrap past the buffer's end. With 16 bytes, at 12 and size
// 8, 4 bytes go to 12..15 and 4 to 0..3; when nothing wraps, the second memcpy copies 0 bytes.
void MessageRing::copyIn(std::size_t at, const void* data, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    const std::size_t first = std::min(size, bytes_.size() - at);
    std::memcpy(bytes_.data() + at, from, first);
    std::memcpy(bytes_.data(), from + first, size - first);
}

// The mirror of copyIn: reads a span that may wrap past the end.
void MessageRing::copyOut(std::size_t at, void* data, std::size_t size) const {
    auto* to = static_cast<std::uint8_t*>(data);
    const std::size_t first = std::min(size, bytes_.size() - at);
    std::memcpy(to, bytes_.data() + at, first);
    std::memcpy(to + first, bytes_.data(), size - first);
}

// head_ and tail_ count freely and are reduced modulo the capacity only when indexing, so head -
// tail is the bytes in use even once the counters wrap around size_t. Acquiring tail_ makes the
// reader's copies finish before its freed space is reused.
bool MessageRing::write(const void* data, std::uint32_t size) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t used = head - tail;
    // A message needs its 4-byte size word and its bytes at once: a 100-byte message fits only
    // when 104 bytes are free.
    if (used + sizeof size + size > bytes_.size()) return false;
    copyIn(head % bytes_.size(), &size, sizeof size);
    copyIn((head + sizeof size) % bytes_.size(), data, size);
    // The new head is published last, with release, so the reader sees the size word and the bytes
    // before it sees the message.
    head_.store(head + sizeof size + size, std::memory_order_release);
    return true;
}

bool MessageRing::peek(std::uint32_t& size) const {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // Acquire pairs with write's release, so the size word read next is complete.
    if (head_.load(std::memory_order_acquire) == tail) return false;
    copyOut(tail % bytes_.size(), &size, sizeof size);
    return true;
}

bool MessageRing::read(std::uint8_t* into, std::size_t capacity, std::uint32_t& size) {
    if (!peek(size)) return false;
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // The tail moves past the message even when it is too large for `into`, so one oversized
    // message cannot stall the ring; its size then reads as 0.
    if (size <= capacity) copyOut((tail + sizeof size) % bytes_.size(), into, size);
    tail_.store(tail + sizeof size + size, std::memory_order_release);
    if (size > capacity) size = 0;
    return true;
}

// `into` is first resized to the peeked size, so this overload never drops a message.
bool MessageRing::read(std::vector<std::uint8_t>& into) {
    std::uint32_t size = 0;
    if (!peek(size)) return false;
    into.resize(size);
    return read(into.data(), into.size(), size);
}

// ---- the worker thread -----------------------------------------------------

namespace {

// One background thread shared by every WorkerQueue, started by the first add.
class WorkerThread {
public:
    static WorkerThread& instance() {
        static WorkerThread thread;
        return thread;
    }
    void add(WorkerQueue* queue) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        queues_.push_back(queue);
    }
    void remove(WorkerQueue* queue) {
        // Waits while the thread runs a job of any queue: the queue's
        // instance goes after this.
        std::lock_guard lock(mutex_);
        queues_.erase(std::remove(queues_.begin(), queues_.end(), queue), queues_.end());
    }
    // Real-time safe: no lock, no allocation.
    void wake() { wake_.release(); }

    // stopping_ is set under the lock before the semaphore is released, so the loop wakes, sees it
    // and returns before the join.
    ~WorkerThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.release();
        if (thread_.joinable()) thread_.join();
    }

private:
    // Each release of wake_ lets one pass run every queue's waiting jobs; a queue with nothing
    // waiting returns at once, so extra wakes cost only an empty pass.
    void loop() {
        platform::nameThisThread("sx-plugin-worker");
        for (;;) {
            wake_.acquire();
            // The lock stays held across the jobs, which is what makes remove() wait for them.
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (WorkerQueue* queue : queues_)
                platform::runGuarded("sx-plugin-worker", [&] { queue->work(); });
        }
    }

    std::mutex mutex_;
    std::vector<WorkerQueue*> queues_;
    // Starts at 0: the thread sleeps until the first wake.
    std::counting_semaphore<> wake_{0};
    std::thread thread_;
    bool stopping_ = false;
};

} // namespace

// ---- WorkerQueue -----------------------------------------------------------

WorkerQueue::WorkerQueue() : job_(kRingBytes), response_(kRingBytes) {
    // The plugin calls scheduleWork with `this` as its handle.
    schedule_.handle = this;
    schedule_.schedule_work = &WorkerQueue::scheduleWork;
    WorkerThread::instance().add(this);
}

void WorkerQueue::bind(LV2_Handle handle, const LV2_Worker_Interface* interface) {
    handle_ = handle;
    // handle_ is written before interface_ is stored with release, so the worker thread, which
    // loads interface_ with acquire, also sees the handle.
    interface_.store(interface, std::memory_order_release);
    // Jobs scheduled before the bind wait in the ring; this wake gets them run.
    if (interface != nullptr) WorkerThread::instance().wake();
}

WorkerQueue::~WorkerQueue() {
    // Once remove returns, no job of this queue is running and the thread no longer calls it, so
    // the rings can be destroyed.
    WorkerThread::instance().remove(this);
}

LV2_Worker_Status WorkerQueue::scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                            const void* data) {
    auto* queue = static_cast<WorkerQueue*>(handle);
    // Counted before the write: otherwise the worker could run the job and decrement first,
    // wrapping the unsigned count.
    queue->pending_.fetch_add(1, std::memory_order_acq_rel);
    if (!queue->requests_.write(data, size)) {
        // A request that did not fit was never queued, so its count is taken back.
        queue->pending_.fetch_sub(1, std::memory_order_acq_rel);
        return LV2_WORKER_ERR_NO_SPACE;
    }
    WorkerThread::instance().wake();
    return LV2_WORKER_SUCCESS;
}

// Called by the plugin's work on the worker thread, with this queue as the handle, so the worker
// thread is the only writer of responses_.
LV2_Worker_Status WorkerQueue::respond(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                       const void* data) {
    auto* queue = static_cast<WorkerQueue*>(handle);
    return queue->responses_.write(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void WorkerQueue::work() {
    const LV2_Worker_Interface* interface = interface_.load(std::memory_order_acquire);
    // Until bind supplies an interface, jobs stay waiting in the ring.
    if (interface == nullptr) return;
    std::uint32_t size = 0;
    // job_ holds kRingBytes, and a message in a ring of that size has at most kRingBytes - 4
    // bytes, so no request is dropped here.
    while (requests_.read(job_.data(), job_.size(), size)) {
        interface->work(handle_, &WorkerQueue::respond, this, size, job_.data());
        pending_.fetch_sub(1, std::memory_order_acq_rel);
        // Wakes waitIdle as each job finishes.
        pending_.notify_all();
    }
}

// wait returns when the value differs from `left`, or spuriously, so the count is read again until
// it reaches 0.
void WorkerQueue::waitIdle() {
    for (std::uint32_t left = pending_.load(std::memory_order_acquire); left != 0;
         left = pending_.load(std::memory_order_acquire))
        pending_.wait(left, std::memory_order_acquire);
}

void WorkerQueue::deliverResponses() {
    const LV2_Worker_Interface* interface = interface_.load(std::memory_order_acquire);
    if (interface == nullptr) return;
    std::uint32_t size = 0;
    while (responses_.read(response_.data(), response_.size(), size))
        if (interface->work_response != nullptr)
            interface->work_response(handle_, size, response_.data());
    // Called on every call once bound, even when no answer came back.
    if (interface->end_run != nullptr) interface->end_run(handle_);
}

} // namespace sx::plugins
