#pragma once
// What a scope draws of a stretch of sound: where to begin so that a
// periodic wave stands still from one refresh to the next (a rising zero
// crossing), and the stretch cut into the columns of the picture (the
// lowest and highest value each column passes through, so that neighbouring
// columns join and nothing between two pixels is lost).

#include <cstddef>
#include <span>

namespace sx::scopes {

// The start of the `window` samples to show, in 0..samples.size() - window:
// the newest rising zero crossing that came after the signal went below
// -kTriggerHysteresis of its peak (so that noise around zero does not
// trigger); where the signal has none (silence, a wave slower than the
// stretch, a DC offset), the newest samples. A window at least as long as
// the samples starts at 0.
inline constexpr float kTriggerHysteresis = 0.05f;
[[nodiscard]] std::size_t triggerStart(std::span<const float> samples, std::size_t window);

struct ColumnSpan {
    float low = 0.0f;
    float high = 0.0f;
    bool operator==(const ColumnSpan&) const = default;
};

// Cuts `samples` into out.size() columns: column c covers the positions
// c..c+1 of the stretch read as a line through its samples from the first
// (position 0) to the last (position out.size()), lowest and highest value
// on that part of the line. Fewer samples than columns give short
// segments of the line, more give the samples' extremes.
void columnsOf(std::span<const float> samples, std::span<ColumnSpan> out);

// How far the mix's scope is zoomed in: a power of two up to kMaxZoom. The
// output keeps the headroom of all the song's voices, so a few tracks
// playing fill a small part of full scale and would draw a flat line. The
// zoom is the largest that fits the loudest of the last moments: it falls
// at once when the mix grows louder, and rises only once the mix has been
// quiet enough for kHoldSeconds (so that it does not pump with the beat).
class ScopeZoom {
public:
    static constexpr float kMaxZoom = 8.0f;
    static constexpr double kHoldSeconds = 0.5;

    // `peak`: the largest magnitude of the newest picture, `seconds` after
    // the last update (1.0 = full scale). Returns the zoom.
    float update(float peak, double seconds);
    [[nodiscard]] float zoom() const { return zoom_; }

private:
    float zoom_ = 1.0f;
    double quiet_ = 0.0; // how long a larger zoom has fitted
};

} // namespace sx::scopes
