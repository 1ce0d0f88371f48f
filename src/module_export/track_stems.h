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

#include <functional>

namespace sx {

class ExportReport;
class Module;

// Records the current song's synthsound tracks into samples, in place (on
// a copy being exported). False, with the module unchanged, when the
// samples would need more instruments than the module's free slots (and
// the format's instruments) hold: notes are then recorded one by one.
bool recordSynthTracks(Module& module, TrackerFormat format, ExportReport& report,
                       const std::function<bool()>& cancelled);

} // namespace sx
