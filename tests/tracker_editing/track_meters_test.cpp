// The meters' ballistics: a bar that jumps up and falls at a steady rate, a
// peak mark that holds, then falls, on a decibel scale.

#include "tracker_editing/track_meters.h"

#include <gtest/gtest.h>

#include <vector>

namespace sx::test {
namespace {

constexpr float kNone = -1.0f;

// A fraction of the meter for a level in dB.
float at(double db) {
    return static_cast<float>((db - TrackMeters::kFloorDb) / -TrackMeters::kFloorDb);
}

TEST(TrackMeters, ScaleIsDecibelsFromTheFloorToFullScale) {
    struct Case {
        double level;
        float fraction;
    };
    for (const Case& c : std::vector<Case>{{1.0, 1.0f},
                                           {2.0, 1.0f},       // beyond full scale: full
                                           {0.0630957, 0.5f}, // -24 dB
                                           {0.001, 0.0f},     // -60 dB: below the floor
                                           {0.0, 0.0f}})
        EXPECT_NEAR(TrackMeters::fractionOf(c.level), c.fraction, 1e-4) << c.level;
}

TEST(TrackMeters, BarFallsSteadilyWhileThePeakMarkHoldsThenFalls) {
    TrackMeters meters;
    const std::vector<float> loud{1.0f};
    const std::vector<float> silent{0.0f};
    EXPECT_TRUE(meters.update(loud, 0.02));
    EXPECT_EQ(meters.meter(0), (TrackMeters::Meter{true, 1.0f, 1.0f}));
    // Half a second of silence in display steps: the bar has fallen 15 dB,
    // the mark holds.
    for (int i = 0; i < 25; ++i)
        meters.update(silent, 0.02);
    EXPECT_NEAR(meters.meter(0).bar, at(-15), 1e-3);
    EXPECT_FLOAT_EQ(meters.meter(0).peak, 1.0f);
    // 1.5 s: the mark fell for the last half second, 10 dB.
    for (int i = 0; i < 50; ++i)
        meters.update(silent, 0.02);
    EXPECT_NEAR(meters.meter(0).bar, at(-45), 1e-3);
    EXPECT_NEAR(meters.meter(0).peak, at(-10), 1e-3);
    // A new, lower peak lifts the bar at once and not the falling mark.
    meters.update(std::vector<float>{0.0630957f}, 0.02); // -24 dB
    EXPECT_NEAR(meters.meter(0).bar, 0.5f, 1e-3);
    EXPECT_NEAR(meters.meter(0).peak, at(-10.4), 1e-3);
    EXPECT_TRUE(meters.moving());
    for (int i = 0; i < 200; ++i)
        meters.update(silent, 0.02);
    EXPECT_EQ(meters.meter(0), (TrackMeters::Meter{true, 0.0f, 0.0f}));
    EXPECT_FALSE(meters.moving());
    EXPECT_FALSE(meters.update(silent, 0.02)) << "nothing to redraw";
}

TEST(TrackMeters, TracksWithoutAVoiceShowNoMeter) {
    TrackMeters meters;
    // Track 1 has no voice; tracks beyond the span have none either.
    meters.update(std::vector<float>{0.5f, kNone, 0.25f}, 0.02);
    EXPECT_TRUE(meters.meter(0).present);
    EXPECT_EQ(meters.meter(1), TrackMeters::Meter{});
    EXPECT_TRUE(meters.meter(2).present);
    EXPECT_FALSE(meters.meter(3).present);
    // A voice gone (fewer channels) empties its meter at once.
    meters.update(std::vector<float>{kNone}, 0.02);
    EXPECT_EQ(meters.meter(0), TrackMeters::Meter{});
    EXPECT_FALSE(meters.moving());
}

TEST(TrackMeters, ALongPauseCountsAsOneShortStep) {
    TrackMeters meters;
    meters.update(std::vector<float>{1.0f}, 0.02);
    meters.update(std::vector<float>{0.0f}, 10.0); // the program was busy
    EXPECT_NEAR(meters.meter(0).bar, at(-TrackMeters::kFallDbPerSecond * TrackMeters::kLongestStep),
                1e-3);
}

TEST(TrackMeters, FrozenLevelsShowAtOnce) {
    TrackMeters meters;
    meters.freeze(std::vector<float>{1.0f, kNone, 0.0630957f});
    EXPECT_EQ(meters.meter(0), (TrackMeters::Meter{true, 1.0f, 1.0f}));
    EXPECT_FALSE(meters.meter(1).present);
    EXPECT_NEAR(meters.meter(2).bar, 0.5f, 1e-3);
}

} // namespace
} // namespace sx::test
