#pragma once
// The tracks' level meters as the tracker's headers draw them: a bar that
// rises to a new peak at once and falls back at a steady rate, and a peak
// mark that holds the highest level for a moment, then falls. Levels come
// from the player (each track's peak since the last look, linear, 0..1 of
// full scale) at the display's pace; the meter reads them on a decibel
// scale, so that quiet tracks still move.

#include <array>
#include <cstdint>
#include <span>

namespace sx {

class TrackMeters {
public:
    static constexpr int kTracks = 64;
    static constexpr double kFloorDb = -48.0;            // an empty bar
    static constexpr double kFallDbPerSecond = 30.0;     // the bar, from full to empty in 1.6 s
    static constexpr double kHoldSeconds = 1.0;          // the peak mark stays this long
    static constexpr double kPeakFallDbPerSecond = 20.0; // then falls
    // Longer pauses (the program was busy) count as this much.
    static constexpr double kLongestStep = 0.25;

    // What one header draws: fractions of the meter's length (0 empty, 1
    // full scale).
    struct Meter {
        bool present = false; // the track has a voice
        float bar = 0.0f;
        float peak = 0.0f;
        bool operator==(const Meter&) const = default;
    };

    // Feeds each track's peak since the last update (negative: the track
    // has no voice; tracks beyond the span have none) after `seconds`.
    // Returns whether any meter looks different.
    bool update(std::span<const float> peaks, double seconds);
    // Every meter empty, no track with a voice.
    void clear();
    [[nodiscard]] const Meter& meter(int track) const {
        return shown_[static_cast<std::size_t>(track)];
    }
    // Whether any meter still shows a level: the display keeps updating
    // until every bar and mark has fallen.
    [[nodiscard]] bool moving() const;
    // Sets what each meter shows at once (a still picture).
    void freeze(std::span<const float> levels);

    // A linear level on the meter's scale, 0..1.
    [[nodiscard]] static float fractionOf(double level);

private:
    struct State {
        double barDb = kFloorDb;
        double peakDb = kFloorDb;
        double holdLeft = 0.0;
    };
    std::array<State, kTracks> states_{};
    std::array<Meter, kTracks> shown_{};
};

} // namespace sx
