// Resampling, Change Pitch, Create Chord and the time-stretch.

#include "sample_editing/resample.h"
#include "sample_editing/time_stretch.h"

#include "app/errors.h"
#include "audio/pitch_table.h"
#include "sample_fixtures.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using test::sampleOf;
using test::Values;
using test::valuesOf;

// With equal rates of 8363 and a step of 1, writing into a target of the same 1000 frames must
// reproduce both channels exactly.
TEST(Resample, AStepOfExactlyOneReproducesTheSource) {
    auto source = sampleOf(test::randomValues(1000, 1), test::randomValues(1000, 2));
    auto copy = std::make_unique<SampleData>(1000, true, true);
    ASSERT_TRUE(resample(*source, *copy, 8363, 8363, 1, ResampleMode::Write));
    EXPECT_TRUE(copy->equals(*source));
}

TEST(Resample, AnOctaveUpHalvesTheLengthByAveragingPairs) {
    auto source = sampleOf({100, 300, 1000, 2000, -50, 50, 7, 9});
    // 16726 is twice 8363, one octave up.
    auto up = changePitch(*source, 8363, 16726);
    ASSERT_TRUE(up);
    // Pairs are averaged: (100+300)/2 = 200, (1000+2000)/2 = 1500, (−50+50)/2 = 0 and (7+9)/2 = 8.
    EXPECT_EQ(valuesOf(*up), (Values{200, 1500, 0, 8}));
}

TEST(Resample, AnOctaveDownDoublesTheLengthByInterpolating) {
    auto source = sampleOf(test::ramp(100, 0, 100));
    auto down = changePitch(*source, 16726, 8363);
    ASSERT_TRUE(down);
    ASSERT_EQ(down->length(), 200u);
    const Values values = valuesOf(*down);
    // On a straight line the interpolation gives the points between (the
    // first two frames lean on a zero before the start).
    for (std::size_t k = 2; k < 196; ++k)
        ASSERT_NEAR(values[k], 50.0 * static_cast<double>(k), 1) << k;
}

TEST(Resample, ALengthBeyondTheLimitIsRefusedAsOutOfMemory) {
    auto source = sampleOf(test::constant(100000, 1));
    // A rate ratio of 65535 to 1 would make 100000 frames into about 6.5 × 10⁹, which must be
    // refused as out of memory.
    EXPECT_THROW((void)changePitch(*source, 65535, 1), SX_Error_Nomem);
}

struct ChordCase {
    const char* name;
    std::array<int, 3> notes;
    bool fullVolume;
    std::int16_t expected;
};

// The expected values are the root plus its copies, over the divisor: (3000+3000)/1 = 6000 for one
// note, (4 × 3000)/3 = 4000 for three, and 4 × 3000/1 = 12000 at full volume. A note of 0 is not a
// copy.
TEST(Resample, ChordDivisorsFollowTheNumberOfNotes) {
    // Notes equal to the root copy the sample unchanged, so each copy adds
    // 3000 divided by the divisor.
    const ChordCase cases[] = {
        {"one further note: divisor 1", {25, 0, 0}, false, 6000},
        {"three further notes: divisor 3", {25, 25, 25}, false, 4000},
        {"full volume: divisor 1", {25, 25, 25}, true, 12000},
    };
    auto source = sampleOf(test::constant(64, 3000));
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto chord = createChord(*source, {25, c.notes, false, c.fullVolume});
        ASSERT_TRUE(chord);
        EXPECT_EQ(chord->length(), 64u);
        EXPECT_EQ(chord->value(10, 0), c.expected);
    }
    // With every note 0 there is no chord to make, so nothing is returned.
    EXPECT_FALSE(createChord(*source, {25, {0, 0, 0}, false, false}));
}

TEST(Resample, EraseTrailingNotesCutsTheChordAtTheHighestNote) {
    auto source = sampleOf(test::constant(1200, 1000));
    const PitchTable& pitches = PitchTable::instance();
    // Pitch-table rows 0, 7 and 12 are the notes 1, 8 and 13 used below, counted from the root
    // note 1.
    const std::uint64_t root = pitches.rate(0, 0);
    const std::uint64_t fifth = pitches.rate(7, 0);
    const std::uint64_t octave = pitches.rate(12, 0);
    auto longest = createChord(*source, {1, {8, 13, 0}, false, false});
    auto cut = createChord(*source, {1, {8, 13, 0}, true, false});
    ASSERT_TRUE(longest && cut);
    // Without the erase, the chord is as long as its lowest further note's copy, 1200·root/fifth.
    // With it, the chord is cut to the highest note's copy, 1200·root/octave.
    EXPECT_EQ(longest->length(), 1200 * root / fifth);
    EXPECT_EQ(cut->length(), 1200 * root / octave);
}

TEST(TimeStretch, TenThousandFramesAtTheDefaultsGrowByTheirShareAndKeepTheEnds) {
    // 110 % with blocks of 32: every repeat steps back before the first
    // frame of its source part; the source positions must stay inside.
    const Values left = test::randomValues(10000, 11);
    auto source = sampleOf(left, test::randomValues(10000, 12));
    auto stretched = timeStretch(*source, {110, 32});
    ASSERT_TRUE(stretched);
    // 110 % of 10000 frames is 11000.
    ASSERT_EQ(stretched->length(), 11000u);
    EXPECT_TRUE(stretched->stereo());
    const Values out = valuesOf(*stretched);
    EXPECT_EQ(out.back(), left.back());
    EXPECT_EQ(out[0], left[0]);
}

TEST(TimeStretch, APeriodicSoundKeepsItsPeriod) {
    auto source = sampleOf(test::sine(4000, 40));
    auto stretched = timeStretch(*source, {150, 40});
    ASSERT_TRUE(stretched);
    // 150 % of 4000 frames is 6000. The check samples every 97th frame from 1000 to 4999.
    EXPECT_EQ(stretched->length(), 6000u);
    const Values out = valuesOf(*stretched);
    // Whole periods are repeated: one period on, the same value again.
    for (std::size_t i = 1000; i < 5000; i += 97)
        EXPECT_NEAR(out[i + 40], out[i], 40) << i;
}

TEST(TimeStretch, NothingToAddChangesNothing) {
    auto source = sampleOf(test::ramp(50));
    EXPECT_FALSE(timeStretch(*source, {100, 32}));
    EXPECT_FALSE(timeStretch(*source, {101, 32})); // 50 × 1 / 100 = 0 frames
}

TEST(EstimatePeriod, FindsThePeriodOfATone) {
    auto source = sampleOf(test::sine(1200, 50));
    std::uint64_t lastBest = 0;
    // The progress callback records the best period reported so far. Returning true lets the
    // search go on.
    const auto period = estimatePeriod(*source, [&](const ProgressStep& step) {
        lastBest = step.value;
        return true;
    });
    ASSERT_TRUE(period);
    EXPECT_EQ(*period, 50u);
    EXPECT_EQ(lastBest, 50u);
    // A callback that returns false aborts the search, so no period is given.
    EXPECT_FALSE(estimatePeriod(*source, [](const ProgressStep&) { return false; }));
}

} // namespace
} // namespace sx
