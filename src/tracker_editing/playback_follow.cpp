/*
 * Mirrors the heard play position into the current song's position and guards sound starts, so
 * that repeated start failures after the first reach the status line only.
 */
#include "tracker_editing/playback_follow.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "model/change_notifier.h"
#include "model/module.h"

namespace sx {

bool PlaybackFollower::positionHeard(Module& module, const PositionSnapshot& heard) {
    heard_ = heard;
    if (frozen_ || !following_) return false;
    SongPosition& position = module.currentSong().position();
    position.setSeveral(heard.section, heard.sequence, heard.position, heard.block, heard.line);
    // Listeners hear of a position change only when the position was actually copied.
    notifyChange(ModelChange::Position);
    return true;
}

bool SoundStartReporter::run(const std::function<void()>& start) {
    try {
        start();
    } catch (const SX_Error& error) {
        if (failing_) {
            showStatus(error.text());
        } else {
            failing_ = true;
            error.report();
        }
        return false;
    }
    failing_ = false;
    return true;
}

} // namespace sx
