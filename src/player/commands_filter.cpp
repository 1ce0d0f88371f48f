// The filter commands on the track's effect group, and the filter sweep.
#include "player/command_support.h"
#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/effect_groups.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

// The sweep works on a logarithmic 16-bit scale: 65536 is 22050 Hz and every
// 65536 / 7 steps lower is one octave down.
constexpr double kTopHz = 22050.0;
constexpr std::int32_t kScaleTop = 65536;

std::int32_t scaleOfHz(std::uint32_t hz) {
    if (hz == 0) return 0;
    return static_cast<std::int32_t>(std::log2(hz / kTopHz) * kScaleTop / 7.0 + kScaleTop);
}

std::uint32_t hzOfScale(std::int32_t value) {
    return static_cast<std::uint32_t>(kTopHz * std::exp2(7.0 * (value - kScaleTop) / kScaleTop));
}

// [23] Filter Sweep: towards (d1 + 1) × 256 by d2 × 20 per step.
void filterSweep(Player&, int, TrackState& state, const CommandCell& cell) {
    if (cell.argument() == 0) {
        state.sweepTarget = 0;
        return;
    }
    state.sweepTarget = (cell.levelHigh + 1) * 256;
    state.sweepSpeed = static_cast<std::uint16_t>(cell.levelLow * 20);
    state.sweepValue = 0;
}

// [24] Set Filter Cutoff Freq: 0 switches the filter off.
void filterCutoff(Player& player, int track, TrackState& state, const CommandCell& cell) {
    if (EffectGroup* group = command::trackFilter(player, track)) {
        if (cell.argument() == 0)
            group->filterOff();
        else
            group->setCutoff(cell.argument());
    }
    state.sweepTarget = 0;
}

// [25] Set Filter Type/Resonance: resonance from the top 12 bits, type from
// the low nibble (1 low-pass, 2 high-pass).
void filterTypeResonance(Player& player, int track, TrackState&, const CommandCell& cell) {
    EffectGroup* group = command::trackFilter(player, track);
    if (group == nullptr) return;
    group->setResonance(cell.argument() >> 4);
    switch (cell.levelLow & 0x0F) {
    case 1:
        group->setFilterType(FilterType::LowPass);
        break;
    case 2:
        group->setFilterType(FilterType::HighPass);
        break;
    default:
        break;
    }
}

} // namespace

void filterSweepStep(Player& player, int track, TrackState& state) {
    EffectGroup* group = command::trackFilter(player, track);
    if (group == nullptr) return;
    if (state.sweepValue == 0) state.sweepValue = std::max(scaleOfHz(group->cutoff), 1);
    if (state.sweepTarget < state.sweepValue) {
        state.sweepValue = std::max({state.sweepValue - state.sweepSpeed, state.sweepTarget, 0});
    } else if (state.sweepValue < state.sweepTarget) {
        state.sweepValue =
            std::min({state.sweepValue + state.sweepSpeed, state.sweepTarget, kScaleTop});
    } else {
        state.sweepTarget = 0; // the sweep ends with this step
    }
    group->setCutoff(hzOfScale(state.sweepValue));
}

namespace command {
void addFilterCommands(CommandTable& table) {
    table[cmd::FilterSweep].firstTick = filterSweep;
    table[cmd::FilterCutoff].firstTick = filterCutoff;
    table[cmd::FilterTypeResonance].firstTick = filterTypeResonance;
}
} // namespace command

} // namespace sx
