/*
 * Turns each track's linear peak into decibels and then into a 0..1 share of the meter. update
 * moves each track's bar, held peak mark and hold timer on by the elapsed time, and reports only
 * changes in the drawn Meter values. clear and freeze overwrite both arrays at once.
 */
#include "tracker_editing/track_meters.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

// Zero or below maps to the floor, since log10 of zero is minus infinity; 0.5 gives about -6 dB.
double decibels(double level) {
    return level > 0.0 ? std::max(20.0 * std::log10(level), TrackMeters::kFloorDb)
                       : TrackMeters::kFloorDb;
}

float fractionOfDb(double db) {
    // -48 dB gives 0, 0 dB gives 1 and -12 dB gives 0.75; anything outside that range clamps to 0
    // or 1.
    return static_cast<float>(
        std::clamp((db - TrackMeters::kFloorDb) / -TrackMeters::kFloorDb, 0.0, 1.0));
}

} // namespace

float TrackMeters::fractionOf(double level) {
    return fractionOfDb(decibels(level));
}

bool TrackMeters::update(std::span<const float> peaks, double seconds) {
    // A negative time counts as no time, and a long pause counts as 0.25 s.
    const double step = std::clamp(seconds, 0.0, kLongestStep);
    bool changed = false;
    for (std::size_t t = 0; t < states_.size(); ++t) {
        State& state = states_[t];
        const double level = t < peaks.size() ? peaks[t] : -1.0;
        const bool present = level >= 0.0;
        const double db = present ? decibels(level) : kFloorDb;
        // The bar jumps up to a louder level at once; otherwise it drops 30 dB per second, so a
        // 0.25 s step lowers it by 7.5 dB.
        state.barDb = std::max(db, state.barDb - kFallDbPerSecond * step);
        if (db >= state.peakDb) {
            state.peakDb = db;
            state.holdLeft = kHoldSeconds;
        } else {
            double fall = step;
            if (state.holdLeft > 0.0) {
                // Only the part of the step beyond the remaining hold lets the mark fall: with 0.1
                // s of hold left and a 0.25 s step, it falls for 0.15 s, which is 3 dB.
                fall = std::max(0.0, step - state.holdLeft);
                state.holdLeft = std::max(0.0, state.holdLeft - step);
            }
            // The mark never sinks below the bar.
            state.peakDb = std::max(state.peakDb - kPeakFallDbPerSecond * fall, state.barDb);
        }
        // A track without a voice loses its levels at once instead of falling.
        if (!present) state = State{};
        const Meter now{present, fractionOfDb(state.barDb), fractionOfDb(state.peakDb)};
        if (!(now == shown_[t])) {
            shown_[t] = now;
            changed = true;
        }
    }
    return changed;
}

void TrackMeters::clear() {
    states_.fill(State{});
    shown_.fill(Meter{});
}

bool TrackMeters::moving() const {
    return std::any_of(shown_.begin(), shown_.end(),
                       [](const Meter& m) { return m.bar > 0.0f || m.peak > 0.0f; });
}

void TrackMeters::freeze(std::span<const float> levels) {
    clear();
    for (std::size_t t = 0; t < states_.size() && t < levels.size(); ++t) {
        // A negative level leaves the track without a voice, as clear set it.
        if (levels[t] < 0.0f) continue;
        const double db = decibels(levels[t]);
        states_[t] = State{db, db, kHoldSeconds};
        shown_[t] = Meter{true, fractionOfDb(db), fractionOfDb(db)};
    }
}

} // namespace sx
