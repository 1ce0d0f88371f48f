#pragma once
// A note's loudness on a track: the mixer's voice volume and a MIDI note's
// velocity both come from it.

#include "model/song.h"

namespace sx {

// One step of a note's volume in trackLevel's units: full track and master
// volume (64 each) leave the note's volume as it is.
inline constexpr int kTrackLevelUnit = 64 * 64;

// The note's volume (0..127) times the song's track volume (0..255) and
// master volume (1..64).
[[nodiscard]] inline int trackLevel(const Song& song, int track, int volume) {
    return volume * song.trackVolume(track) * song.masterVolume();
}

} // namespace sx
