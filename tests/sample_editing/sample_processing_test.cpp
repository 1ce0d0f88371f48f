// The value operations of the sample editor, checked against their formulas
// on small samples.

#include "sample_editing/sample_processing.h"

#include "sample_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sx {
namespace {

using test::all;
using test::sampleOf;
using test::Values;
using test::valuesOf;

// The results 0 → -1 and -32768 → 32767 fit a bitwise complement, -x - 1, which undoes itself, so
// two passes must give back the clone taken first.
TEST(SampleProcessing, InvertTwiceRestoresEverySampleAndInvertingZeroGivesMinusOne) {
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const Values left = {0, 1, -1, 32767, -32768, 256, -512};
        // The third argument chooses 8-bit or 16-bit storage; the single values are checked only
        // in 16-bit.
        auto data = sampleOf(left, test::ramp(7, -3000, 1000), sixteen);
        const auto before = data->clone();
        invertValues(*data, all(*data));
        if (sixteen) {
            EXPECT_EQ(data->value(0, 0), -1);
            EXPECT_EQ(data->value(4, 0), 32767);
        }
        invertValues(*data, all(*data));
        EXPECT_TRUE(data->equals(*before));
    }
}

TEST(SampleProcessing, ReverseAndSignFlipStayInsideTheRangeAndItsChannels) {
    auto data = sampleOf({1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60});
    // The range is inclusive and covers only the right channel: frames 1 to 4 read 20, 30, 40, 50
    // and come back as 50, 40, 30, 20.
    reverseFrames(*data, {1, 4, kRightChannel, kRightChannel});
    EXPECT_EQ(valuesOf(*data, 0), (Values{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(valuesOf(*data, 1), (Values{10, 50, 40, 30, 20, 60}));
    // Flipping toggles the top bit rather than negating: 1 becomes 1 - 32768 = -32767 and 2
    // becomes -32766.
    flipSigns(*data, {0, 1, kLeftChannel, kLeftChannel});
    EXPECT_EQ(valuesOf(*data, 0), (Values{-32767, -32766, 3, 4, 5, 6}));
}

TEST(SampleProcessing, DcAdjustmentLimitsAndTheDeviationProposalCentresTheRange) {
    auto data = sampleOf({32000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000});
    // 32000 + 1000 would pass 32767, so that frame is clipped there.
    adjustDc(*data, all(*data), 1000);
    EXPECT_EQ(valuesOf(*data, 0), (Values{32767, 2000, 2000, 2000}));
    // Left and right averaged: 10000 per frame → -(40000 / 256 / 4) = -39.
    auto centred = sampleOf(test::constant(4, 12000), test::constant(4, 8000));
    EXPECT_EQ(averageDeviation(*centred, all(*centred)), -39);
}

// One named case: name feeds SCOPED_TRACE, change is applied to a fresh copy of the input, and
// expected holds the wanted values.
struct VolumeCase {
    const char* name;
    VolumeChange change;
    Values expected;
};

TEST(SampleProcessing, VolumeRampsClipsAndNormalises) {
    const Values input = {20000, -20000, 10000, 0};
    // With the check on, the peak of 40000 is scaled to full scale, so 10000 doubled becomes 20000
    // × 32767 / 40000 = 16383.5, kept as 16383; at -50 the target halves and gives 8191.
    const VolumeCase cases[] = {
        {"100 to 100 changes nothing", {100, 100, false, 0}, input},
        {"200 % without a check clips", {200, 200, false, 0}, {32767, -32768, 20000, 0}},
        // The loudest point (40000) lands at 100 % of full scale.
        {"200 % with the check normalises", {200, 200, true, 0}, {32767, -32767, 16383, 0}},
        // Max Clip -50: the loudest point lands at 50 %.
        {"the max clip level", {200, 200, true, -50}, {16383, -16383, 8191, 0}},
        {"a check that finds no clipping changes nothing", {100, 100, true, 0}, input},
        // The factor grows by (0 - 100) / (4 × 100) per frame.
        {"a fade out", {100, 0, false, 0}, {20000, -15000, 5000, 0}},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = sampleOf(input);
        // In the fade case the factor runs 1, 0.75, 0.5 and 0.25 over the four frames, giving
        // 20000, -15000, 5000 and 0.
        changeVolume(*data, all(*data), c.change);
        const Values got = valuesOf(*data);
        // Scaled values may land one step either side of the exact figure.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1) << "frame " << i;
    }
}

TEST(SampleProcessing, VolumesThatAreNoNumbersNeverReachACast) {
    // NaN scales to nothing, an infinite factor to full scale; the ramp of
    // inf to inf grows by NaN from the second frame on.
    const double inf = HUGE_VAL;
    // Exact values are expected here: 20000 × -inf reaches -32768, and every NaN product ends as
    // 0.
    const VolumeCase cases[] = {
        {"NaN", {std::nan(""), std::nan(""), false, 0}, {0, 0, 0, 0}},
        {"NaN with the check", {std::nan(""), 100, true, 0}, {0, 0, 0, 0}},
        {"infinity", {inf, inf, false, 0}, {32767, 0, 0, 0}},
        {"minus infinity", {-inf, -inf, false, 0}, {-32768, 0, 0, 0}},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = sampleOf({20000, -20000, 10000, 0});
        changeVolume(*data, all(*data), c.change);
        EXPECT_EQ(valuesOf(*data), c.expected);
    }
}

TEST(SampleProcessing, MixStopsAtTheEndOfTheRangeOrOfTheSource) {
    // A longer buffer stops at the end of the range.
    auto data = sampleOf(test::constant(6, 100));
    // The pair weights the source and the destination in percent, and the sum is divided by 100:
    // (1000 × 50 + 100 × 100) / 100 = 600, written only to frames 1 to 3.
    mixInto(*data, {1, 3, 0, 0}, *sampleOf(test::constant(10, 1000)), {50, 100});
    EXPECT_EQ(valuesOf(*data), (Values{100, 600, 600, 600, 100, 100}));
    // A shorter one leaves the rest of the range as it was.
    data = sampleOf(test::constant(6, 100));
    // (1000 × 100 + 100 × 200) / 100 = 1200 for the two source frames; frames 2 to 5 keep 100.
    mixInto(*data, all(*data), *sampleOf({1000, 1000}), {100, 200});
    EXPECT_EQ(valuesOf(*data), (Values{1200, 1200, 100, 100, 100, 100}));
}

TEST(SampleProcessing, MixOfStereoGoesChannelToChannelOrAveragesIntoOne) {
    const auto source = sampleOf({1000, 1000}, {3000, 3000});
    auto both = sampleOf({0, 0}, {0, 0});
    mixInto(*both, all(*both), *source, {100, 100});
    EXPECT_EQ(valuesOf(*both, 0), (Values{1000, 1000}));
    EXPECT_EQ(valuesOf(*both, 1), (Values{3000, 3000}));
    auto right = sampleOf({0, 0}, {10, 10});
    // Mixed into one channel, the stereo source is averaged first: (1000 + 3000) / 2 + 10 = 2010,
    // and the left channel stays 0.
    mixInto(*right, {0, 1, kRightChannel, kRightChannel}, *source, {100, 100});
    EXPECT_EQ(valuesOf(*right, 0), (Values{0, 0}));
    EXPECT_EQ(valuesOf(*right, 1), (Values{2010, 2010}));
    auto mono = sampleOf({-7, -7});
    mixInto(*mono, all(*mono), *source, {50, 100});
    // ((4000 × 50) / 2 - 7 × 100) / 100
    EXPECT_EQ(valuesOf(*mono), (Values{993, 993}));
}

TEST(SampleProcessing, EchoesRepeatAtTheirLevelAndADelayBeyondTheRangeChangesNothing) {
    // 10 ms at 1000 Hz: 10 frames apart, half the previous level each time.
    Values impulse(40, 0);
    impulse[0] = 16000;
    auto data = sampleOf(impulse);
    auto echoed = data->clone();
    // The echo is 10 ms at 50 % without cross feed, at 1000 frames per second.
    addEchoes(*echoed, all(*echoed), {10, 50, false}, 1000);
    const Values values = valuesOf(*echoed);
    EXPECT_EQ(values[10], 8000);
    EXPECT_EQ(values[20], 4000);
    EXPECT_EQ(values[30], 2000);
    // Frames between the echoes stay silent.
    EXPECT_EQ(values[5], 0);

    auto unchanged = data->clone();
    // Frames 0 to 9 are shorter than the 10-frame delay, so no echo lands inside the range and the
    // data must equal the original.
    addEchoes(*unchanged, {0, 9, 0, 0}, {10, 50, false}, 1000);
    EXPECT_TRUE(unchanged->equals(*data));
}

TEST(SampleProcessing, CrossEchoFeedsEachChannelFromTheOther) {
    auto data = sampleOf({1000, 0, 0, 0}, {0, 0, 0, 0});
    // A 1 ms delay at 1000 Hz is one frame, and 100 % keeps the full level, so the left impulse
    // appears in the right channel at frame 1.
    addEchoes(*data, all(*data), {1, 100, true}, 1000);
    EXPECT_EQ(valuesOf(*data, 1), (Values{0, 1000, 0, 0}));
    // The left channel gets nothing back from the right channel's new value and keeps only its
    // impulse.
    EXPECT_EQ(valuesOf(*data, 0), (Values{1000, 0, 0, 0}));
}

TEST(SampleProcessing, NoiseKeepsComingToTheEndOfALongRangeWithinItsLevel) {
    auto data = sampleOf(test::constant(10000, 0));
    NoiseGenerator generator(12345);
    // A level of 64 bounds each added value by 32768 × 64 / 128 = 16384.
    addNoise(*data, all(*data), 64, generator);
    const Values values = valuesOf(*data);
    int changedNearEnd = 0;
    for (std::size_t i = 9000; i < values.size(); ++i)
        changedNearEnd += values[i] != 0 ? 1 : 0;
    // More than 900 of the last 1000 frames must be non-zero, so the noise does not die out before
    // the range ends.
    EXPECT_GT(changedNearEnd, 900);
    for (std::int16_t v : values)
        ASSERT_LE(std::abs(v), 32768 * 64 / 128);
}

TEST(SampleProcessing, CompandFollowsTheMuLawCurveBothWays) {
    auto data = sampleOf({0, 16384, -16384, 32767});
    // 16384 is half of full scale, and 32767 maps to itself.
    compand(*data, all(*data), 255);
    // 32768 × ln(1 + 255 × 0.5) / ln(256) = 28695.04
    EXPECT_EQ(valuesOf(*data), (Values{0, 28695, -28695, 32767}));
    // A negative argument applies the inverse curve, and 28695 must come back within 2 of 16384.
    compand(*data, all(*data), -255);
    const Values back = valuesOf(*data);
    EXPECT_NEAR(back[1], 16384, 2);
    EXPECT_NEAR(back[2], -16384, 2);
}

} // namespace
} // namespace sx
