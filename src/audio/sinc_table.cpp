#include "audio/sinc_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sx {

namespace {

// The modified Bessel function of the first kind, order 0 (its series
// converges quickly for the window's arguments).
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= quarter / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The weight at distance `d` frames from the read position.
double weight(double d, double cutoff) {
    constexpr double half = SincTable::kTaps / 2.0;
    const double r = d / half;
    if (r <= -1.0 || r >= 1.0) return 0.0;
    const double window =
        besselI0(kSincKaiserBeta * std::sqrt(1.0 - r * r)) / besselI0(kSincKaiserBeta);
    const double x = std::numbers::pi * cutoff * d;
    const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
    return cutoff * sinc * window;
}

// The weights for fraction t of a frame (at most one half), rounded to 14
// bits; the largest takes what rounding left over, so that the row sums to
// exactly one. The row for one half is symmetric: its two middle weights
// share the rest.
SincTable::Row rowFor(double t, double cutoff) {
    double values[SincTable::kTaps];
    double sum = 0.0;
    for (int k = 0; k < SincTable::kTaps; ++k) {
        values[k] = weight(static_cast<double>(k - SincTable::kTapsBefore) - t, cutoff);
        sum += values[k];
    }
    constexpr int kOne = 1 << SincTable::kWeightBits;
    SincTable::Row row{};
    int total = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < SincTable::kTaps; ++k) {
        row[k] = static_cast<std::int16_t>(std::lround(values[k] / sum * kOne));
        total += row[k];
        if (row[k] > row[largest]) largest = k;
    }
    const int rest = kOne - total;
    if (t == 0.5) {
        row[3] = static_cast<std::int16_t>(row[3] + rest / 2);
        row[4] = static_cast<std::int16_t>(row[4] + (rest - rest / 2));
    } else {
        row[largest] = static_cast<std::int16_t>(row[largest] + rest);
    }
    return row;
}

// The step ranges (upper ends, in frames per output frame) and their tables.
constexpr double kStepLimits[] = {1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0};
constexpr std::size_t kTables = std::size(kStepLimits) + 1;

struct Tables {
    std::array<SincTable, kTables> tables;
    Tables() {
        for (std::size_t i = 0; i < kTables; ++i) {
            const double limit = i < std::size(kStepLimits) ? kStepLimits[i] : 6.0;
            SincTable& table = tables[i];
            table.cutoff = kSincCutoffScale / limit;
            // Fractions above one half are those below it seen from the
            // other side: the same rows reversed, so that a sample played
            // backwards is exactly its reverse played forwards.
            constexpr int kHalf = SincTable::kPhases / 2;
            for (int p = 0; p <= kHalf; ++p)
                table.rows[static_cast<std::size_t>(p)] =
                    rowFor(static_cast<double>(p) / SincTable::kPhases, table.cutoff);
            for (int p = kHalf + 1; p < SincTable::kPhases; ++p) {
                const SincTable::Row& mirror =
                    table.rows[static_cast<std::size_t>(SincTable::kPhases - p)];
                std::reverse_copy(mirror.begin(), mirror.end(),
                                  table.rows[static_cast<std::size_t>(p)].begin());
            }
        }
    }
};

} // namespace

const SincTable& sincTableForStep(std::uint64_t step) {
    static const Tables built;
    std::size_t i = 0;
    while (i < std::size(kStepLimits) && static_cast<double>(step) > kStepLimits[i] * 65536.0)
        ++i;
    return built.tables[i];
}

} // namespace sx
