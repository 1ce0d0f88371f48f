// Where a scope's picture begins and how a stretch becomes columns.

#include "scopes/scope_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace sx::scopes {
namespace {

std::vector<float> make(std::size_t count, const std::function<float(std::size_t)>& at) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = at(i);
    return samples;
}

float sine(std::size_t i, double period, double phase = 0.0) {
    return static_cast<float>(
        0.8 * std::sin(2.0 * std::numbers::pi * (static_cast<double>(i) + phase) / period));
}

bool risingCrossingAt(const std::vector<float>& s, std::size_t i) {
    return i > 0 && s[i - 1] < 0.0f && s[i] >= 0.0f;
}

TEST(Trigger, StartsAtTheNewestRisingCrossingSoThatTheWaveStandsStill) {
    const std::size_t window = 120;
    std::vector<float> first = make(400, [](std::size_t i) { return sine(i, 50); });
    const std::size_t start = triggerStart(first, window);
    EXPECT_TRUE(risingCrossingAt(first, start));
    EXPECT_GT(start, 400 - window - 50) << "the newest crossing that leaves room for the window";
    EXPECT_LE(start, 400 - window);
    // The next refresh sees the wave 17 samples further on: the same picture.
    const std::vector<float> later = make(400, [](std::size_t i) { return sine(i + 17, 50); });
    const std::size_t again = triggerStart(later, window);
    for (std::size_t i = 0; i < window; ++i)
        ASSERT_NEAR(first[start + i], later[again + i], 1e-5) << i;
}

TEST(Trigger, WithoutACrossingTheNewestSamplesShow) {
    struct Case {
        const char* what;
        std::vector<float> samples;
        std::size_t window;
        std::size_t start;
    } const cases[] = {
        {"silence", std::vector<float>(300, 0.0f), 100, 200},
        {"a DC offset", std::vector<float>(300, 0.4f), 100, 200},
        {"a wave slower than the stretch, falling",
         make(300, [](std::size_t i) { return 0.5f - static_cast<float>(i) / 300.0f; }), 100, 200},
        {"a window longer than the samples", make(80, [](std::size_t i) { return sine(i, 20); }),
         100, 0},
        // Wiggles around zero far below the signal's peak arm nothing: the
        // only crossing that counts is the sine's, not the newest wiggle.
        {"noise around zero after one real crossing",
         make(300,
              [](std::size_t i) {
                  if (i < 100) return sine(i, 200, 100); // from 0 down to -0.8 and back up to 0
                  return i % 2 == 0 ? 0.01f : -0.01f;
              }),
         100, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggerStart(c.samples, c.window), c.start) << c.what;
}

TEST(Columns, KeepEveryExtremeAndJoinTheirNeighbours) {
    // More samples than columns: a lone spike is not lost.
    std::vector<float> spike(100, 0.0f);
    spike[37] = 1.0f;
    std::vector<ColumnSpan> ten(10);
    columnsOf(spike, ten);
    for (std::size_t c = 0; c < ten.size(); ++c)
        EXPECT_EQ(ten[c].high, c == 3 ? 1.0f : 0.0f) << c;

    // Fewer samples than columns: pieces of the line through them.
    const std::vector<float> ramp{0.0f, 1.0f};
    std::vector<ColumnSpan> four(4);
    columnsOf(ramp, four);
    EXPECT_EQ(four, (std::vector<ColumnSpan>{
                        {0.0f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1.0f}}));

    // Any stretch: neighbouring columns share a value, so the trace is one
    // line.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const std::size_t samples : {3, 50, 333, 1000}) {
        const std::vector<float> noise = make(samples, [&](std::size_t) { return value(random); });
        std::vector<ColumnSpan> columns(97);
        columnsOf(noise, columns);
        for (std::size_t c = 0; c + 1 < columns.size(); ++c)
            ASSERT_TRUE(columns[c].high >= columns[c + 1].low - 1e-6f &&
                        columns[c + 1].high >= columns[c].low - 1e-6f)
                << samples << " samples, column " << c;
        EXPECT_EQ(columns.front().low <= noise.front(), true);
        EXPECT_EQ(columns.back().high >= noise.back(), true);
    }
}

// The mix's zoom: the largest power of two that fits, down at once, up only
// after the mix stayed quiet for the hold.
TEST(MixZoom, FitsTheLoudestAndRisesOnlyAfterTheHold) {
    ScopeZoom zoom;
    EXPECT_EQ(zoom.update(0.9f, 0.0), 1.0f) << "a loud mix is drawn as it is";
    EXPECT_EQ(zoom.update(0.1f, ScopeZoom::kHoldSeconds / 2), 1.0f) << "still in the hold";
    EXPECT_EQ(zoom.update(0.1f, ScopeZoom::kHoldSeconds / 2), 8.0f) << "0.1 x 8 fits";
    EXPECT_EQ(zoom.update(0.3f, 0.01), 2.0f) << "louder: down at once to what fits (0.6)";
    EXPECT_EQ(zoom.update(0.25f, 0.01), 2.0f);
    EXPECT_EQ(zoom.update(0.25f, ScopeZoom::kHoldSeconds), 4.0f) << "0.25 x 4 is full scale";
    // A beat that comes back within the hold keeps the zoom where it is.
    for (int beat = 0; beat < 4; ++beat) {
        EXPECT_EQ(zoom.update(0.01f, ScopeZoom::kHoldSeconds * 0.9), 4.0f);
        EXPECT_EQ(zoom.update(0.2f, 0.01), 4.0f);
    }
    EXPECT_EQ(zoom.update(0.0f, ScopeZoom::kHoldSeconds), ScopeZoom::kMaxZoom) << "silence";
    EXPECT_EQ(zoom.update(4.0f, 0.01), 1.0f) << "over full scale: never below 1";
}

} // namespace
} // namespace sx::scopes
