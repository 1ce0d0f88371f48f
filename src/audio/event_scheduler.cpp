/*
 * Keeps a fixed ring of timed events (player position markers, MIDI short messages and
 * stored-message slots) that the player writes and a periodic timer drains. start empties the ring
 * and raises the timer resolution. startTimer installs the refill callback and starts the timer
 * whose callback runs onTimer, and stop ends both and flushes waiting short messages. Each entry's
 * kind byte is its hand-over flag: the writer fills the entry and then publishes the kind with
 * release, and the timer delivers due entries in ring order and stores Free again. The same tick
 * counts down to the next refill, times it against the overrun budget and limits how often display
 * updates are posted.
 */
#include "audio/event_scheduler.h"

#include <algorithm>

namespace sx {

namespace {
// Wrap-safe "a is at or after b" on the millisecond clock.
bool reached(std::uint32_t now, std::uint32_t due) {
    // Subtracting as unsigned and reading the result as signed keeps the test right across the
    // 32-bit wrap: now 5 and due 0xFFFFFFFE differ by 7, so the event counts as reached; this
    // holds while the two times lie less than 2^31 ms apart.
    return static_cast<std::int32_t>(now - due) >= 0;
}
} // namespace

EventScheduler::EventScheduler(platform::audio::TimerService& timers)
    : timers_(timers), ring_(std::make_unique<Entry[]>(kRingSize)) {}

EventScheduler::~EventScheduler() {
    stop();
}

void EventScheduler::start(std::uint32_t updateIntervalMs) {
    // Every slot goes back to Free, so events left from an earlier run are dropped without
    // delivery.
    for (std::size_t i = 0; i < kRingSize; ++i)
        ring_[i].kind.store(static_cast<std::uint8_t>(Kind::Free), std::memory_order_relaxed);
    readIndex_.store(0);
    writeIndex_ = 0;
    // A reported minimum of 0 is taken as 1 ms; stop ends the same value.
    minimumPeriod_ = std::max<std::uint32_t>(1, timers_.minimumPeriod());
    timers_.beginPeriod(minimumPeriod_);
    // Lets stop end the period only once, even when the destructor calls it a second time.
    periodRaised_ = true;
    fillPeriod_.store(updateIntervalMs);
    // A zero countdown makes the first timer tick refill at once.
    countdown_ = 0;
    counterFrequency_ = timers_.counterFrequency();
    // Below 10000 counts per second the refill is not timed, so no overrun can end it.
    counterUsable_ = counterFrequency_ >= kMinimumCounterFrequency;
    latency_.store(0);
    const std::uint32_t now = timers_.nowMs();
    lastCallback_.store(now);
    // Backdating by the spacing lets the first player event post a display update straight away.
    lastDisplayPost_ = now - kDisplayUpdateSpacingMs;
}

bool EventScheduler::startTimer(Refill refill, void* context) {
    refill_ = refill;
    refillContext_ = context;
    const std::uint32_t interval = fillPeriod_.load();
    // The budget is nine update intervals in counter units: a 10 ms interval with a 10 MHz counter
    // gives 900000 counts, so only a refill lasting 90 ms or more counts as an overrun.
    overrunBudget_ = std::uint64_t{interval} * 9 * counterFrequency_ / 1000;
    overruns_ = 0;
    // The timer never runs faster than the minimum period raised in start, and it hands this
    // object to timerCallback.
    timerId_ =
        timers_.startPeriodic(std::max(interval, minimumPeriod_), &timerCallback, this, "sx-audio");
    return timerId_ != 0;
}

void EventScheduler::stop() {
    if (timerId_ != 0) timers_.kill(timerId_);
    timerId_ = 0;
    if (periodRaised_) timers_.endPeriod(minimumPeriod_);
    periodRaised_ = false;
    // Short messages still waiting (note-offs above all) go out now.
    EventDelivery* delivery = delivery_.load();
    // Walks forward from the oldest unread entry, at most one full turn, and stops at the first
    // Free slot.
    std::size_t index = readIndex_.load();
    for (std::size_t n = 0; n < kRingSize; ++n) {
        Entry& entry = ring_[index];
        const auto kind = static_cast<Kind>(entry.kind.load(std::memory_order_acquire));
        if (kind == Kind::Free) break;
        if (kind == Kind::ShortMessage) {
            if (delivery != nullptr)
                delivery->shortMessage(static_cast<std::int32_t>(entry.data[0]), entry.data[1]);
            // Short messages go out whatever their due time. Marking them Cancelled keeps dispatch
            // from sending them again, while player and stored entries stay as they are.
            entry.kind.store(static_cast<std::uint8_t>(Kind::Cancelled), std::memory_order_release);
        }
        index = (index + 1) % kRingSize;
    }
}

EventScheduler::Entry* EventScheduler::claim() {
    // Only the slot at writeIndex_ is tried. When it still holds an unread or cancelled entry the
    // ring counts as full, and no other slot is searched.
    Entry& entry = ring_[writeIndex_];
    if (entry.kind.load(std::memory_order_acquire) != static_cast<std::uint8_t>(Kind::Free))
        return nullptr;
    return &entry;
}

void EventScheduler::publish(Entry& entry, std::uint32_t offsetMs, Kind kind) {
    // The due time counts from the last timer callback, not the current clock, plus the device
    // latency: offset 5, last callback 1000 and latency 80 give 1085.
    entry.due = lastCallback_.load(std::memory_order_relaxed) +
                latency_.load(std::memory_order_relaxed) + offsetMs;
    // Release comes after the payload is written, so the timer thread that acquires the kind also
    // sees due, data and event.
    entry.kind.store(static_cast<std::uint8_t>(kind), std::memory_order_release);
    // writeIndex_ is a plain field that the add methods share with no synchronisation; it moves
    // only after a successful publish.
    writeIndex_ = (writeIndex_ + 1) % kRingSize;
}

bool EventScheduler::addPlayerEvent(std::uint32_t offsetMs, const PlayerEvent& event) {
    Entry* entry = claim();
    if (entry == nullptr) return false;
    entry->event = event;
    publish(*entry, offsetMs, Kind::Player);
    return true;
}

bool EventScheduler::addShortMessage(std::uint32_t offsetMs, std::int32_t port,
                                     std::uint32_t message) {
    Entry* entry = claim();
    if (entry == nullptr) return false;
    // Port -1 survives the trip through uint32 because dispatch and stop cast it back to int32.
    entry->data[0] = static_cast<std::uint32_t>(port);
    entry->data[1] = message;
    publish(*entry, offsetMs, Kind::ShortMessage);
    return true;
}

bool EventScheduler::addStoredMessage(std::uint32_t offsetMs, std::uint32_t slot) {
    Entry* entry = claim();
    if (entry == nullptr) return false;
    entry->data[0] = slot;
    entry->data[1] = 0;
    publish(*entry, offsetMs, Kind::Stored);
    return true;
}

void EventScheduler::cancelPlayerEvents() {
    std::size_t index = readIndex_.load();
    for (std::size_t n = 0; n < kRingSize; ++n) {
        Entry& entry = ring_[index];
        // compare_exchange writes the found kind into expected when it fails, so expected is set
        // again every round.
        auto expected = static_cast<std::uint8_t>(Kind::Player);
        if (entry.kind.load(std::memory_order_acquire) == static_cast<std::uint8_t>(Kind::Free))
            break;
        // Only Player entries change. A cancelled entry stays occupied until dispatch reaches its
        // due time and frees it without sending.
        entry.kind.compare_exchange_strong(expected, static_cast<std::uint8_t>(Kind::Cancelled));
        index = (index + 1) % kRingSize;
    }
}

std::size_t EventScheduler::pending() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kRingSize; ++i) {
        // Counts every slot, not just the run from readIndex_, and gives only a snapshot while the
        // timer may be changing kinds.
        const auto kind = static_cast<Kind>(ring_[i].kind.load());
        if (kind != Kind::Free && kind != Kind::Cancelled) ++count;
    }
    return count;
}

