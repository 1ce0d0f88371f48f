// The mixer's voice operations, tables, timing and fill behaviour on small
// fixtures whose output shows which frame was read.

#include "allocation_guard.h"
#include "app/errors.h"
#include "audio/mixer.h"
#include "audio/pitch_table.h"
#include "model/effect_groups.h"
#include "model/instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace sx::test {
namespace {

// A mixer that is also its own client. It records the offset of every tick and counts output-gone
// calls, and the optional tick hook lets a test act from inside a tick.
class TestMixer : public MixerClient, public Mixer {
public:
    // MixerClient is listed first, so it is constructed before Mixer receives this as its client.
    TestMixer() : Mixer(this) {}
    std::vector<std::uint32_t> offsets;
    int outputGone = 0;
    std::function<void()> tick;

protected:
    void onTick() override {
        const HarnessAllocations recording; // the test's bookkeeping, not the mixer's
        offsets.push_back(tickOffset());
        if (tick) tick();
    }
    void onOutputGone() override { ++outputGone; }
};

// 8-bit mono data whose frame i holds the value i: at volume 127, level
// 100 and one voice the mono output of frame i is i × 256.
struct RampSample {
    // Only left and length are set, so the view stays in its default-initialized format for
    // everything else; the tests use it as 8-bit mono data.
    explicit RampSample(std::uint32_t frames) : bytes(frames) {
        std::iota(bytes.begin(), bytes.end(), std::int8_t{0});
        view.left = reinterpret_cast<const std::byte*>(bytes.data());
        view.length = frames;
    }
    std::vector<std::int8_t> bytes;
    SampleView view;
};

// Long ticks, so that the player side stays out of the way.
constexpr TickTiming kSlow{true, 32, 1};

struct MixerFixture : ::testing::Test {
    EffectGroupSet groups;
    TestMixer mixer;

