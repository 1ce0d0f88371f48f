/*
 * Finds the pitch-table index and finetune whose rate is nearest a given rate, and reads a value
 * between samples by cubic interpolation.
 */
#include "module_export/resampling.h"

#include "files/import/rate_tuning.h"
#include "files/note_rates.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

constexpr int kPitchIndexes = 127;
constexpr int kReferenceIndex = 36; // "C-4", the note a transpose of 0 plays at the rate

} // namespace

// Tries every finetune from −8 to 7 at every index, or only at `index` when one is given. It keeps
// only pairs that tuningForRate maps back to the same transpose and finetune. On a tie in
// distance, the first pair found wins; with no pair kept, it returns nullopt.
std::optional<TableTuning> tuningNearRate(double rate, std::optional<int> index) {
    std::optional<TableTuning> best;
    double distance = 0;
    for (int i = 0; i < kPitchIndexes; ++i) {
        if (index && i != *index) continue;
        for (int finetune = -8; finetune <= 7; ++finetune) {
            const std::uint32_t hz = pitchTableRate(i, finetune);
            const RateTuning back = tuningForRate(hz);
            if (back.transpose != i - kReferenceIndex || back.finetune != finetune) continue;
            const double d = std::abs(hz - rate);
            if (!best || d < distance) {
                best = TableTuning{i, finetune};
                distance = d;
            }
        }
    }
    return best;
}

// Catmull-Rom cubic between values[i] and values[i + 1]: t = 0 returns values[i], and neighbours
// past either end repeat the end value.
double interpolateAt(std::span<const double> values, double at) {
    if (values.empty()) return 0;
    const auto i = static_cast<std::ptrdiff_t>(std::floor(at));
    const double t = at - static_cast<double>(i);
    const auto value = [&](std::ptrdiff_t k) {
        k = std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(values.size()) - 1);
        return values[static_cast<std::size_t>(k)];
    };
    const double p0 = value(i - 1), p1 = value(i), p2 = value(i + 1), p3 = value(i + 2);
    return p1 + 0.5 * t *
                    (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

} // namespace sx
