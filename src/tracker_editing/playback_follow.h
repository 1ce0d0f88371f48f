#pragma once
// What the desktop program does with the player while the user works: the
// cursor follows the heard position, and a failure to start sound is shown
// once, not once per key.

#include "model/song_position.h"

#include <functional>
#include <optional>

namespace sx {

class Module;

// Copies each heard position into the current song's position, so that the
// cursor follows playback, except while frozen (the program is inactive
// and "Misc Options: Freeze Scrolling when Inactive" is set) or while the
// user has following switched off ("Display Options: Follow Song").
class PlaybackFollower {
public:
    void setFrozen(bool frozen) { frozen_ = frozen; }
    [[nodiscard]] bool frozen() const { return frozen_; }
    void setFollowing(bool following) { following_ = following; }
    [[nodiscard]] bool following() const { return following_; }
    // Returns whether the position was copied. The position is kept either
    // way: it is where the play line is drawn, since the player reads ahead
    // of the sound by the device's buffer.
    bool positionHeard(Module& module, const PositionSnapshot& heard);
    // The last position heard since sound last started or stopped.
    [[nodiscard]] const std::optional<PositionSnapshot>& heard() const { return heard_; }
    void forgetHeard() { heard_.reset(); }

private:
    bool frozen_ = false;
    bool following_ = true;
    std::optional<PositionSnapshot> heard_;
};

// Runs the starts of sound output (play commands, a note typed with sound
// off). The first failure shows its message box; further failures only put
// the text on the status line, until a start succeeds again.
class SoundStartReporter {
public:
    // Returns whether `start` succeeded. Only SX_Error failures are caught.
    bool run(const std::function<void()>& start);
    [[nodiscard]] bool failing() const { return failing_; }

private:
    bool failing_ = false;
};

} // namespace sx