    // Replacing 4 voices with 1 keeps one effective voice, so that framesRead's division by 256
    // gives the frame index. bufferFrames is always 4096 here.
    void start(MixerSettings settings = {}, TickTiming timing = kSlow) {
        if (settings.voices == 4) settings.voices = 1;
        settings.bufferFrames = 4096;
        mixer.start(settings, timing, groups);
    }
    std::vector<std::int32_t> fill(std::uint32_t frames) {
        // The output holds two interleaved values per frame in stereo and one in mono.
        std::vector<std::int32_t> out(std::size_t{frames} * (mixer.stereo() ? 2 : 1));
        mixer.fill(out);
        return out;
    }
    // The frames read, from a ramp's mono output at full volume.
    std::vector<int> framesRead(std::uint32_t frames) {
        // Valid only for a mono ramp at volume 127 and level 100 with one voice, where frame i
        // mixes to exactly i × 256.
        std::vector<int> read;
        for (std::int32_t v : fill(frames))
            read.push_back(v / 256);
        return read;
    }
    // Volume 127 with centre pan, and a default rate equal to the default mixing rate, so the step
    // is exactly one frame.
    void play(const RampSample& ramp, std::uint32_t offset, std::uint32_t loopStart,
              std::uint32_t loopLength, std::uint32_t mode, std::int64_t rate = 44100) {
        mixer.startSample(0, ramp.view, offset, loopStart, loopLength, mode);
        mixer.setVolumePan(0, 127, 0);
        mixer.setFrequency(0, rate);
    }
};

TEST_F(MixerFixture, VolumeTablesScaleByVolumeLevelAndVoices) {
    start();
    EXPECT_EQ(mixer.volumeTable(127)[0x7F], 127 * 256);
    // Byte 0x80 is -128, and -128 × 256 reaches the bottom of the 16-bit range.
    EXPECT_EQ(mixer.volumeTable(127)[0x80], -32768);
    EXPECT_EQ(mixer.volumeTable(1)[0x7F], 256); // 127 × 256 / 127
    EXPECT_EQ(mixer.volumeTable(1)[0xFF], -2);  // -256 / 127 truncates toward zero
    MixerSettings loud;
    loud.voices = 2;
    loud.mixLevel = 800;
    start(loud);
    EXPECT_EQ(mixer.volumeTable(127)[0x7F], 32767); // clamped
    EXPECT_EQ(mixer.volumeTable(127)[0x80], -32768);
    // Two mono voices at level 800: 256 × 64 × 800 / 25400 = 516 after truncation.
    EXPECT_EQ(mixer.volumeTable(64)[0x01], 256 * 64 * 800 / (2 * 12700));
}

TEST(MixerLevels, ShiftBaseFollowsVoicesOutputAndLevel) {
    struct Case {
        std::uint32_t voices;
        bool stereo, freePanning;
        std::uint32_t level;
        int base;
    };
    // Example row {33, true, false, 100, 5}: 33 voices give 6, and stereo without free panning
    // takes one step off. With free panning the value stays 6.
    const Case cases[] = {
        {1, false, false, 100, 0},  {2, false, false, 100, 1},  {4, false, false, 100, 2},
        {5, false, false, 100, 3},  {16, false, false, 100, 4}, {32, false, false, 100, 5},
        {33, false, false, 100, 6}, {64, false, false, 100, 6}, {33, true, false, 100, 5},
        {33, true, true, 100, 6},   {1, true, false, 100, 0},   {64, false, false, 200, 5},
        {64, false, false, 800, 3}, {2, false, false, 800, 0},  {1, false, false, 99, 1},
        {1, false, false, 1, 7},    {8, false, false, 12, 7},
    };
    for (const Case& c : cases) {
        EffectGroupSet groups;
        Mixer mixer;
        MixerSettings settings;
        settings.voices = c.voices;
        settings.stereo = c.stereo;
        settings.freePanning = c.freePanning;
        settings.mixLevel = c.level;
        settings.bufferFrames = 64;
        mixer.start(settings, kSlow, groups);
        EXPECT_EQ(mixer.shiftBase(), c.base) << c.voices << " voices, level " << c.level;
        // The same halving as RefMixer::effectiveVoices: stereo pairs count once unless panning is
        // free.
        const std::uint32_t effective =
            c.stereo && !c.freePanning && c.voices >= 2 ? c.voices / 2 : c.voices;
        EXPECT_EQ(mixer.effectiveVoiceCount(), effective);
    }
}

TEST_F(MixerFixture, TablesAreRebuiltOnlyWhenASettingChanges) {
    // tableBuilds counts table rebuilds. Before start the mixer is inactive and ignores the call.
    mixer.setMixLevel(100, false); // inactive: nothing
    EXPECT_EQ(mixer.tableBuilds(), 0u);
    start();
    const std::uint32_t built = mixer.tableBuilds();
    // Repeating the values in effect costs nothing, while a change in either argument costs one
    // rebuild.
    mixer.setMixLevel(100, false);
    EXPECT_EQ(mixer.tableBuilds(), built);
    mixer.setMixLevel(120, false);
    EXPECT_EQ(mixer.tableBuilds(), built + 1);
    mixer.setMixLevel(120, true);
    EXPECT_EQ(mixer.tableBuilds(), built + 2);
    mixer.setMixLevel(120, true);
    EXPECT_EQ(mixer.tableBuilds(), built + 2);
    MixerSettings settings;
    settings.mixLevel = 120;
    settings.freePanning = true;
    start(settings); // the same four values: no rebuild
    EXPECT_EQ(mixer.tableBuilds(), built + 2);
    // Switching the output to stereo changes a table input and forces a rebuild.
    settings.stereo = true;
    start(settings);
    EXPECT_EQ(mixer.tableBuilds(), built + 3);
}

TEST_F(MixerFixture, VolumeAndPanChooseTheRoutineGroupAndVolumes) {
    struct Case {
        bool stereoOut, stereoSample;
        int volume, pan;
        MixLayout layout;
    };
    // One row per layout, in the same precedence as RefMixer::layout: volume 0 wins over stereo,
    // and mono output ignores the stereo sample and the pan.
    const Case cases[] = {
        {true, false, 0, 5, MixLayout::Silent},      {false, false, 64, 5, MixLayout::Mono},
        {false, true, 64, 5, MixLayout::Mono},       {true, true, 64, 0, MixLayout::StereoSample},
        {true, false, 64, 0, MixLayout::Centre},     {true, false, 64, -16, MixLayout::LeftOnly},
        {true, false, 64, 16, MixLayout::RightOnly}, {true, false, 64, -3, MixLayout::Both},
    };
    std::vector<std::int8_t> bytes(16);
    for (const Case& c : cases) {
        MixerSettings settings;
        settings.stereo = c.stereoOut;
        start(settings);
        SampleView view{reinterpret_cast<const std::byte*>(bytes.data()),
                        reinterpret_cast<const std::byte*>(bytes.data()), 16, c.stereoSample,
                        false};
        // The voice carries the routine for its current direction and, as otherRoutine, the one
        // for the opposite direction.
        for (bool backwards : {false, true}) {
            mixer.startSample(0, view, 0, 0, 0, backwards ? playmode::Backwards : 0);
            mixer.setVolumePan(0, c.volume, c.pan);
            EXPECT_EQ(mixer.voice(0).routine,
                      mixRoutine(c.layout, MixWidth::Bits8, backwards, false))
                << c.volume << "/" << c.pan;
            EXPECT_EQ(mixer.voice(0).otherRoutine,
                      mixRoutine(c.layout, MixWidth::Bits8, !backwards, false));
        }
    }
}

TEST_F(MixerFixture, BothChannelVolumesSplitByPan) {
    MixerSettings settings;
    settings.stereo = true;
    settings.freePanning = true;
    start(settings);
    RampSample ramp(8);
    mixer.startSample(0, ramp.view, 0, 0, 0, 0);
    mixer.setVolumePan(0, 127, -8);
    const MixVoice& v = mixer.voice(0);
    // Pan -8 splits into sides 24 and 8, giving table volumes 95 and 32, as in RefMixer::scale.
    EXPECT_EQ(v.tableLeft, &mixer.volumeTable(24 * 126 / 32 + 1));
    EXPECT_EQ(v.tableRight, &mixer.volumeTable(8 * 126 / 32 + 1));
    EXPECT_EQ(v.shiftLeft, coarseShift(95));
    EXPECT_EQ(v.shiftRight, coarseShift(32));
    EXPECT_FLOAT_EQ(v.gainLeft, static_cast<float>(24.0 * 127 * 100 / 406400));
    EXPECT_FLOAT_EQ(v.gainRight, static_cast<float>(8.0 * 127 * 100 / 406400));
}

TEST(MixerLevels, CoarseShiftsByVolume) {
    // The same steps as RefMixer::powerShift: only 127 needs no shift, and 64 to 126 shift by 1.
    const std::pair<int, int> cases[] = {{1, 7},  {2, 6},  {3, 6},  {4, 5},  {8, 4},   {15, 4},
                                         {16, 3}, {32, 2}, {63, 2}, {64, 1}, {126, 1}, {127, 0}};
    for (auto [volume, shift] : cases)
        EXPECT_EQ(coarseShift(volume), shift) << volume;
}

TEST_F(MixerFixture, PanCentreAtVolumeOneStillPlaysOnBothChannels) {
    MixerSettings settings;
    settings.stereo = true;
    settings.freePanning = true;
    start(settings);
    RampSample ramp(200);
    // Offset 127 reads the ramp frame whose value is 127. Centre halves volume 1 to 0, which is
    // raised back to table 1: 127 × 256 × 1 × 100 / 12700 = 256.
    mixer.startSample(0, ramp.view, 127, 0, 0, 0);
    mixer.setVolumePan(0, 1, 0);
    mixer.setFrequency(0, 44100);
    const auto out = fill(1);
    EXPECT_EQ(out[0], 256); // table 1: 127 × 256 / 127
    EXPECT_EQ(out[1], 256);
}

TEST_F(MixerFixture, StartSampleSetsPositionBoundAndLoop) {
    struct Case {
        std::uint32_t offset, loopStart, loopLength, mode;
        std::int32_t position, bound;
        std::uint32_t loopLength_;
        std::uint8_t flags;
    };
    using namespace playmode;
    // Forward one-shots end at bound 10, the data length. Backward ones start on the last frame 9
    // and end at -1. A loop's forward bound is loopStart + loopLength (2 + 5 = 7), and a backward
    // loop's is loopStart - 1.
    const Case cases[] = {
        {3, 0, 0, 0, 3, 10, 0, 0x00},               // one-shot
        {10, 0, 0, 0, 0, 10, 0, 0x00},              // offset past the end: from 0
        {3, 0, 0, Backwards, 6, -1, 0, 0x08},       // backwards from the end
        {12, 0, 0, Backwards, 9, -1, 0, 0x08},      // past the end: the last frame
        {1, 2, 2, Loop, 1, 10, 0, 0x00},            // a loop of 2 frames does not loop
        {1, 2, 5, Loop, 1, 7, 5, 0x40},             // forward loop
        {7, 2, 5, Loop, 0, 7, 5, 0x40},             // offset past the loop end
        {1, 2, 5, Loop | PingPong, 1, 7, 5, 0x41},  // ping-pong
        {0, 2, 5, Loop | Backwards, 9, 1, 5, 0x48}, // backwards loop
        {3, 2, 5, Loop | Backwards, 6, 1, 5, 0x48}, // offset inside the sample
        {8, 2, 5, Loop | Backwards, 9, 1, 5, 0x48}, // offset past the loop start
        {0, 6, 9, Loop, 0, 10, 4, 0x40},            // loop cut at the data's end
        {0, 9, 9, Loop, 0, 10, 0, 0x00},            // what is left is too short
    };
    start();
    RampSample ramp(10);
    for (const Case& c : cases) {
        mixer.startSample(0, ramp.view, c.offset, c.loopStart, c.loopLength, c.mode);
        const MixVoice& v = mixer.voice(0);
        EXPECT_EQ(v.position, c.position) << c.offset << "," << c.loopStart << "," << c.mode;
        EXPECT_EQ(v.bound, c.bound) << c.offset << "," << c.loopStart << "," << c.mode;
        EXPECT_EQ(v.loopLength, c.loopLength_);
        EXPECT_EQ(v.flags, c.flags);
    }
}

TEST_F(MixerFixture, OneShotsPlayToTheirEndAndStop) {
    start();
    RampSample ramp(6);
    play(ramp, 99, 0, 0, 0); // offset past the end plays from frame 0
    // Past the end the voice stops and adds nothing, so the last two frames read 0.
    EXPECT_EQ(framesRead(8), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 0}));
    EXPECT_TRUE(mixer.voice(0).stopped());
    play(ramp, 99, 0, 0, playmode::Backwards); // from the last frame backwards
    EXPECT_EQ(framesRead(8), (std::vector<int>{5, 4, 3, 2, 1, 0, 0, 0}));
    EXPECT_TRUE(mixer.voice(0).stopped());
}

