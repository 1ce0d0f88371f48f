// The FIR filter against a direct model of its delay line, its refusal of
// unusable widths, and what an abort keeps.

#include "sample_editing/sample_filter.h"
#include "sample_editing/sample_processing.h"

#include "app/errors.h"
#include "sample_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sx {
namespace {

using test::all;
using test::sampleOf;
using test::Values;
using test::valuesOf;

// The filter as a delay line of N entries that shifts by one per frame,
// summed in double precision: the fast path must agree to within a step.
Values referenceFilter(const Values& in, const std::vector<float>& taps) {
    // taps holds half of a symmetric kernel with the centre tap last, so m is the number of taps
    // on each side and n is the width of the full kernel.
    const std::size_t m = taps.size() - 1;
    const std::size_t n = 2 * m + 1;
    std::vector<std::int64_t> line(n, 0);
    std::size_t p = 0;
    // Reads past the end give 0, so frames after the input count as silence, just as the
    // zero-filled line makes the frames before it silence.
    auto next = [&]() -> std::int64_t { return p < in.size() ? in[p++] : 0; };
    // Priming puts the first m inputs at line[m-1] down to line[0]; after the first shift, line[m]
    // holds in[0] and line[m-k] holds in[k], so the centre always sits on the current frame with m
    // later frames before it and m earlier frames after it.
    for (std::size_t entry = m; entry-- > 0;)
        line[entry] = next();
    Values out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        for (std::size_t j = n - 1; j > 0; --j)
            line[j] = line[j - 1];
        line[0] = next();
        double y = 0;
        // Each pair joins a later and an earlier frame at the same distance; with m = 1 and taps
        // {a, b}, out[i] = a × (in[i+1] + in[i-1]) + b × in[i].
        for (std::size_t j = 0; j < m; ++j)
            y += taps[j] * static_cast<double>(line[j] + line[n - 1 - j]);
        y += taps[m] * static_cast<double>(line[m]);
        // The sum is truncated toward zero before clampValue.
        out[i] = clampValue(static_cast<std::int64_t>(y));
    }
    return out;
}

// The width is the lower frequency for low-pass and high-pass and upper minus lower for band-pass;
// the count is truncated, then raised by one when it is even.
TEST(SampleFilter, TheTapCountFollowsTheTransitionWidthAndIsOdd) {
    // 3.3 / (0.1 × 1000 / 44100) = 1455.3
    EXPECT_EQ(filterTapCount({SampleFilterType::Lowpass, 1000, 0, 0}, 44100), 1455u);
    // 3.3 / (0.1 × 2000 / 22050) = 363.8 → 363
    EXPECT_EQ(filterTapCount({SampleFilterType::Bandpass, 1000, 3000, 0}, 22050), 363u);
    // 3.3 / (0.1 × 3000 / 22050) = 242.55 → 242, made odd
    EXPECT_EQ(filterTapCount({SampleFilterType::Highpass, 3000, 0, 0}, 22050), 243u);
}

TEST(SampleFilter, EveryTypeMatchesTheDelayLineModel) {
    const Values input = test::randomValues(3000, 7);
    for (auto type : {SampleFilterType::Lowpass, SampleFilterType::Highpass,
                      SampleFilterType::Bandpass, SampleFilterType::Bandstop}) {
        SCOPED_TRACE(static_cast<int>(type));
        const FilterRequest request{type, 2000, 5000, -3};
        const std::vector<float> taps = designFilter(request, 22050);
        // designFilter returns only the centre and one side, so a count of 363 would come back as
        // 182 entries.
        ASSERT_EQ(taps.size() * 2 - 1, filterTapCount(request, 22050));
        auto data = sampleOf(input);
        // The range starts inside the sample: values before it count as 0.
        const SampleRange range{500, 2499, 0, 0};
        ASSERT_TRUE(applyFilter(*data, range, taps));
        const Values inside(input.begin() + 500, input.begin() + 2500);
        // The model is given only the range, so it also counts the frames after 2499 as 0, and
        // applyFilter must do the same to agree with it.
        const Values expected = referenceFilter(inside, taps);
        const Values got = valuesOf(*data);
        // One step of difference is allowed between the float fast path and the double-precision
        // model.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(got[500 + i], expected[i], 1) << "frame " << 500 + i;
        // The frames just outside the range must keep their values.
        EXPECT_EQ(got[499], input[499]);
        EXPECT_EQ(got[2500], input[2500]);
    }
}

