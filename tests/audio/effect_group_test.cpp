// The play-time side of effect groups: buffers per group, echo, separation
// and the resonant filter, driven directly through begin, filter and finish.

#include "audio/effect_group_processor.h"
#include "audio/simd_path.h"
#include "model/effect_groups.h"
#include "simd_path_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace sx::test {
namespace {

// The fixture holds an effect group set and the processor prepared from it. prepare takes the set,
// the output layout, a rate and a frame count that every fill here stays within. The default rate
// of 1000 Hz makes echo rates read as frame counts: rate 4 is 4 frames.
struct GroupFixture : ::testing::Test {
    EffectGroupSet set;
    EffectGroupProcessor processor;
    // Holds one write pointer per voice. beginFill points each one at the buffer of the group that
    // voice's track plays through, so voices in the same group get the same pointer.
    std::array<std::int32_t*, 64> cursors{};
    bool stereo = true;

    void prepare(std::uint32_t rate = 1000, std::uint32_t frames = 64) {
        processor.prepare(set, stereo, rate, frames);
    }
    // One fill: `input` (interleaved) is what voice `voice` mixed into its
    // group; returns the summed output.
    std::vector<std::int32_t> run(int voice, const std::vector<std::int32_t>& input) {
        // Counts frames per channel: impulse(13, ...) gives 26 interleaved values, so 13 stereo
        // frames, while in mono each value is one frame.
        const std::uint32_t frames = static_cast<std::uint32_t>(input.size() / (stereo ? 2 : 1));
        // Calls go in fill order: beginFill hands out the cursors, and the voice's samples are
        // copied into its group buffer. filterChunk then runs the effects, and finishFill writes
        // the summed groups into out.
        processor.beginFill(frames, cursors);
        std::copy(input.begin(), input.end(), cursors[static_cast<std::size_t>(voice)]);
        processor.filterChunk(frames);
        std::vector<std::int32_t> out(input.size());
        processor.finishFill(out.data(), frames);
        return out;
    }
    // Always builds a stereo-interleaved signal of two values per frame, so it is only used while
    // stereo is true. Frame 0 holds left and right, and every later frame is zero.
    static std::vector<std::int32_t> impulse(std::size_t frames, std::int32_t left,
                                             std::int32_t right) {
        std::vector<std::int32_t> v(frames * 2, 0);
        v[0] = left;
        v[1] = right;
        return v;
    }
};

// Tracks 3 and 4 go to groups 1 and 2. Tracks 0 and 1 are never assigned, so they share group 0
// and one pointer.
TEST_F(GroupFixture, VoicesMixIntoTheirTracksGroups) {
    set.append("Drums");
    set.append("Pads");
    set.setTrackGroup(3, 1);
    set.setTrackGroup(4, 2);
    prepare();
    processor.beginFill(4, cursors);
    EXPECT_EQ(cursors[0], cursors[1]);
    EXPECT_NE(cursors[3], cursors[0]);
    EXPECT_NE(cursors[4], cursors[3]);
    // A track whose group is removed plays through group 0, whatever the
    // prepared buffers.
    set.remove(2);
    // No prepare runs between the removal and this fill, yet track 4 is already routed to group 0,
    // while track 3 keeps group 1.
    processor.beginFill(4, cursors);
    EXPECT_EQ(cursors[4], cursors[0]);
    EXPECT_NE(cursors[3], cursors[0]);
}

TEST_F(GroupFixture, NormalAndCrossEchoRepeatQuieterByTheDepth) {
    EffectGroup& global = *set.get(0);
    global.setEchoType(EchoType::Normal);
    global.setEchoRate(4); // 4 frames at 1000 Hz
    global.setEchoDepth(1);
    prepare();
    // Depth 1 halves each repeat, and the repeats feed back. Left 1024 returns as 512, 256 and 128
    // at frames 4, 8 and 12 (indices 8, 16, 24), and right -512 returns as -256. Index 10 is frame
    // 5, which is silent between repeats.
    auto out = run(0, impulse(13, 1024, -512));
    EXPECT_EQ(out[8], 512);  // frame 4 left
    EXPECT_EQ(out[9], -256); // frame 4 right
    EXPECT_EQ(out[16], 256); // frame 8
    EXPECT_EQ(out[24], 128); // frame 12
    EXPECT_EQ(out[10], 0);

    global.setEchoType(EchoType::Cross);
    prepare();
    // Cross echo swaps channels on each repeat. The left 1024 comes back as 512 on the right at
    // frame 4, then as 256 on the left at frame 8, leaving the right silent there.
    out = run(0, impulse(9, 1024, 0));
    EXPECT_EQ(out[8], 0);    // frame 4 left
    EXPECT_EQ(out[9], 512);  // frame 4 right: the left echo crosses over
    EXPECT_EQ(out[16], 256); // and back at frame 8
    EXPECT_EQ(out[17], 0);
}

TEST_F(GroupFixture, EchoRingsOnAcrossFillsThroughTheDelayLineEnd) {
    EffectGroup& global = *set.get(0);
    global.setEchoType(EchoType::Normal);
    global.setEchoRate(3);
    global.setEchoDepth(2);
    prepare();
    run(0, impulse(2, 4096, 4096));
    std::vector<std::int32_t> lefts;
    // Each silent fill is two frames, and lefts takes both left samples. The echoes must therefore
    // come from the delay line kept across fills: depth 2 shifts each repeat right by two, so 4096
    // becomes 1024, then 256, then 64.
    for (int fill = 0; fill < 4; ++fill) {
        const auto out = run(0, std::vector<std::int32_t>(4, 0)); // 2 silent frames
        lefts.push_back(out[0]);
        lefts.push_back(out[2]);
    }
    // Frames 2..9: echoes at 3, 6, 9 frames.
    EXPECT_EQ(lefts, (std::vector<std::int32_t>{0, 1024, 0, 0, 256, 0, 0, 64}));
}

TEST_F(GroupFixture, CrossEchoOnMonoOutputIsNormalEcho) {
    stereo = false;
    EffectGroup& global = *set.get(0);
    global.setEchoRate(5);
    global.setEchoDepth(1);
    std::vector<std::int32_t> input(12, 0);
    input[0] = 800;
    global.setEchoType(EchoType::Normal);
    prepare();
    const auto normal = run(0, input);
    global.setEchoType(EchoType::Cross);
    prepare();
    EXPECT_EQ(run(0, input), normal);
    // In mono, index 5 is frame 5. The 800 returns as 400 and 200 at frames 5 and 10, and cross
    // echo has no second channel to swap into.
    EXPECT_EQ(normal[5], 400);
    EXPECT_EQ(normal[10], 200);
}

TEST_F(GroupFixture, EchoOfZeroFramesIsSkipped) {
    EffectGroup& global = *set.get(0);
    global.setEchoType(EchoType::Normal);
    global.setEchoRate(0);
    prepare(44100, 32);
    const auto input = impulse(8, 300, 200);
    // A rate of 0 is 0 frames at any sample rate, so the impulse must pass through unchanged.
    EXPECT_EQ(run(0, input), input);
}

TEST_F(GroupFixture, GroupsAreSummedAfterTheirOwnEchoThenTheGlobalEcho) {
    set.append("Echoes");
    set.setTrackGroup(1, 1);
    EffectGroup& group = *set.get(1);
    group.setEchoType(EchoType::Normal);
    group.setEchoRate(2);
    group.setEchoDepth(1);
    EffectGroup& global = *set.get(0);
    global.setStereoSeparation(4); // k = 1: L - R/2, R - L/2
    prepare();
    // Voice 1 plays through group 1, which echoes at half strength 2 frames later. The global
    // separation then subtracts half the other channel. Frame 0 becomes 400 and 0 - 200, and the
    // echo at frame 2 becomes 200 and -100, so the group echo comes before separation.
    const auto out = run(1, impulse(3, 400, 0));
    EXPECT_EQ(out[0], 400);
    EXPECT_EQ(out[1], -200);
    EXPECT_EQ(out[4], 200); // the group's own echo at frame 2, then separated
    EXPECT_EQ(out[5], -100);
}

TEST_F(GroupFixture, SeparationWidensNarrowsAndStaysInRange) {
    struct Case {
        int separation;
        std::int32_t left, right;
    };
    // From L = 1000, R = -600.
    const Case cases[] = {
        {0, 1000, -600},
        {2, 1000 - (-600 >> 3), -600 - (1000 >> 3)},
        {-2, 1000 + (-600 >> 3), -600 + (1000 >> 3)},
        {-4, 1000 + (-600 >> 1), -600 + (1000 >> 1)},
        {9, 1000 - (-600 >> 1), -600 - (1000 >> 1)},    // beyond the dialog: as 4
        {-100, 1000 + (-600 >> 1), -600 + (1000 >> 1)}, // as -4
    };
    // Positive separation subtracts a shifted copy of the other channel and negative adds one.
    // Separation 2 shifts by 3: 1000 - (-75) = 1075 and -600 - 125 = -725. Separation 4 shifts by
    // 1, and values past 4 or -4 act as the nearest end.
    for (const Case& c : cases) {
        set.get(0)->setStereoSeparation(static_cast<std::int8_t>(c.separation));
        prepare();
        const auto out = run(0, {1000, -600});
        EXPECT_EQ(out[0], c.left) << c.separation;
        EXPECT_EQ(out[1], c.right) << c.separation;
    }
    // In mono the two values are two frames with no other channel, so separation leaves them as
    // they are.
    stereo = false; // mono output: no separation
    prepare();
    EXPECT_EQ(run(0, {1000, -600}), (std::vector<std::int32_t>{1000, -600}));
}

TEST_F(GroupFixture, FilterIsTheResonantBiquad) {
    stereo = false;
    EffectGroup& global = *set.get(0);
    global.setCutoff(250); // a quarter of the rate: K = 1
    global.setResonance(4095);
    EXPECT_DOUBLE_EQ(global.q, 5.707);
    prepare(1000, 16);
    std::vector<std::int32_t> input(4, 0);
    input[0] = 10000;
    // With k = 1, na1 = -(2 - 2) / norm is zero, so the second output is just 2·b0·10000. norm = 2
    // + 1/5.707 ≈ 2.1752 and b0 ≈ 0.4597, which gives outputs of about 4597 and 9194.
    const auto out = run(0, input);
    const double k = std::tan(std::numbers::pi * 250 / 1000);
    const double norm = 1 + k / 5.707 + k * k;
    const double b0 = k * k / norm;
    const double na1 = -(2 * k * k - 2) / norm;
    const double y0 = b0 * 10000;
    const double y1 = na1 * y0 + 2 * b0 * 10000;
    EXPECT_EQ(out[0], std::lround(y0));
    EXPECT_EQ(out[1], std::lround(y1));
    EXPECT_FALSE(global.coefficientsDirty);

    global.setFilterType(FilterType::HighPass);
    prepare(1000, 16);
    const auto high = run(0, input);
    // The high pass's first output is 10000 / norm, again about 4597.
    EXPECT_EQ(high[0], std::lround(10000 / norm));
}

TEST_F(GroupFixture, CutoffIsLimitedBelowNyquist) {
    stereo = false;
    EffectGroup& global = *set.get(0);
    global.setCutoff(30000);
    prepare(44100, 64);
    std::vector<std::int32_t> input(64);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (i % 7) * 1000 - 3000;
    const auto limited = run(0, input);
    // At 44100 Hz the Nyquist rate is 22050, and the stored cutoff reads 22000. Setting 22000
    // directly must give the same output sample for sample.
    EXPECT_EQ(global.cutoff, 22000u);
    global.setCutoff(22000);
    prepare(44100, 64);
    EXPECT_EQ(run(0, input), limited);
}

TEST_F(GroupFixture, CutoffZeroStaysQuietAndBounded) {
    stereo = false;
    EffectGroup& global = *set.get(0);
    global.setCutoff(2000);
    prepare(44100, 256);
    // Alternating ±20000 at a 2000 Hz cutoff loads the filter history. The test then checks that
    // 200 silent fills at cutoff 0 stay under 40000 in magnitude.
    std::vector<std::int32_t> loud(256);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i % 2 ? 1 : -1) * 20000;
    run(0, loud);
    global.setCutoff(0); // the history is not cleared
    std::int32_t largest = 0;
    for (int fill = 0; fill < 200; ++fill)
        for (std::int32_t v : run(0, std::vector<std::int32_t>(256, 0)))
            largest = std::max(largest, std::abs(v));
    EXPECT_LT(largest, 40000);
}