TEST_F(MixerFixture, LoopsWrapForwardsBackwardsAndPingPong) {
    start();
    RampSample ramp(8);
    play(ramp, 0, 2, 4, playmode::Loop);
    // Loop start 2 and length 4 cover frames 2 to 5; after frame 5 the position drops by 4.
    EXPECT_EQ(framesRead(12), (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3}));
    // A backwards loop comes down to the loop start and wraps up by the loop
    // length.
    play(ramp, 0, 2, 4, playmode::Loop | playmode::Backwards);
    EXPECT_EQ(framesRead(12), (std::vector<int>{7, 6, 5, 4, 3, 2, 5, 4, 3, 2, 5, 4}));
    // Ping-pong turns at both ends as often as it must within one piece; the
    // position is reflected about the bound.
    play(ramp, 0, 2, 4, playmode::Loop | playmode::PingPong);
    EXPECT_EQ(framesRead(16), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 3, 4, 5, 6, 5}));
    EXPECT_FALSE(mixer.voice(0).stopped());
    // Three frames per output frame over a 4-frame loop: a turn every frame.
    MixerSettings slowRate;
    // A voice rate of 3 × 11025 at an 11025 Hz mixing rate gives a step of exactly 3 frames per
    // output frame.
    slowRate.mixingRate = 11025;
    start(slowRate);
    play(ramp, 0, 2, 4, playmode::Loop | playmode::PingPong, 3 * 11025);
    EXPECT_EQ(framesRead(10), (std::vector<int>{0, 3, 6, 3, 4, 5, 2, 5, 4, 3}));
}

