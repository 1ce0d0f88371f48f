#pragma once
// Model changes reported off the main thread, or from inside the mixer's
// fill (the player's tick: a tempo command, a track's pan, an instrument's
// volume, a filter sweep's coefficients), are not delivered there: they are
// marked here, and the main thread takes them (deliverPostedChanges in
// change_notifier.h) and delivers each once. Marking never waits and never
// allocates, from any number of threads: one atomic word of index bits per
// kind of change, so a change made every tick is one delivery per take and
// nothing can overflow. The windows then read the values back from the
// model, whose play-time fields are atomics (play_time_value.h).

#include "model/change_notifier.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace sx {

class PostedChanges {
public:
    // Indices 0..63 are kept apart; any other (-1, a block beyond 63) marks
    // the kind as a whole, delivered with index -1. A cell area is not kept:
    // the block is delivered whole.
    void mark(const ChangeEvent& change) noexcept;
    [[nodiscard]] bool pending() const noexcept;
    // Calls `deliver` for each marked change (by kind, then index) and
    // clears it. The main thread's.
    template <typename Deliver> void take(Deliver&& deliver) {
        if (!any_.exchange(false, std::memory_order_acquire)) return;
        for (std::size_t kind = 0; kind < kKinds; ++kind) {
            const auto what = static_cast<ModelChange>(kind);
            if (whole_[kind].exchange(false, std::memory_order_acquire)) deliver(eventOf(what, -1));
            std::uint64_t bits = indexed_[kind].exchange(0, std::memory_order_acquire);
            for (int index = 0; bits != 0; ++index, bits >>= 1)
                if ((bits & 1) != 0) deliver(eventOf(what, index));
        }
    }

private:
    static constexpr std::size_t kKinds = static_cast<std::size_t>(ModelChange::Module) + 1;
    static ChangeEvent eventOf(ModelChange what, int index);

    std::array<std::atomic<std::uint64_t>, kKinds> indexed_{};
    std::array<std::atomic<bool>, kKinds> whole_{};
    std::atomic<bool> any_{false};
};

// The program's record of posted changes (what notifyChange marks).
PostedChanges& postedChanges();

} // namespace sx
