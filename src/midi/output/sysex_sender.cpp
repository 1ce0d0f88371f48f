/*
 * Callers take a slot with queue, which copies the bytes under the mutex, and then pass it to the
 * worker thread with send, which appends the slot index to a ring. The worker pops indices oldest
 * first, drops the lock while the port's longMessage runs, and frees the slot either from the
 * port's done callback (release) or at once when the call returns a code other than Ok. All slot
 * flags, the ring and the in-transit count share one mutex. posted_ wakes the worker and
 * slotFreed_ wakes waitUntilIdle. The destructor waits for idle before setting quit_, and the
 * worker drains the ring before it ends.
 */
#include "midi/output/sysex_sender.h"

#include "model/midi_message.h"
#include "platform/engine_threads.h"

#include <chrono>

namespace sx {

SysexSender::SysexSender() {
    // Reserving 256 bytes per slot means a message up to that length can be queued without
    // allocating.
    for (Slot& slot : slots_)
        slot.bytes.reserve(256);
    thread_ = std::thread([this] {
        platform::nameThisThread("sx-midi");
        platform::runGuarded("sx-midi", [this] { run(); });
    });
}

SysexSender::~SysexSender() {
    // Slots queued but never sent are freed here and so never reach a port. Only handed-over ones
    // are waited for, at most the default limit.
    waitUntilIdle();
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the lock so the worker's wait predicate cannot miss it between its
        // check and its sleep.
        quit_ = true;
    }
    posted_.notify_all();
    thread_.join();
}

std::uint32_t SysexSender::queue(platform::midi::MidiPort* port,
                                 std::span<const std::uint8_t> bytes, bool songMessage) {
    if (port == nullptr || bytes.empty()) return 0;
    std::lock_guard lock(mutex_);
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        Slot& slot = slots_[i];
        if (slot.inUse) continue;
        // assign reuses the slot's kept capacity and allocates only when the message is longer
        // than any earlier one in this slot.
        slot.bytes.assign(bytes.begin(), bytes.end());
        slot.port = port;
        slot.inUse = true;
        slot.handedOver = false;
        slot.songMessage = songMessage;
        if (songMessage) ++inTransit_;
        // Slot numbers are one-based so that 0 can mean failure: index 0 is returned as slot 1,
        // index 31 as 32.
        return i + 1;
    }
    return 0;
}

std::uint32_t SysexSender::queue(platform::midi::MidiPort* port, MidiMessage& message) {
    if (port == nullptr) return 0;
    // The guard is held only for the copy made by the other queue overload.
    message.acquire();
    const std::uint32_t slot = queue(port, message.data(), true);
    message.release();
    return slot;
}

void SysexSender::send(std::uint32_t slot) {
    // Rejects 0, which is what a failed queue returns, and numbers past kSlots.
    if (slot == 0 || slot > kSlots) return;
    {
        std::lock_guard lock(mutex_);
        Slot& entry = slots_[slot - 1];
        // A freed slot, or one already handed over, is ignored. Each slot enters the ring at most
        // once, so the ring of kSlots cannot overflow.
        if (!entry.inUse || entry.handedOver) return;
        entry.handedOver = true;
        // The tail is head plus count, wrapped: head 30 with count 3 writes position 1.
        queue_[(queueHead_ + queueCount_) % kSlots] = slot - 1;
        ++queueCount_;
    }
    posted_.notify_one();
}

bool SysexSender::waitUntilIdle(std::uint32_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        bool busy = false;
        for (std::uint32_t i = 0; i < kSlots; ++i) {
            if (!slots_[i].inUse) continue;
            if (!slots_[i].handedOver)
                releaseLocked(i);
            else
                busy = true;
        }
        if (!busy) return true;
        if (slotFreed_.wait_until(lock, deadline) == std::cv_status::timeout) return false;
    }
}

void SysexSender::reserve(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_)
        if (!slot.inUse) slot.bytes.reserve(bytes);
}

std::uint32_t SysexSender::songMessagesInTransit() const {
    std::lock_guard lock(mutex_);
    return inTransit_;
}

void SysexSender::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wakes for new work or for quit; spurious wake-ups re-check the predicate.
        posted_.wait(lock, [this] { return quit_ || queueCount_ != 0; });
        // The worker returns only when quit_ is set and the ring is empty, so sends already handed
        // over still go out.
        if (queueCount_ == 0) return; // quit
        const std::uint32_t index = queue_[queueHead_];
        queueHead_ = (queueHead_ + 1) % kSlots;
        --queueCount_;
        Slot& slot = slots_[index];
        if (!slot.inUse) continue; // freed meanwhile
        platform::midi::MidiPort* port = slot.port;
        const std::span<const std::uint8_t> bytes(slot.bytes);
        // The lock is dropped so that queue and send are not held up by a slow port, and so that a
        // done callback calling release can take the mutex.
        lock.unlock();
        // The bytes stay put: a handed-over slot is freed only by its done
        // notification or by a refusal, both after this call.
        const std::uint32_t code = port->longMessage(bytes, [this, index] { release(index); });
        lock.lock();
        // A refusal frees the slot here; if the callback already freed it, releaseLocked returns
        // early.
        if (code != platform::midi::result::Ok) releaseLocked(index);
    }
}

// Called from the port's done callback, so it must take the lock itself.
void SysexSender::release(std::uint32_t index) {
    std::lock_guard lock(mutex_);
    releaseLocked(index);
}

void SysexSender::releaseLocked(std::uint32_t index) {
    Slot& slot = slots_[index];
    // Freeing a free slot does nothing, so a callback and a refusal for the same slot do not count
    // down inTransit_ twice.
    if (!slot.inUse) return;
    slot.inUse = false;
    slot.handedOver = false;
    slot.port = nullptr;
    if (slot.songMessage && inTransit_ > 0) --inTransit_;
    slot.songMessage = false;
    // All waiters wake, since waitUntilIdle re-checks every slot anyway.
    slotFreed_.notify_all();
}

} // namespace sx