TEST_F(MixerFixture, PingPongAtTheDataEdgeStaysInsideTheData) {
    start();
    RampSample ramp(6);
    play(ramp, 0, 2, 4, playmode::Loop | playmode::PingPong); // loop ends with the data
    // When the loop ends with the data, the turn stays on the last frame and plays it twice, 5 and
    // 5, rather than reading past the data.
    EXPECT_EQ(framesRead(12), (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 3, 4}));
    play(ramp, 0, 0, 4, playmode::Loop | playmode::PingPong | playmode::Backwards);
    EXPECT_EQ(framesRead(12), (std::vector<int>{5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 2, 1}));
}

TEST_F(MixerFixture, VolumeZeroAdvancesLoopsAndEndsLikeAnAudibleVoice) {
    start();
    RampSample ramp(50);
    // Each mode is played once silent in the fixture's mixer and once at volume 127 in a separate
    // twin. After every fill the two must agree on position, fraction, flags and bound.
    for (std::uint32_t mode : {0u, 2u, 6u, 7u, 1u}) {
        start();
        play(ramp, 3, 10, 17, mode, 30000);
        mixer.setVolumePan(0, 0, 0);
        TestMixer loud;
        MixerSettings settings;
        settings.voices = 1;
        settings.bufferFrames = 4096;
        loud.start(settings, kSlow, groups);
        loud.startSample(0, ramp.view, 3, 10, 17, mode);
        loud.setVolumePan(0, 127, 0);
        loud.setFrequency(0, 30000);
        // Uneven fill sizes make the pass cross its bound at different points inside a fill.
        for (std::uint32_t frames : {7u, 40u, 1u, 100u}) {
            const auto silent = fill(frames);
            EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int v) { return v == 0; }));
            std::vector<std::int32_t> out(frames);
            loud.fill(out);
            EXPECT_EQ(mixer.voice(0).position, loud.voice(0).position) << mode;
            EXPECT_EQ(mixer.voice(0).positionFrac, loud.voice(0).positionFrac);
            EXPECT_EQ(mixer.voice(0).flags, loud.voice(0).flags);
            EXPECT_EQ(mixer.voice(0).bound, loud.voice(0).bound);
        }
    }
}

