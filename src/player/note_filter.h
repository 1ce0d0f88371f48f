#pragma once
// The note filter of imported songs (Impulse Tracker's resonant low-pass,
// which plays per note): its cutoff and resonance run 0..127.
//
// A cutoff value v sounds at 110 × 2^(0.25 + v / 24) Hz: 24 values make an
// octave, from about 131 Hz (0) to about 5.1 kHz (127). A resonance r lifts
// the response at the cutoff by r × 24 / 128 dB: the filter's quality
// factor is 2^-1/2 × 10^(dB / 20), from 0.71 (no peak) to about 11. A
// filter envelope (a pitch envelope that moves the filter) scales the
// cutoff value by (e + 32) / 64 for an envelope value e of -32..32: its top
// leaves the cutoff as set, its middle halves it, its bottom closes it.
// Cutoff 127 without resonance and without a filter envelope is no filter.

#include <cstdint>

namespace sx {

[[nodiscard]] double noteFilterHz(double cutoff);
[[nodiscard]] double noteFilterQ(int resonance);
// The cutoff value a filter envelope makes of `cutoff`; `envelope` is its
// value in 1/256 units (-32 × 256 .. 32 × 256).
[[nodiscard]] double envelopeCutoff(int cutoff, int envelope);

} // namespace sx
