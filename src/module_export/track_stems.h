#pragma once
// The tracks that play synthsounds and hybrids, recorded as they sound in
// the song. A synthsound's programs carry their state from note to note
// (the waveform runs on, the volume program starts where the last note left
// it), and the track's effect group may filter or echo it: a recording of
// one note cannot play that back. Each such track is recorded alone through
// the whole song, once; the recording is cut where each sequence position
// begins, and each piece becomes a sample that the track starts there.
// Pieces that sound the same share a sample.

#include "files/export/tracker_format.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace sx {

class ExportReport;
class Module;

// Records the current song's synthsound tracks into samples, in place (on
// a copy being exported). False, with the module unchanged, when the
// samples would need more instruments than the module's free slots (and
// the format's instruments) hold: notes are then recorded one by one.
// Blocks are added for the positions that start a recording: `origins`
// receives, for every block of the changed song, the block it was made
// from, so that losses are reported where the user has them.
bool recordSynthTracks(Module& module, TrackerFormat format, ExportReport& report,
                       const std::function<bool()>& cancelled, std::vector<std::size_t>& origins);

} // namespace sx
