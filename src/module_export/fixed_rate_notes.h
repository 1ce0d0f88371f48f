#pragma once
// Notes at a fixed rate ("11k", "22k", "44k", and "DEF" at the
// instrument's default frequency) have no counterpart in the trackers,
// whose notes all follow the sample's tuning, and the nearest note of the
// pitch table is off by up to a sixteenth of a semitone: enough to smear a
// drum of noise. A slot that the song plays only at one fixed rate is made
// to play exactly as it did: its sample is resampled (by holding values, as
// our mixer reads them) to a rate of the pitch table about four times as
// high, and its notes become that pitch.

#include <cstddef>

namespace sx {

class Module;

// Changes the module's current song and slots in place (a copy being
// exported). Returns the number of slots retuned.
std::size_t retuneFixedRateSlots(Module& module);

} // namespace sx