// Silence after loud input must bring the filter's history to exact zeros,
// and keep it there, rather than let it decay into subnormal numbers (slow
// on every processor, and never reaching zero by itself).
TEST_F(GroupFixture, FilterFedSilenceComesToExactRest) {
    struct Case {
        bool stereo;
        FilterType type;
        std::uint32_t cutoff, resonance;
    };
    const Case cases[] = {
        {true, FilterType::LowPass, 2000, 4095}, // the slowest decay of these
        {true, FilterType::HighPass, 500, 0},
        {false, FilterType::LowPass, 8000, 2000},
    };
    for (const SimdPath path : availableSimdPaths()) {
        const SimdPathScope scope(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << simdPathName(path) << " " << c.stereo << " "
                                            << c.cutoff << "/" << c.resonance);
            stereo = c.stereo;
            EffectGroup& global = *set.get(0);
            global.setFilterType(c.type);
            global.setCutoff(c.cutoff);
            global.setResonance(c.resonance);
            // Eight fills of random values in -30000..30000 leave history that is not zero, which
            // the assert confirms before the silence starts.
            prepare(44100, 1024);
            std::mt19937 rng(9);
            std::vector<std::int32_t> loud(stereo ? 2048 : 1024);
            for (auto& v : loud)
                v = static_cast<std::int32_t>(rng() % 60001) - 30000;
            for (int fill = 0; fill < 8; ++fill)
                run(0, loud);
            const BiquadFilter& state = *processor.filterState(0);
            ASSERT_NE(state.y1[0], 0.0);
            const std::vector<std::int32_t> silence(loud.size(), 0);
            // Checks both channels even in mono, so the channel mono leaves unused must also end
            // at zero.
            const auto atRest = [&] {
                for (int ch = 0; ch < 2; ++ch)
                    if (state.y1[ch] != 0.0 || state.y2[ch] != 0.0 || state.x1[ch] != 0 ||
                        state.x2[ch] != 0)
                        return false;
                return true;
            };
            int fills = 0;
            // Forty-four fills of 1024 frames at 44100 Hz is about one second. The loop stops at
            // the first fill that leaves all of the state exactly zero.
            for (; fills < 44 && !atRest(); ++fills) // one second
                run(0, silence);
            EXPECT_TRUE(atRest()) << "after " << fills << " silent fills";
            // Once at rest, silence in must give exact silence out and must leave the state at
            // zero.
            for (int fill = 0; fill < 4; ++fill)
                EXPECT_EQ(run(0, silence), silence);
            EXPECT_TRUE(atRest());
        }
    }
}

