#pragma once
// FastTracker 2 instruments' envelopes, fade-out and auto-vibrato, from the
// part of the instrument header after the key map.

#include "model/envelope.h"

#include <cstdint>
#include <span>

namespace sx {

// Where that part starts, from the instrument's start, and how long it is.
inline constexpr std::uint32_t kXmEnvelopeOffset = 129;
inline constexpr std::uint32_t kXmEnvelopeBytes = 112;

// The envelopes a region of kXmEnvelopeBytes describes: up to 12 points
// per envelope (volume 0..64; panning 0..64 around 32), a sustain point
// and a loop; the fade-out (FastTracker's 32768 steps become our 65536);
// the vibrato's type (sine, square, ramp down, ramp up), sweep, depth and
// rate. A shorter region (a writer that cut the header) gives none.
[[nodiscard]] InstrumentEnvelopes parseXmEnvelopes(std::span<const std::uint8_t> region);

} // namespace sx
