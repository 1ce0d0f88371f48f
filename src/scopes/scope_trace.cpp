/*
 * Implements the trigger search, the reduction of a stretch to picture columns, and the zoom step.
 * triggerStart and columnsOf depend only on their arguments, while ScopeZoom keeps its zoom and
 * hold time between calls.
 */
#include "scopes/scope_trace.h"

#include <algorithm>
#include <cmath>

namespace sx::scopes {

namespace {
// Below this peak a stretch counts as silence: nothing to trigger on.
constexpr float kSilence = 1e-4f;
} // namespace

std::size_t triggerStart(std::span<const float> samples, std::size_t window) {
    if (window >= samples.size()) return 0;
    const std::size_t newest = samples.size() - window;
    float peak = 0.0f;
    for (const float value : samples)
        peak = std::max(peak, std::abs(value));
    if (peak < kSilence) return newest;
    // The peak spans the whole stretch, so the arm level scales with the signal: a peak of 0.5
    // gives an arm level of -0.025.
    const float armLevel = -kTriggerHysteresis * peak;
    // Walking forwards: the last crossing found is the newest.
    bool armed = false;
    std::size_t found = newest;
    bool any = false;
    // Only starts up to `newest` are tried, so the window always fits. A crossing disarms, so each
    // further trigger needs a new dip below the arm level.
    for (std::size_t i = 0; i <= newest; ++i) {
        if (samples[i] <= armLevel) armed = true;
        if (armed && i > 0 && samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            found = i;
            any = true;
            armed = false;
        }
    }
    return any ? found : newest;
}

void columnsOf(std::span<const float> samples, std::span<ColumnSpan> out) {
    const std::size_t columns = out.size();
    if (columns == 0) return;
    if (samples.empty()) {
        std::fill(out.begin(), out.end(), ColumnSpan{});
        return;
    }
    const std::size_t last = samples.size() - 1;
    // The line's value at a position between 0 and `last`.
    const auto at = [&](double position) {
        const auto index = static_cast<std::size_t>(position);
        // Also covers the end position `last` itself and a lone sample; with one sample, step is 0
        // and every column is flat at that value.
        if (index >= last) return samples[last];
        const auto fraction = static_cast<float>(position - static_cast<double>(index));
        return samples[index] + (samples[index + 1] - samples[index]) * fraction;
    };
    // Columns share their end positions, so neighbouring spans join. With 5 samples and 2 columns
    // the step is 2: column 0 runs from 0 to 2 and adds sample 1 inside, and column 1 runs from 2
    // to 4 and adds sample 3.
    const double step = static_cast<double>(last) / static_cast<double>(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const double from = static_cast<double>(c) * step;
        const double to = static_cast<double>(c + 1) * step;
        const float a = at(from);
        const float b = at(to);
        ColumnSpan span{std::min(a, b), std::max(a, b)};
        // The samples strictly inside the part.
        const auto first = static_cast<std::size_t>(std::floor(from)) + 1;
        const auto end = std::min(static_cast<std::size_t>(std::ceil(to)), last + 1);
        for (std::size_t i = first; i < end; ++i) {
            span.low = std::min(span.low, samples[i]);
            span.high = std::max(span.high, samples[i]);
        }
        out[c] = span;
    }
}

float ScopeZoom::update(float peak, double seconds) {
    float fits = kMaxZoom;
    // Halves from kMaxZoom until the peak fits: a peak of 0.2 gives 8 × 0.2 = 1.6, then 4 × 0.2 =
    // 0.8, so the fit is 4.
    while (fits > 1.0f && peak * fits > 1.0f)
        fits /= 2.0f;
    if (fits < zoom_) {
        zoom_ = fits;
        quiet_ = 0.0;
    } else if (fits > zoom_) {
        // The hold grows only while a larger zoom keeps fitting; an equal or louder picture
        // restarts it. When the hold ends, the zoom jumps to the current fit.
        quiet_ += seconds;
        if (quiet_ >= kHoldSeconds) {
            zoom_ = fits;
            quiet_ = 0.0;
        }
    } else {
        quiet_ = 0.0;
    }
    return zoom_;
}

} // namespace sx::scopes