// The echo's arithmetic shift leaves a fading negative tail at -1 (and a
// positive one at 0); either way it stops changing within a bounded time
// (cross echo then swaps its channels each repeat: a fill of two repeats
// is the same as the next).
TEST_F(GroupFixture, EchoFedSilenceComesToRest) {
    for (const EchoType type : {EchoType::Normal, EchoType::Cross}) {
        for (const std::uint16_t depth : {1, 6}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(type) << " depth " << depth);
            EffectGroup& global = *set.get(0);
            global.setEchoType(type);
            global.setEchoRate(10); // 441 frames
            global.setEchoDepth(depth);
            prepare(44100, 882);
            // The 1764 values are 882 stereo frames, two repeats of the 441-frame echo. They fall
            // off as 2e9 / (i + 1), with one sample in three positive.
            std::vector<std::int32_t> loud(1764); // two repeats
            for (std::size_t i = 0; i < loud.size(); ++i)
                loud[i] = (i % 3 == 0 ? 1 : -1) * 2000000000 / static_cast<std::int32_t>(i + 1);
            run(0, loud);
            const std::vector<std::int32_t> silence(loud.size(), 0);
            // Each repeat is at least halved: 32 repeats reach 0 or -1.
            for (int fill = 0; fill < 16; ++fill)
                run(0, silence);
            const auto rested = run(0, silence);
            for (std::int32_t v : rested)
                ASSERT_TRUE(v == 0 || v == -1) << v;
            // The next fill must match exactly, which shows the delay line no longer changes.
            EXPECT_EQ(run(0, silence), rested);
        }
    }
}