TEST_F(MixerFixture, RatesSetTheStepOrStopTheVoice) {
    start();
    RampSample ramp(10);
    play(ramp, 0, 0, 0, 0, 22050);
    EXPECT_EQ(mixer.voice(0).stepInt, 0u);
    // 22050 at 44100 is half a frame: 0 whole and 32768 in sixteenths of 65536.
    EXPECT_EQ(mixer.voice(0).stepFrac, 32768);
    mixer.setFrequency(0, 65535);
    EXPECT_EQ(mixer.voice(0).stepInt, 1u);
    // 65535 Hz gives one whole frame plus a 21435 / 44100 remainder scaled to 16 bits.
    EXPECT_EQ(mixer.voice(0).stepFrac, (65535 - 44100) * 65536 / 44100);
    EXPECT_FALSE(mixer.voice(0).stopped());
    // Rates above 65535 Hz play: the notes above the classic table need them.
    mixer.setFrequency(0, 1'000'000);
    // 1000000 / 44100 gives 22 whole frames.
    EXPECT_EQ(mixer.voice(0).stepInt, 22u);
    EXPECT_EQ(mixer.voice(0).stepFrac, (1'000'000 % 44100) * 65536 / 44100);
    EXPECT_FALSE(mixer.voice(0).stopped());
    // Zero, negative and just-above-maximum rates all stop a freshly started voice.
    for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-5}, Mixer::kMaxRate + 1}) {
        play(ramp, 0, 0, 0, 0);
        mixer.setFrequency(0, bad);
        EXPECT_TRUE(mixer.voice(0).stopped()) << bad;
    }
    // A rate that divides to a step of 0.0 stops the voice.
    MixerSettings fast;
    // At a 100000 Hz mixing rate, 1 Hz gives 0 whole frames and 65536 / 100000 truncated to 0.
    fast.mixingRate = 100000;
    start(fast);
    play(ramp, 0, 0, 0, 0, 1);
    EXPECT_TRUE(mixer.voice(0).stopped());
}

TEST_F(MixerFixture, WaveformsSwitchAtTheNextWrapUnlessArmed) {
    start();
    std::vector<std::int8_t> first = {10, 11, 12, 13};
    std::vector<std::int8_t> second = {20, 21};
    // After a start the voice is armed: the waveform plays at once.
    mixer.setWaveform(0, first.data(), 4);
    mixer.setVolumePan(0, 127, 0);
    mixer.setFrequency(0, 44100);
    // setWaveform on an unstarted voice leaves only the looping flag set.
    EXPECT_EQ(mixer.voice(0).flags, voiceflag::Looping);
    EXPECT_EQ(framesRead(6), (std::vector<int>{10, 11, 12, 13, 10, 11}));
    // Queued: the current waveform plays to its end first.
    mixer.setWaveform(0, second.data(), 2);
    // The queued waveform waits for the wrap: frames 12 and 13 of the first one finish, and then
    // 20 and 21 loop.
    EXPECT_EQ(framesRead(6), (std::vector<int>{12, 13, 20, 21, 20, 21}));
    // Armed again: at once, from the start.
    mixer.armWaveformStart(0);
    mixer.setWaveform(0, first.data(), 4);
    EXPECT_EQ(framesRead(3), (std::vector<int>{10, 11, 12}));
}

TEST_F(MixerFixture, PositionsMoveOnlyInsideThePass) {
    start();
    RampSample ramp(10);
    // Rate 0 stops the voice, and setPosition leaves a stopped voice where it is.
    play(ramp, 0, 0, 0, 0, 0); // rate 0: stopped
    mixer.setPosition(0, 4);
    EXPECT_EQ(mixer.voice(0).position, 0);
    play(ramp, 0, 0, 0, 0);
    mixer.setPosition(0, 4);
    EXPECT_EQ(mixer.voice(0).position, 4);
    // Targets outside [0, length) are ignored, both 10 on a 10-frame sample and -1.
    mixer.setPosition(0, 10);
    mixer.setPosition(0, -1);
    EXPECT_EQ(mixer.voice(0).position, 4);
    mixer.movePosition(0, 5);
    EXPECT_EQ(mixer.voice(0).position, 9);
    // Moves that would land at 10 or at -1 are ignored, so the position stays 9.
    mixer.movePosition(0, 1);
    mixer.movePosition(0, -10);
    EXPECT_EQ(mixer.voice(0).position, 9);
    mixer.setPosition(7, 1); // beyond the voice count: ignored
    EXPECT_EQ(mixer.voice(7).position, 0);
}

TEST_F(MixerFixture, StopVoicesUsingStopsEveryReaderOfTheMemory) {
    MixerSettings settings;
    settings.voices = 3;
    start(settings);
    RampSample a(100), b(100);
    std::vector<std::int8_t> wave(8);
    mixer.startSample(0, a.view, 0, 0, 0, 0);
    mixer.startSample(1, b.view, 0, 0, 0, 0);
    mixer.startSample(2, b.view, 0, 0, 0, 0);
    mixer.setWaveform(2, wave.data(), 8); // queued behind sample b
    for (int v = 0; v < 3; ++v)
        mixer.setFrequency(v, 1000);
    // Any overlap with the given byte range counts. Bytes 50 to 59 of sample a stop voice 0, while
    // voice 1, reading sample b, plays on.
    mixer.stopVoicesUsing(a.bytes.data() + 50, 10);
    EXPECT_TRUE(mixer.voice(0).stopped());
    EXPECT_FALSE(mixer.voice(1).stopped());
    // A queued waveform in the range stops the voice too and clears the queue, even though the
    // voice is still reading sample b.
    mixer.stopVoicesUsing(wave.data(), wave.size());
    EXPECT_TRUE(mixer.voice(2).stopped());
    EXPECT_EQ(mixer.voice(2).pendingWaveform, nullptr);
    mixer.stopVoicesUsing(b.bytes.data() + 99, 1); // the last byte
    EXPECT_TRUE(mixer.voice(1).stopped());
    // A stopped voice keeps no pointer that a later waveform switch could use.
    mixer.setWaveform(0, nullptr, 0);
    fill(4);
    EXPECT_TRUE(mixer.voice(0).stopped());
}

