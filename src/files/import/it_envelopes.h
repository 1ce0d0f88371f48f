#pragma once
// Impulse Tracker's envelopes, fade-out, new-note action, duplicate check
// and filter (kept by its instruments) and auto-vibrato (kept by its
// samples). Our slots hold IT's samples, so each slot takes these of the
// first instrument whose note-to-sample map plays its sample.

#include "model/envelope.h"
#include "model/note_behaviour.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sx {

class Module;
class ModuleFile;

// What one IT instrument gives the slots of the samples it plays.
struct ItInstrumentEnvelopes {
    InstrumentEnvelopes envelopes;  // volume, panning, pitch (or filter) and fade-out
    NoteBehaviour behaviour;        // its group is the instrument's number
    std::array<bool, 63> samples{}; // the samples (1..63, as slots 0..62) its map plays
};

// The instruments (new format, at `offsets`) as far as the file holds them;
// an instrument whose header is cut short gives none. Volume values 0..64,
// panning and pitch -32..32 (pitch in half semitones); up to 25 points with
// a loop and a sustain loop; a filter envelope in place of the pitch one
// moves the filter (pitchIsFilter). Every volume envelope fades the note
// at its end. Fade-out f (of IT's 1024) becomes f × 64 of our 65536. A
// fade-out without a volume envelope gets a flat one held at its first
// point, so that a note-off fades the note as IT does.
[[nodiscard]] std::vector<ItInstrumentEnvelopes>
readItEnvelopes(ModuleFile& file, const std::vector<std::uint32_t>& offsets);

// Gives every slot the envelopes and note behaviour of the first
// instrument that plays its sample; the slot's auto-vibrato stays.
void applyItEnvelopes(Module& module, const std::vector<ItInstrumentEnvelopes>& instruments);

// A sample header's vibrato bytes (speed 0..64, depth 0..64, rate 0..64,
// type: sine, ramp down, square, random) as the slot's auto-vibrato. The
// rate is how fast the depth builds up: rate/256 of a depth unit a tick,
// so the full depth d takes d × 256 / rate ticks; rate 0 gives it at once.
[[nodiscard]] AutoVibrato itSampleVibrato(std::span<const std::uint8_t, 4> bytes);

} // namespace sx
