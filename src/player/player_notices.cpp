/*
 * Passes notices from the player's threads to the main thread through atomic slots that never
 * lock. Flags are stored with release and taken by deliver with acquire exchanges. A warning keeps
 * the first pointer set since the last delivery. The heard position is published as six words
 * behind a sequence count that is odd while its one writer changes them. deliver empties every
 * slot even when the listener is null, posts any warning through the message sink, then calls the
 * listener in a fixed order.
 */
#include "player/player_notices.h"

#include "player/player_hooks.h"

#include "app/message_sink.h"

#include <string>

namespace sx {

void PlayerNotices::warning(const std::string_view* text) noexcept {
    // Compare-exchange from null only, so a waiting warning is kept and later ones are dropped
    // until deliver swaps it back to null.
    const std::string_view* none = nullptr;
    warning_.compare_exchange_strong(none, text, std::memory_order_release,
                                     std::memory_order_relaxed);
}

void PlayerNotices::positionHeard(const PositionSnapshot& position) noexcept {
    const Words words{position.section,
                      position.sequence,
                      position.position,
                      position.block,
                      static_cast<std::uint32_t>(position.line),
                      position.blockMode ? 1u : 0u};
    // With one writer, a plain load and store bump the count. It goes odd here (4 to 5) and even
    // again (6) after the words.
    const std::uint32_t sequence = positionSequence_.load(std::memory_order_relaxed);
    positionSequence_.store(sequence + 1, std::memory_order_relaxed);
    // Each word is released: a reader that takes a new word also sees the
    // odd count stored before it, and reads again. (No fences: the thread
    // sanitizer does not see them.)
    for (std::size_t i = 0; i < kWords; ++i)
        position_[i].store(words[i], std::memory_order_release);
    positionSequence_.store(sequence + 2, std::memory_order_release);
}

bool PlayerNotices::takePosition(PositionSnapshot& position) noexcept {
    for (;;) {
        const std::uint32_t before = positionSequence_.load(std::memory_order_acquire);
        // An even count equal to the one last delivered means nothing new.
        if (before == positionDelivered_) return false;
        // An odd count means the writer is mid-update; the loop spins until it finishes.
        if ((before & 1) != 0) continue; // the writer is in the middle of it
        Words words{};
        // Acquired, so that the count is read again after the words.
        for (std::size_t i = 0; i < kWords; ++i)
            words[i] = position_[i].load(std::memory_order_acquire);
        // A changed count means a write overlapped the reads, so the words are read again.
        if (positionSequence_.load(std::memory_order_relaxed) != before) continue;
        // Remembering the count makes each position deliver only once.
        positionDelivered_ = before;
        position = PositionSnapshot{
            words[0],     words[1], words[2], words[3], static_cast<std::int32_t>(words[4]),
            words[5] != 0};
        return true;
    }
}

void PlayerNotices::forgetPosition() noexcept {
    // Taking it marks it delivered, so deliver will not report the dropped position.
    PositionSnapshot dropped;
    (void)takePosition(dropped);
}

void PlayerNotices::soundSkipped(std::uint32_t skips) noexcept {
    // The count is stored before the flag is released, so a reader that acquires the flag sees
    // this count.
    skips_.store(skips, std::memory_order_relaxed);
    skipped_.store(true, std::memory_order_release);
}

bool PlayerNotices::pending() const noexcept {
    return stopped_.load(std::memory_order_acquire) ||
           stopRequested_.load(std::memory_order_acquire) ||
           warning_.load(std::memory_order_acquire) != nullptr ||
           skipped_.load(std::memory_order_acquire) ||
           positionSequence_.load(std::memory_order_acquire) != positionDelivered_;
}

void PlayerNotices::deliver(PlayerListener* listener) {
    // The warning is posted whether or not there is a listener.
    if (const std::string_view* text = warning_.exchange(nullptr, std::memory_order_acquire))
        messageSink().post(
            Message{std::string(*text), std::string(kMessageTitle), MessageIcon::Warning});
    PositionSnapshot heard;
    const bool positionNew = takePosition(heard);
    const bool skipped = skipped_.exchange(false, std::memory_order_acquire);
    const std::uint32_t skips = skips_.load(std::memory_order_relaxed);
    const bool stopped = stopped_.exchange(false, std::memory_order_acquire);
    const bool stopWanted = stopRequested_.exchange(false, std::memory_order_acquire);
    // Every slot was emptied above, so with no listener these notices are lost.
    if (listener == nullptr) return;
    // In the order they happen: a position heard comes before the end.
    if (positionNew) listener->positionHeard(heard);
    if (skipped) listener->soundSkipped(skips);
    if (stopped) listener->playStateChanged(PlayState::Stopped);
    if (stopWanted) listener->stopRequested();
}

} // namespace sx
