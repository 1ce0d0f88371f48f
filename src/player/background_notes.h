#pragma once
// Notes that a new note replaced on their track but that play on (the
// instrument's new-note action): each in a background voice of the mixer
// (Mixer::moveToBackground), with what the player needs to go on shaping
// it tick by tick. The player keeps one per pool voice, preallocated:
// nothing here allocates.

#include "audio/mixer.h"
#include "player/envelope_runtime.h"

#include <array>
#include <cstdint>

namespace sx {

struct BackgroundNote {
    bool active = false;
    std::uint8_t track = 0;
    std::uint32_t slot = 0;  // the instrument slot it plays
    std::uint8_t group = 0;  // its instrument group (duplicate check)
    std::uint8_t note = 0;   // transposed note + 1 (duplicate check)
    std::uint8_t volume = 0; // 0..127, before track, song and envelopes
    std::uint32_t decay = 0; // our decay, for a release without a volume envelope
    std::uint32_t fadeStep = 0;
    std::int32_t frequency = 0;
    std::uint8_t filterCutoff = 127;
    std::uint8_t filterResonance = 0;
    TrackEnvelopes envelopes;
};

using BackgroundNotes = std::array<BackgroundNote, Mixer::kBackgroundVoices>;

} // namespace sx
