#pragma once
// The play position of the sound the sample editor watches, handed from
// the audio thread to the window without waiting or allocating: the mixer
// stores the position in atomics once per fill; the window reads them on a
// timer while it is shown.

#include "audio/voice_watcher.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace sx::ui {

class PlayCursorWatch final : public VoiceWatcher {
public:
    // The audio thread. (0, 0) ends the watch.
    void postVoicePosition(std::uint32_t parameter, std::int32_t position) override {
        if (parameter == 0) {
            active_.store(false, std::memory_order_relaxed);
            return;
        }
        position_.store(position, std::memory_order_relaxed);
        active_.store(true, std::memory_order_release);
    }
    // The main thread: the frame playing, while a watched sound plays.
    [[nodiscard]] std::optional<std::uint32_t> position() const {
        if (!active_.load(std::memory_order_acquire)) return std::nullopt;
        const std::int32_t frame = position_.load(std::memory_order_relaxed);
        return frame < 0 ? 0u : static_cast<std::uint32_t>(frame);
    }
    void clear() { active_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> active_{false};
    std::atomic<std::int32_t> position_{0};
};

} // namespace sx::ui
