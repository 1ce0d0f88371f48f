#include "player/player.h"

#include "model/sample_data.h"
#include "model/song.h"

#include <algorithm>

namespace sx {

// ------------------------------------------------------------ model hooks

void Player::stopVoicesUsing(const void* begin, std::size_t bytes) {
    std::lock_guard audio(audioLock());
    mixer_.stopVoicesUsing(begin, bytes);
    // A preview not started yet must not start on memory that is going.
    if (previewPending_ && preview_.sample != nullptr) {
        const auto* first = static_cast<const std::byte*>(begin);
        const std::byte* left = preview_.sample->channelData(0);
        if (left != nullptr && left >= first && left < first + bytes) {
            preview_.sample = nullptr;
            previewPending_ = false;
        }
    }
}

void Player::currentSongChanged(Song&) {
    // The position and effect groups in use belong to the old song: a song
    // change ends playing rather than reading a song that may be deleted.
    if (mixer_.active()) stop();
}

void Player::mixSettingsChanged(Song& changed) {
    // Another song (one an import is building, say) leaves the sound alone.
    if (!mixer_.active() || &changed != song()) return;
    // Soft clipping is the device output's conversion, chosen when it opens:
    // only a change of it reopens the output (one click of the song's flag).
    if (changed.flag(songflag::SoftClipping) != softClipStarted_ && outputMutex_.owned()) {
        reopen();
        return;
    }
    // The mixer swaps in tables built for the new level; sound output goes
    // on (reopening the device here left a gap at every step of the dialog).
    mixer_.setMixLevel(static_cast<std::uint32_t>(std::max<int>(changed.volumeAdjust(), 1)),
                       changed.flag(songflag::FreePanning));
}

void Player::gmModeChanged(Song& song, bool on) {
    midi_->gmModeChanged(song, on);
}

void Player::midiRoutingChanged() {
    midi_->routingChanged();
}

} // namespace sx
