/*
 * Maps the note filter's 0..127 values to sound: a cutoff to Hz, a resonance to a quality factor,
 * and an envelope value to a scaled cutoff.
 */
#include "player/note_filter.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

constexpr double kBaseHz = 110.0;
constexpr double kValuesPerOctave = 24.0;
constexpr double kOctaveOffset = 0.25;
constexpr double kMostResonanceDb = 24.0;
constexpr double kResonanceSteps = 128.0;
constexpr double kEnvelopeFine = 256.0;
constexpr double kEnvelopeHalf = 32.0;

} // namespace

double noteFilterHz(double cutoff) {
    return kBaseHz * std::exp2(kOctaveOffset + cutoff / kValuesPerOctave);
}

double noteFilterQ(int resonance) {
    // Resonance is clamped first, so 200 counts as 127 and gives 127 × 24 / 128 ≈ 23.8 dB.
    const double db = std::clamp(resonance, 0, 127) * kMostResonanceDb / kResonanceSteps;
    return std::sqrt(0.5) * std::pow(10.0, db / 20);
}

double envelopeCutoff(int cutoff, int envelope) {
    const double e = std::clamp(envelope / kEnvelopeFine, -kEnvelopeHalf, kEnvelopeHalf);
    return cutoff * (e + kEnvelopeHalf) / (2 * kEnvelopeHalf);
}

} // namespace sx