bool EventScheduler::dispatch(std::uint32_t now) {
    EventDelivery* delivery = delivery_.load();
    bool playerEvent = false;
    std::size_t index = readIndex_.load();
    for (;;) {
        Entry& entry = ring_[index];
        const auto kind = static_cast<Kind>(entry.kind.load(std::memory_order_acquire));
        // Entries are taken strictly in ring order: one that is not yet due holds back every later
        // entry, even one already due.
        if (kind == Kind::Free || !reached(now, entry.due)) break;
        // Without a delivery target, due entries are still freed and so are lost.
        if (delivery != nullptr) {
            switch (kind) {
            case Kind::Player:
                delivery->playerEvent(entry.event);
                break;
            case Kind::ShortMessage:
                delivery->shortMessage(static_cast<std::int32_t>(entry.data[0]), entry.data[1]);
                break;
            case Kind::Stored:
                delivery->storedMessage(entry.data[0]);
                break;
            default:
                break;
            }
        }
        // Set for player entries even with no delivery target, so display updates still follow.
        if (kind == Kind::Player) playerEvent = true;
        entry.kind.store(static_cast<std::uint8_t>(Kind::Free), std::memory_order_release);
        index = (index + 1) % kRingSize;
        // Stored at every step so that stop and cancelPlayerEvents start from the first unread
        // entry.
        readIndex_.store(index);
    }
    return playerEvent;
}

