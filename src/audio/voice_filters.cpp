#include "audio/voice_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sx {

void setBiquadCoefficients(BiquadFilter& filter, bool highPass, double cutoff, double q,
                           std::uint32_t rate) {
    const double limit = rate / 2 > 50 ? rate / 2 - 50 : 1;
    // A cutoff of 0 would put both poles on the unit circle: the filter would
    // ring forever on whatever history it has. 1 Hz is the lowest we use.
    cutoff = std::clamp(cutoff, 1.0, limit);
    const double k = std::tan(std::numbers::pi * cutoff / rate);
    const double norm = 1 + k / q + k * k;
    filter.na1 = -(2 * k * k - 2) / norm;
    filter.na2 = -(1 - k / q + k * k) / norm;
    if (highPass) {
        filter.b0 = 1 / norm;
        filter.b1 = -2 * filter.b0;
    } else {
        filter.b0 = k * k / norm;
        filter.b1 = 2 * filter.b0;
    }
    filter.b2 = filter.b0;
}

} // namespace sx
