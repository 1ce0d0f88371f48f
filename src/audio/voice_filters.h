#pragma once
// The voices' own resonant filters (an imported note's filter, which plays
// per note rather than per effect group). A filtered voice is mixed into a
// scratch buffer, filtered and added to its group's buffer; a voice without
// a filter mixes straight into the group as ever, so a song that uses none
// pays nothing. Internal to sx_audio: the mixer holds one, allocated with
// it, for every voice slot.

#include "audio/audio_kernels.h"

#include <array>
#include <cstdint>

namespace sx {

// A biquad's coefficients for a cutoff in Hz (kept between 1 Hz and
// 50 Hz below half the rate) and quality factor, low-pass or high-pass.
// The history is left alone.
void setBiquadCoefficients(BiquadFilter& filter, bool highPass, double cutoff, double q,
                           std::uint32_t rate);

struct MixVoice;

// A filtered voice of a piece, mixed after the others.
struct FilteredVoice {
    MixVoice* voice = nullptr;
    int index = 0;
    std::int32_t* out = nullptr; // the voice's place in its group's buffer
    std::uint32_t* level = nullptr;
};

template <std::size_t Voices> struct VoiceFilters {
    // Frames mixed and filtered at a time.
    static constexpr std::uint32_t kScratchFrames = 256;

    std::array<bool, Voices> on{};
    std::array<BiquadFilter, Voices> filters{};
    // Where two filtered voices are mixed before they join their groups
    // (stereo): their filters run side by side, each hiding the other's
    // wait for its last output.
    alignas(32) std::array<std::array<std::int32_t, kScratchFrames * 2>, 2> scratch{};
    std::array<FilteredVoice, Voices> waiting{};
    std::size_t waitingCount = 0;
};

} // namespace sx
