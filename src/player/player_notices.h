#pragma once
// What the player's threads have to tell the main thread: the song stopped
// by itself, the output lost its buffer, the position now heard, how often
// the device skipped, a synthsound program's warning. The audio thread never
// calls the listener itself (it may allocate, lock or draw): it marks the
// notice here, in fixed atomic slots that never wait and never allocate,
// and the main thread delivers what is marked (Player::deliverNotices).
// Each slot keeps the newest value only, so a burst of notices is one
// delivery and nothing can overflow.

#include "model/song_position.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace sx {

class PlayerListener;

class PlayerNotices {
public:
    // Set from the filling thread (under the audio lock).
    void songStopped() noexcept { stopped_.store(true, std::memory_order_release); }
    void stopRequested() noexcept { stopRequested_.store(true, std::memory_order_release); }
    // `text` is a constant that lives for the run; the first since the last
    // delivery is kept.
    void warning(const std::string_view* text) noexcept;
    // From the output's timer thread (the one writer of each).
    void positionHeard(const PositionSnapshot& position) noexcept;
    void soundSkipped(std::uint32_t skips) noexcept;

    // The main thread: hands what was marked to the listener (may be null:
    // the notices are dropped) and posts a warning through the message sink.
    void deliver(PlayerListener* listener);
    // Forgets a position not yet delivered (a new start).
    void forgetPosition() noexcept;
    [[nodiscard]] bool pending() const noexcept;

private:
    // The heard position as words behind a sequence count (odd while the
    // one writer changes them), so that a reader never sees half of one.
    static constexpr std::size_t kWords = 6;
    using Words = std::array<std::uint32_t, kWords>;
    bool takePosition(PositionSnapshot& position) noexcept;

    std::atomic<bool> stopped_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<const std::string_view*> warning_{nullptr};
    std::atomic<std::uint32_t> skips_{0};
    std::atomic<bool> skipped_{false};
    std::atomic<std::uint32_t> positionSequence_{0};
    std::uint32_t positionDelivered_ = 0; // the main thread's own
    std::array<std::atomic<std::uint32_t>, kWords> position_{};
};

} // namespace sx