TEST(SampleFilter, ALowpassPassesAToneBelowItAndRemovesOneFarAbove) {
    const auto rate = 22050u;
    const std::vector<float> taps = designFilter({SampleFilterType::Lowpass, 1000, 0, 0}, rate);
    // The two tones are built from rate / 200 and rate / 8000, one on each side of the 1000 Hz
    // cutoff.
    auto low = sampleOf(test::sine(4000, rate / 200.0));
    auto high = sampleOf(test::sine(4000, rate / 8000.0));
    applyFilter(*low, all(*low), taps);
    applyFilter(*high, all(*high), taps);
    // Only the middle 2000 frames are measured, so the kernel never reaches past either end of the
    // 4000 frames, where zeros would lower the level.
    const SampleRange middle{1000, 2999, 0, 0};
    EXPECT_NEAR(peakValue(*low, middle), 16000, 400);
    EXPECT_LT(peakValue(*high, middle), 200);
}

TEST(SampleFilter, AWidthOfZeroOrLessIsRefusedBeforeAnythingIsBuilt) {
    // The entries fail in different ways: equal bounds, reversed bounds, a zero lower frequency
    // alone and with a positive width, and non-finite values in three different fields.
    const FilterRequest refused[] = {
        {SampleFilterType::Bandpass, 3000, 3000, 0},
        {SampleFilterType::Bandstop, 3000, 1000, 0},
        {SampleFilterType::Lowpass, 0, 5000, 0},
        {SampleFilterType::Bandpass, 0, 5000, 0},
        // Values that are no numbers would make a kernel of NaNs.
        {SampleFilterType::Lowpass, HUGE_VAL, 0, 0},
        {SampleFilterType::Bandpass, 100, std::nan(""), 0},
        {SampleFilterType::Highpass, 3000, 0, -HUGE_VAL},
    };
    for (const FilterRequest& request : refused) {
        EXPECT_FALSE(filterUsable(request));
        // designFilter refuses the same requests by throwing, so a caller that skips filterUsable
        // still gets no kernel.
        EXPECT_THROW((void)designFilter(request, 22050), SX_Error_Misc);
    }
    // The upper frequency is not used by low-pass and high-pass.
    EXPECT_TRUE(filterUsable({SampleFilterType::Highpass, 3000, 0, 0}));
}

// 3.3 / (0.1 × 1e308 / 22050) truncates to 0, which is made odd as 1, so the kernel is a single
// centre tap.
TEST(SampleFilter, AKernelOfInfinitiesGivesFullScaleOrSilenceNeverACastOfNaN) {
    // Finite but absurd: the one tap is infinite, so 0 × inf is NaN.
    const auto taps = designFilter({SampleFilterType::Lowpass, 1e308, 0, 1e308}, 22050);
    auto data = sampleOf({0, 1000, -1000});
    EXPECT_TRUE(applyFilter(*data, all(*data), taps));
    // The NaN from 0 × inf becomes 0, while 1000 × inf and -1000 × inf go to the two ends of the
    // 16-bit range.
    EXPECT_EQ(valuesOf(*data), (Values{0, 32767, -32768}));
}

TEST(SampleFilter, AnAbortKeepsTheFramesAlreadyFiltered) {
    const Values input = test::randomValues(200, 3);
    auto data = sampleOf(input);
    const std::vector<float> taps = designFilter({SampleFilterType::Lowpass, 3000, 0, 0}, 22050);
    int reports = 0;
    // Returning false from the first report aborts; that report comes after 21 of the 200 frames,
    // so percent is 21 × 100 / 200 = 10 in integer division.
    const bool finished = applyFilter(*data, all(*data), taps, [&](const ProgressStep& step) {
        EXPECT_EQ(step.percent, 21 * 100 / 200);
        ++reports;
        return false;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(reports, 1);
    const Values got = valuesOf(*data);
    // The filtered frames must match the model run on the untouched input, so the past side of the
    // kernel must read the original values rather than the filter's own output.
    const Values expected = referenceFilter(input, taps);
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_NEAR(got[i], expected[i], 1);
    // Every frame from 21 on keeps its original value.
    EXPECT_TRUE(std::equal(got.begin() + 21, got.end(), input.begin() + 21));
}

} // namespace
} // namespace sx
