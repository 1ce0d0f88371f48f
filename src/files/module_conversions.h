#pragma once
// The fix-ups the loader applies to what older files mean: volumes of
// command 0x0C, the old three-octave note range and the eight-channel mode.

namespace sx {

class Block;
class Module;

// Every page: command 0x0C's volume into the 0..127 scale (decimal digits
// unless `hexVolumes`).
void fixBlockVolumes(Block& block, bool hexVolumes);
// Notes of the old three-octave range moved into today's, and the old
// stereo layout; `version0` raises MIDI instruments' notes too.
void convertThreeOctaves(Module& module, bool version0);
// Tempos of the old eight-channel mode turned into BPM.
void convertEightChannels(Module& module);

} // namespace sx
