#pragma once
// How loud a song written in a tracker format plays when it is read back at
// its format's level: the importers give a voice at full volume a share of
// full scale that depends only on the format and the channels. The song's
// own level (volume adjust, master volume, track volumes, and whether
// leveling raised or lowered it when it was imported) is carried by the
// format's own level fields where it has them (IT's mix and global volume)
// and by the samples' values otherwise.

#include "files/export/tracker_format.h"

#include <cstdint>

namespace sx {

class Song;

struct ExportLevel {
    double sampleGain = 1; // every sample value is multiplied by this
    int itMixVolume = 128;
    int itGlobalVolume = 128;
};

// `channels`: the channels of the file; `trackVolume`: the volume (0..64)
// the file gives every track (MOD and XM have none of their own; IT keeps
// each track's, pass 64).
[[nodiscard]] ExportLevel exportLevel(const Song& song, TrackerFormat format, int channels,
                                      int trackVolume);

// The volume adjust the song plays with before leveling (its own when it
// was not leveled).
[[nodiscard]] double unleveledVolumeAdjust(const Song& song);

} // namespace sx
