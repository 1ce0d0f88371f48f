#pragma once
// The synthsound program runtime's entry points, called by the player for
// tracks whose last note was a synthetic or hybrid sound.

#include <cstdint>

namespace sx {

class Player;
class SynthSound;
struct TrackState;

// A note of a synthetic or hybrid sound starts on the track (note index n).
void synthStart(Player& player, int track, TrackState& state, const SynthSound& sound, int note);
// The hold ran out or a note-off was read: the volume program continues at
// the latched decay.
void synthRelease(TrackState& state);
// One tick of both programs; returns the rate in Hz (0 when the sound has
// stopped) and may set the track's volume override.
std::int32_t synthRate(Player& player, int track, TrackState& state);

} // namespace sx
