/*
 * Slides a frequency by a fixed pitch interval per unit, and steps portamento towards its target
 * without passing it.
 */
#include "player/linear_slides.h"

#include "player/track_state.h"

#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace sx::command {

std::int32_t slideLinear(std::int32_t frequency, std::int64_t units) {
    if (frequency <= 0 || units == 0) return frequency;
    const double octaves =
        static_cast<double>(units) / static_cast<double>(12 * kLinearUnitsPerSemitone);
    // units / (12 × 4096) is octaves: 4096 units, one semitone, take 8363 Hz to round(8363 ×
    // 2^(1/12)) = 8860.
    auto next = static_cast<std::int64_t>(std::llround(frequency * std::exp2(octaves)));
    if (next == frequency) next += units > 0 ? 1 : -1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 1, Mixer::kMaxRate));
}

void linearPortamentoStep(TrackState& state) {
    const std::int32_t target = state.portamentoTarget;
    if (target == 0 || state.frequency <= 0) return;
    const std::int64_t speed = state.portamentoSpeed;
    if (target < state.frequency) {
        // Clamping to the target makes the last step land on it exactly, which clears the target
        // below: 8000 Hz towards 8100 at speed 4096 reaches 8100 in one step.
        state.frequency = std::max(slideLinear(state.frequency, -speed), target);
    } else {
        state.frequency = std::min(slideLinear(state.frequency, speed), target);
    }
    if (state.frequency == target) state.portamentoTarget = 0;
}

} // namespace sx::command
