#pragma once
// The timed event ring of the device output. The player stamps position
// markers and MIDI messages with their offset inside the fill; they are
// delivered by the output's timer when the sound they belong to is heard.
// The same timer runs the refill (with overrun detection) and posts display
// updates.

#include "platform/audio/audio_device.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace sx {

// The player's copy of its play position (what a position marker carries).
struct PlayerEvent {
    std::array<std::int32_t, 8> words{};
};

// Where due events go: the player (position display and MIDI output).
class EventDelivery {
public:
    virtual ~EventDelivery() = default;
    virtual void playerEvent(const PlayerEvent& event) = 0;
    // port -1: a single byte to all ports.
    virtual void shortMessage(std::int32_t port, std::uint32_t message) = 0;
    // A stored message already queued with the MIDI output under this slot.
    virtual void storedMessage(std::uint32_t slot) = 0;
};

// The main window's side of display updates.
class DisplayUpdateTarget {
public:
    virtual ~DisplayUpdateTarget() = default;
    virtual bool displayUpdatePending() = 0;
    // Posts the display-update message; never waits.
    virtual void postDisplayUpdate() = 0;
};

class EventScheduler {
public:
    static constexpr std::size_t kRingSize = 1000;
    static constexpr std::uint32_t kDisplayUpdateSpacingMs = 40;
    static constexpr std::uint8_t kMaxOverruns = 20;
    static constexpr std::uint64_t kMinimumCounterFrequency = 10000;

    enum class Kind : std::uint8_t {
        Free = 0,
        Player = 1,
        ShortMessage = 2,
        Stored = 3,
        Cancelled = 4
    };
    using Refill = void (*)(void* context);

    explicit EventScheduler(platform::audio::TimerService& timers);
    ~EventScheduler();
    EventScheduler(const EventScheduler&) = delete;
    EventScheduler& operator=(const EventScheduler&) = delete;

    void setDelivery(EventDelivery* delivery) { delivery_.store(delivery); }
    void setDisplayTarget(DisplayUpdateTarget* target) { display_.store(target); }

    // Empties the ring, raises the timer resolution and starts the clock.
    void start(std::uint32_t updateIntervalMs);
    // Starts the periodic timer that delivers events and calls `refill`
    // every update interval. Returns false when no timer could be started.
    bool startTimer(Refill refill, void* context);
    // Ends the timer and sends the MIDI short messages still waiting.
    void stop();

    // Adds an event due `offsetMs` after what the device plays now; returns
    // false (the event is dropped) when its ring entry is still occupied.
    bool addPlayerEvent(std::uint32_t offsetMs, const PlayerEvent& event);
    bool addShortMessage(std::uint32_t offsetMs, std::int32_t port, std::uint32_t message);
    bool addStoredMessage(std::uint32_t offsetMs, std::uint32_t slot);
    // Turns every pending player event into a cancelled one.
    void cancelPlayerEvents();

    // The time from now until the last written sound is heard.
    void setLatency(std::uint32_t ms) { latency_.store(ms, std::memory_order_relaxed); }
    [[nodiscard]] std::uint32_t latency() const { return latency_.load(std::memory_order_relaxed); }
    // False once repeated overruns ended refilling.
    [[nodiscard]] bool refilling() const { return fillPeriod_.load() != 0; }
    [[nodiscard]] std::uint32_t overrunCount() const { return overruns_; }
    [[nodiscard]] bool timerRunning() const { return timerId_ != 0; }
    [[nodiscard]] std::size_t pending() const;

    // One timer period: deliver, refill when due, post a display update.
    void onTimer();

private:
    struct Entry {
        std::atomic<std::uint8_t> kind{0};
        std::uint32_t due = 0;
        std::uint32_t data[2] = {0, 0};
        PlayerEvent event;
    };

    Entry* claim();
    void publish(Entry& entry, std::uint32_t offsetMs, Kind kind);
    bool dispatch(std::uint32_t now);
    static void timerCallback(void* context);

    platform::audio::TimerService& timers_;
    std::unique_ptr<Entry[]> ring_;
    std::atomic<std::size_t> readIndex_{0};
    std::size_t writeIndex_ = 0;
    std::atomic<std::uint32_t> lastCallback_{0};
    std::atomic<std::uint32_t> latency_{0};
    std::uint32_t minimumPeriod_ = 1;
    bool periodRaised_ = false;
    std::uint32_t timerId_ = 0;
    std::atomic<std::uint32_t> fillPeriod_{0};
    std::int32_t countdown_ = 0;
    std::uint64_t counterFrequency_ = 0;
    bool counterUsable_ = false;
    std::uint64_t overrunBudget_ = 0;
    std::atomic<std::uint8_t> overruns_{0};
    std::uint32_t lastDisplayPost_ = 0;
    Refill refill_ = nullptr;
    void* refillContext_ = nullptr;
    std::atomic<EventDelivery*> delivery_{nullptr};
    std::atomic<DisplayUpdateTarget*> display_{nullptr};
};

} // namespace sx
