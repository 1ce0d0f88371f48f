#pragma once
// Sends long (system-exclusive) messages on a thread of its own, so that a
// slow port never holds up the audio thread. Up to 32 messages wait in slots;
// a slot is taken when the message is queued (with a timed send to follow)
// and freed when the port says the bytes are out, or at once when the port
// refuses them.
//
// Each slot keeps its own copy of the bytes: a song's stored message is
// copied under its guard and the guard released straight away, so that the
// same message can be queued twice in one tick (the audio thread would
// otherwise wait for a guard that only its own later delivery releases), and
// so that the editor may change the message while it is on its way.

#include "platform/midi/midi_port.h"
#include "platform/ranked_mutex.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace sx {

class MidiMessage;

class SysexSender {
public:
    static constexpr std::uint32_t kSlots = 32;

    SysexSender();
    // Waits until idle, then ends the thread.
    ~SysexSender();
    SysexSender(const SysexSender&) = delete;
    SysexSender& operator=(const SysexSender&) = delete;

    // Takes the first free slot for these bytes and this port; returns the
    // slot number 1..32, or 0 when none is free. A song message is counted
    // in transit until its slot is freed.
    std::uint32_t queue(platform::midi::MidiPort* port, std::span<const std::uint8_t> bytes,
                        bool songMessage);
    std::uint32_t queue(platform::midi::MidiPort* port, MidiMessage& message);
    // Hands a queued slot to the thread.
    void send(std::uint32_t slot);
    // Frees every slot not yet handed over and waits while handed-over ones
    // are still busy (at most `limitMs`, so a port that never reports back
    // cannot hang the program). True when idle.
    bool waitUntilIdle(std::uint32_t limitMs = 5000);

    // Gives every free slot room for `bytes` (the longest stored message of
    // the module), so that queueing one from the tick allocates nothing. A
    // message grown longer while playing still gets its room, then.
    void reserve(std::size_t bytes);

    [[nodiscard]] std::uint32_t songMessagesInTransit() const;

private:
    struct Slot {
        std::vector<std::uint8_t> bytes; // keeps its capacity between uses
        platform::midi::MidiPort* port = nullptr;
        bool inUse = false;
        bool handedOver = false;
        bool songMessage = false;
    };

    void run();
    void release(std::uint32_t index);
    void releaseLocked(std::uint32_t index);

    mutable platform::RankedLock mutex_{platform::LockRank::SysexQueue, "SysEx queue"};
    std::condition_variable_any posted_;
    std::condition_variable_any slotFreed_;
    std::array<Slot, kSlots> slots_;
    // Slots handed over, oldest first: each slot at most once, so a ring
    // of kSlots never fills (and handing over allocates nothing).
    std::array<std::uint32_t, kSlots> queue_{};
    std::uint32_t queueHead_ = 0;
    std::uint32_t queueCount_ = 0;
    std::uint32_t inTransit_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace sx