void EventScheduler::onTimer() {
    const std::uint32_t now = timers_.nowMs();
    // An unsigned difference still gives the right elapsed time when the millisecond clock wraps.
    const std::uint32_t elapsed = now - lastCallback_.load(std::memory_order_relaxed);
    // Stored before dispatch and refill, so events the refill adds are stamped from this tick.
    lastCallback_.store(now, std::memory_order_relaxed);

    const bool playerEvent = dispatch(now);

    const std::uint32_t period = fillPeriod_.load();
    if (period != 0 && refill_ != nullptr) {
        // With a 20 ms period and 5 ms ticks, the countdown goes 0 (refill, reset to 20), then 15,
        // 10, 5, 0 (refill): one refill every four ticks.
        countdown_ -= static_cast<std::int32_t>(elapsed);
        if (countdown_ < 1) {
            countdown_ = static_cast<std::int32_t>(period);
            if (counterUsable_) {
                const std::uint64_t before = timers_.counter();
                refill_(refillContext_);
                const std::uint64_t took = timers_.counter() - before;
                // fetch_add returns the old count, so the 21st overrun in a row sets the fill
                // period to 0. refilling() then stays false until start sets the period again.
                if (took >= overrunBudget_) {
                    // A machine that cannot keep up stops refilling rather
                    // than starving everything else.
                    if (overruns_.fetch_add(1) + 1 > kMaxOverruns) fillPeriod_.store(0);
                } else {
                    // One refill under budget resets the count, so only overruns in a row end
                    // refilling.
                    overruns_ = 0;
                }
            } else {
                refill_(refillContext_);
            }
        }
    }

    DisplayUpdateTarget* display = display_.load();
    // Posts only for ticks that delivered a player event, while no update is pending, and at least
    // 40 ms after the last post: at most 25 posts per second.
    if (playerEvent && display != nullptr && !display->displayUpdatePending() &&
        now - lastDisplayPost_ >= kDisplayUpdateSpacingMs) {
        display->postDisplayUpdate();
        lastDisplayPost_ = now;
    }
}

void EventScheduler::timerCallback(void* context) {
    // context is the this pointer that startTimer gave the timer service.
    static_cast<EventScheduler*>(context)->onTimer();
}

} // namespace sx