TEST_F(MixerFixture, TicksFallOnExactFrameBoundaries) {
    // 44100 Hz, tempo 125, 4 lines per beat: 881 frames and 65534/65536.
    start({}, TickTiming{true, 125, 4});
    EXPECT_EQ(mixer.framesPerTick(), 881u);
    // Each tick is 881 frames plus 65534/65536. The fractions carry one extra frame from the
    // second tick on, so the gaps are 881, 882 and 882.
    EXPECT_EQ(mixer.tickFraction(), 65534u);
    fill(3000);
    EXPECT_EQ(mixer.offsets, (std::vector<std::uint32_t>{0, 881, 1763, 2645}));
    start({}, TickTiming{true, 125, 4});
    std::vector<std::uint32_t> ms;
    // The hook records tickOffsetMs, which truncates offset × 1000 / 44100: 881 gives 19 and 882
    // gives 20.
    mixer.tick = [&] { ms.push_back(mixer.tickOffsetMs()); };
    // A tick that falls exactly on the end of a fill is reported in that fill, with an offset
    // equal to the fill length: 881 in the first, 882 in the second. The 1237-frame fill sees only
    // one tick, 882 frames in.
    const std::pair<std::uint32_t, std::vector<std::uint32_t>> fills[] = {
        {881, {0, 881}}, {882, {882}}, {1237, {882}}};
    for (const auto& [frames, offsets] : fills) {
        mixer.offsets.clear();
        fill(frames);
        EXPECT_EQ(mixer.offsets, offsets) << frames;
    }
    EXPECT_EQ(ms, (std::vector<std::uint32_t>{0, 881 * 1000 / 44100, 882 * 1000 / 44100, 20}));
}

TEST_F(MixerFixture, TickLengthInBothModes) {
    start({}, TickTiming{false, 33, 4});
    // The second timing mode has no fractional part, so tickFraction stays 0.
    EXPECT_EQ(mixer.framesPerTick(), (474326u / 33) * 44100 / 715909);
    EXPECT_EQ(mixer.tickFraction(), 0u);
    // Slow tempos would overflow 32 bits at 44100 Hz.
    mixer.setTickLength(TickTiming{true, 1, 1});
    // Tempo 1 with 1 line gives 441000 frames per tick.
    EXPECT_EQ(mixer.framesPerTick(), 441000u);
    mixer.setTickLength(TickTiming{false, 1, 1});
    EXPECT_EQ(mixer.framesPerTick(), 474326ull * 44100 / 715909);
    // Ticks shorter than a frame still let a fill end.
    MixerSettings tiny;
    tiny.mixingRate = 100;
    start(tiny, TickTiming{true, 240, 32});
    // At 100 Hz and a fast tempo, ticks round to 0 frames. A fill of 10 frames still returns, with
    // about one tick per frame.
    EXPECT_EQ(mixer.framesPerTick(), 0u);
    fill(10);
    EXPECT_GE(mixer.offsets.size(), 10u);
    EXPECT_LE(mixer.offsets.size(), 11u);
}

