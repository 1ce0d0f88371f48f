#pragma once
// What the recordings of synthsounds and the retuned samples share: the
// rate of the pitch table a sample plays at, and reading a recording
// between its frames.

#include <optional>
#include <span>

namespace sx {

struct TableTuning {
    int index = 0; // pitch index 0..126
    int finetune = 0;
};

// The tuning whose rate is nearest to `rate` among those that a rate in Hz
// reads back as (IT keeps a sample's tuning as a rate); only at `index`
// when one is given. None when no tuning qualifies.
[[nodiscard]] std::optional<TableTuning> tuningNearRate(double rate,
                                                        std::optional<int> index = std::nullopt);

// The value at a fractional frame, by Catmull-Rom interpolation (frames
// beyond the ends repeat the ends).
[[nodiscard]] double interpolateAt(std::span<const double> values, double at);

} // namespace sx