// One group with filter, echo and separation, on every path, against the
// per-frame rules written out here; fills of odd lengths wrap the delay line
// at every offset.
TEST_F(GroupFixture, EveryPathMatchesThePerFrameRules) {
    for (const SimdPath path : availableSimdPaths()) {
        for (const bool stereoOut : {true, false}) {
            for (const EchoType type : {EchoType::Normal, EchoType::Cross}) {
                const SimdPathScope scope(path);
                SCOPED_TRACE(testing::Message() << simdPathName(path) << " stereo " << stereoOut
                                                << " echo " << static_cast<int>(type));
                stereo = stereoOut;
                EffectGroup& global = *set.get(0);
                global.setEchoType(type);
                global.setEchoRate(7); // 7 frames at 1000 Hz
                global.setEchoDepth(2);
                global.setStereoSeparation(-3);
                global.setFilterType(FilterType::LowPass);
                global.setCutoff(150);
                global.setResonance(3000);
                prepare(1000, 64);

                const int channels = stereo ? 2 : 1;
                // The reference low-pass biquad uses k = tan(pi × 150 / 1000) and the group's own
                // q. na1 and na2 are the negated feedback terms, with b1 = 2·b0 and b2 = b0.
                const double k = std::tan(std::numbers::pi * 150 / 1000);
                const double q = global.q;
                const double norm = 1 + k / q + k * k;
                const double na1 = -(2 * k * k - 2) / norm, na2 = -(1 - k / q + k * k) / norm;
                const double b0 = k * k / norm, b1 = 2 * b0, b2 = b0;
                // The reference state lives outside the fill loop, as the processor's does, so
                // each fill carries on from the last.
                std::array<double, 2> y1{}, y2{};
                std::array<std::int32_t, 2> x1{}, x2{};
                // The echo line holds seven frames, one per frame of the 7-frame delay at 1000 Hz.
                std::vector<std::int32_t> line(7 * static_cast<std::size_t>(channels), 0);
                std::size_t at = 0; // frame in the line

                std::mt19937 rng(11);
                for (int fill = 0; fill < 20; ++fill) {
                    // Fill lengths of 1..64 are random, so each fill starts at a different
                    // position in the echo line.
                    const std::size_t frames = 1 + rng() % 64;
                    std::vector<std::int32_t> input(frames * channels);
                    for (auto& v : input)
                        v = static_cast<std::int32_t>(rng() % 200001) - 100000;
                    std::vector<std::int32_t> want = input;
                    for (std::size_t f = 0; f < frames; ++f) {
                        std::int32_t* v = want.data() + f * channels;
                        for (int c = 0; c < channels; ++c) {
                            const double y =
                                na2 * y2[c] + na1 * y1[c] + b2 * x2[c] + b1 * x1[c] + b0 * v[c];
                            x2[c] = x1[c];
                            x1[c] = v[c];
                            y2[c] = y1[c];
                            y1[c] = y;
                            // The filter runs first and rounds to the nearest integer. Its history
                            // keeps the unrounded y but the integer input x.
                            v[c] = static_cast<std::int32_t>(std::nearbyint(y));
                        }
                        std::int32_t* l = line.data() + at * channels;
                        if (channels == 1) {
                            // Depth 2 adds the line's sample shifted right by two, then stores the
                            // sum so the repeats feed back.
                            v[0] += l[0] >> 2;
                            l[0] = v[0];
                        } else {
                            const bool cross = type == EchoType::Cross;
                            const std::int32_t echoLeft = l[0] >> 2, echoRight = l[1] >> 2;
                            v[0] += cross ? echoRight : echoLeft;
                            v[1] += cross ? echoLeft : echoRight;
                            // The line stores the echoed value before separation, so separation
                            // never reaches the echo's feedback.
                            l[0] = v[0];
                            l[1] = v[1];
                            const std::int32_t left = v[0], right = v[1];
                            // Separation -3 adds the other channel shifted right by two. Both
                            // channels use their values from before either one changes.
                            v[0] = left + (right >> 2);
                            v[1] = right + (left >> 2);
                        }
                        at = (at + 1) % 7;
                    }
                    // Output must match the reference exactly, so each SIMD path has to round the
                    // same way the reference does.
                    ASSERT_EQ(run(0, input), want) << "fill " << fill;
                }
            }
        }
    }
}

} // namespace
} // namespace sx::test