TEST(MixerPieces, LongChunksAreMixedInPiecesWithTheSameResult) {
    // One tick of 441000 frames: chunks far beyond one piece of 32766 frames.
    RampSample ramp(100);
    // The run is identical except for the fill size, so a single 70000-frame fill and seventy
    // 1000-frame fills must produce the same samples. The tick of 441000 frames never ends within
    // the run.
    auto run = [&](std::uint32_t fillFrames) {
        EffectGroupSet groups;
        Mixer mixer;
        MixerSettings settings;
        settings.voices = 1;
        settings.bufferFrames = 70000;
        mixer.start(settings, TickTiming{true, 1, 1}, groups);
        mixer.startSample(0, ramp.view, 0, 10, 77, playmode::Loop | playmode::PingPong);
        mixer.setVolumePan(0, 100, 0);
        mixer.setFrequency(0, 12345);
        std::vector<std::int32_t> all;
        for (std::uint32_t done = 0; done < 70000; done += fillFrames) {
            std::vector<std::int32_t> out(fillFrames);
            mixer.fill(out);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    const auto whole = run(70000);
    EXPECT_EQ(whole, run(1000));
    // Frame 50000 is non-zero, so the ping-pong voice is still sounding deep into the long chunk.
    EXPECT_NE(whole[50000], 0);
}

TEST_F(MixerFixture, FinishedSkipsMixingAndTicks) {
    start({}, TickTiming{true, 125, 4});
    RampSample ramp(100);
    play(ramp, 0, 0, 0, 0);
    mixer.tick = [&] {
        // Finishing inside the second tick, at offset 881, ends mixing from that point on.
        if (mixer.offsets.size() == 2) mixer.setFinished(true);
    };
    const auto out = fill(2000);
    EXPECT_EQ(mixer.offsets, (std::vector<std::uint32_t>{0, 881}));
    EXPECT_EQ(out[50], 50 * 256); // mixing ran up to the tick that finished
    EXPECT_EQ(out[1500], 0);
    // Once finished, later fills raise no ticks.
    fill(2000);
    EXPECT_EQ(mixer.offsets.size(), 2u);
}

TEST_F(MixerFixture, FillWithoutBufferOrGroups) {
    std::vector<std::int32_t> out(8, 7);
    // Without a start the fill zeroes its output, so the 7s are gone.
    mixer.fill(out); // never started: no groups, silence
    EXPECT_EQ(out, std::vector<std::int32_t>(8, 0));
    start();
    // An empty span after start is reported once through onOutputGone.
    mixer.fill(std::span<std::int32_t>());
    EXPECT_EQ(mixer.outputGone, 1);
}

TEST_F(MixerFixture, DeviceStartWithoutAnOutputFails) {
    MixerSettings settings;
    settings.useDevice = true;
    // With useDevice set and no output to open, start throws and the mixer stays inactive.
    EXPECT_THROW(mixer.start(settings, kSlow, groups), SX_Error_SoundDevice);
    EXPECT_FALSE(mixer.active());
}

struct RecordingWatcher : VoiceWatcher {
    std::vector<std::pair<std::uint32_t, std::int32_t>> posts;
    void postVoicePosition(std::uint32_t parameter, std::int32_t position) override {
        const HarnessAllocations recording;
        posts.emplace_back(parameter, position);
    }
};

TEST_F(MixerFixture, WatchedVoicePostsItsPositionUntilItStops) {
    start();
    RampSample ramp(10);
    play(ramp, 0, 0, 0, 0);
    auto watcher = std::make_shared<RecordingWatcher>();
    // Each of the three fills posts once. The first two post parameter 77 with the position at
    // which the fill began, 0 and then 4. The fill after the voice ended posts {0, 0} and ends the
    // watch.
    mixer.watchVoice(0, watcher, 77);
    fill(4);
    fill(8); // the voice ends here
    fill(1); // and the next fill ends the watch
    using Post = std::pair<std::uint32_t, std::int32_t>;
    EXPECT_EQ(watcher->posts, (std::vector<Post>{{77, 0}, {77, 4}, {0, 0}}));
    EXPECT_EQ(mixer.watchedVoice(), -1);
    // A watcher that went away is forgotten without a post.
    play(ramp, 0, 0, 0, 0);
    // The temporary watcher is released right after this call. The next fill drops the watch with
    // no post, which leaves nothing to record.
    mixer.watchVoice(0, std::make_shared<RecordingWatcher>(), 1);
    fill(1);
    EXPECT_EQ(mixer.watchedVoice(), -1);
}

// Meters: a voice's level is the peak of what it read times its volume,
// published only while wanted, and taken once.
TEST_F(MixerFixture, VoiceLevelsArePublishedOnlyWhileWanted) {
    MixerSettings three;
    three.voices = 3;
    start(three);
    const std::vector<std::int8_t> loud(1000, -100); // -100 × 256 = -25600
    SampleView view;
    view.left = reinterpret_cast<const std::byte*>(loud.data());
    view.length = 1000;
    for (int v = 0; v < 3; ++v) {
        // All three voices loop over the full 1000 frames, so none stops during the fills.
        mixer.startSample(v, view, 0, 0, 1000, playmode::Loop);
        mixer.setFrequency(v, 44100);
    }
    mixer.setVolumePan(0, 127, 0);
    mixer.setVolumePan(1, 64, 0);
    mixer.setVolumePan(2, 0, 0); // silent, still moving
    fill(256);
    // Levels stay 0 until a consumer sets them wanted, even though the voices are playing.
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(mixer.levels().peek(v), 0U) << "hidden meters, voice " << v;

    mixer.levels().setWanted(true);
    fill(256);
    EXPECT_EQ(mixer.levels().peek(0), 25600U);
    // The meter is the peak raw value times volume/127, not the table value. That is why three
    // voices do not divide it: 25600 × 64 / 127.
    EXPECT_EQ(mixer.levels().peek(1), 25600U * 64 / 127);
    EXPECT_EQ(mixer.levels().peek(2), 0U);
    EXPECT_EQ(mixer.levels().take(0), 25600U);
    EXPECT_EQ(mixer.levels().take(0), 0U); // taken
    // After the stop, the level taken here is discarded, so the next fill shows only what a
    // stopped voice reads.
    mixer.stopVoice(1);
    (void)mixer.levels().take(1);
    fill(256);
    EXPECT_EQ(mixer.levels().peek(1), 0U); // a stopped voice reads nothing
    EXPECT_EQ(mixer.levels().peek(0), 25600U);
}

TEST_F(MixerFixture, VoiceLevelFollowsTheFramesReadThisFill) {
    start();
    mixer.levels().setWanted(true);
    // 16-bit: 600 silent frames, then 400 at -20000; a stereo copy whose
    // left channel stays silent.
    std::vector<std::int16_t> mono(1000, 0);
    std::fill(mono.begin() + 600, mono.end(), std::int16_t{-20000});
    const std::vector<std::int16_t> silent(1000, 0);
    SampleView view;
    view.left = reinterpret_cast<const std::byte*>(mono.data());
    view.length = 1000;
    view.sixteenBit = true;
    const auto level = [&] {
        (void)mixer.levels().take(0);
        fill(256);
        return mixer.levels().take(0);
    };
    mixer.startSample(0, view, 0, 0, 0, 0);
    mixer.setVolumePan(0, 127, 0);
    mixer.setFrequency(0, 44100);
    // With step 1.0, each 256-frame fill reads the next 256 frames, and only the third fill, 512
    // to 767, reaches frame 600.
    EXPECT_EQ(level(), 0U);     // frames 0..255
    EXPECT_EQ(level(), 0U);     // 256..511
    EXPECT_EQ(level(), 20000U); // 512..767 reaches the loud part
    // Playing backwards starts on frame 999, inside the loud part.
    mixer.startSample(0, view, 0, 0, 0, playmode::Backwards);
    mixer.setVolumePan(0, 127, 0);
    EXPECT_EQ(level(), 20000U); // from the last frame down
    SampleView stereo = view;
    stereo.left = reinterpret_cast<const std::byte*>(silent.data());
    stereo.right = reinterpret_cast<const std::byte*>(mono.data());
    stereo.stereo = true;
    // Starting at 700, the left channel is silent and the right one is loud, so the meter takes
    // the louder channel.
    mixer.startSample(0, stereo, 700, 0, 0, 0);
    mixer.setVolumePan(0, 127, 0);
    EXPECT_EQ(level(), 20000U); // the louder channel counts
}

TEST(MixerPitch, PitchTableAndNotes) {
    EXPECT_EQ(Mixer::noteRate(0, 0), 1046);
    EXPECT_EQ(Mixer::noteRate(0, -8), 984);   // 1046.502261 - 8 × 7.778532836
    EXPECT_EQ(Mixer::noteRate(0, 7), 1100);   // + 7 × 7.778532836
    EXPECT_EQ(Mixer::noteRate(12, 0), 2093);  // one octave up
    EXPECT_EQ(Mixer::noteRate(71, 0), 63217); // 1046.502261 × 1.059463094^71
    // The series goes on past the classic 72 notes, in 32 bits.
    EXPECT_EQ(Mixer::noteRate(71, 7), 66506u);
    EXPECT_EQ(Mixer::noteRate(72, 0), 66976u);
    EXPECT_EQ(Mixer::noteRate(126, 0), 1515497u);
    // Notes beyond 126 are held at note 126's rate.
    EXPECT_EQ(Mixer::noteRate(200, 0), Mixer::noteRate(126, 0));
    Instrument instrument;
    EXPECT_EQ(Mixer::rateForNote(1, instrument), 1046u);
    EXPECT_EQ(Mixer::rateForNote(127, instrument), Mixer::noteRate(126, 0));
    // Notes 1 to 127 map to noteRate(note - 1). 129 to 132 give fixed rates, and 128 and 133 give
    // 0.
    EXPECT_EQ(Mixer::rateForNote(129, instrument), 22050u);
    EXPECT_EQ(Mixer::rateForNote(130, instrument), 11025u);
    EXPECT_EQ(Mixer::rateForNote(131, instrument), 22050u);
    EXPECT_EQ(Mixer::rateForNote(132, instrument), 44100u);
    EXPECT_EQ(Mixer::rateForNote(128, instrument), 0u);
    EXPECT_EQ(Mixer::rateForNote(133, instrument), 0u);
    EXPECT_EQ(nearestNote(1046), 1);
    // A rate below the table still maps to note 1.
    EXPECT_EQ(nearestNote(0), 1);
    EXPECT_EQ(nearestNote(2093), 13);
    EXPECT_EQ(nearestNote(65535), 72);
    const int halfway = Mixer::noteRate(0, 0) + (Mixer::noteRate(1, 0) - Mixer::noteRate(0, 0)) / 2;
    EXPECT_EQ(nearestNote(halfway - 1), 1);
    // An exact halfway rate rounds up to the higher note.
    EXPECT_EQ(nearestNote(halfway), 2);
    int finetune = 99;
    EXPECT_EQ(nearestNote(1100, &finetune), 2); // past the halfway point 1077
    EXPECT_EQ(finetune, -1);                    // note 1 at -1 is 1100 Hz
    // 1046.5 − 7 × 7.78 ≈ 992 is nearer to 990 than the finetune −8 rate of 984, so the result is
    // note 1 at −7.
    EXPECT_EQ(nearestNote(990, &finetune), 1);
    EXPECT_EQ(finetune, -7);
}

} // namespace
} // namespace sx::test
