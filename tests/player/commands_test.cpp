// The player commands on mixer tracks, tick by tick, through a rendering
// player without a device.
#include "player_fixture.h"

#include "model/effect_groups.h"
#include "player/player_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace sx::test {
namespace {

constexpr std::uint8_t kNote = PlayerFixture::kNote; // 8372 Hz

// Adds command writing and track access to the player fixture; cmd overwrites the whole command
// cell of block 0 at that line, track and page.
struct CommandFixture : PlayerFixture {
    void cmd(int line, int track, std::uint8_t number, std::uint8_t high, std::uint8_t low = 0,
             int page = 0) {
        block0().command(line, track, page) = CommandCell{number, high, low, 0};
    }
    TrackState& track(int t = 0) { return player->trackState(t); }
    // Starts the render and reads line 0 (tick 0).
    void start() {
        render();
        runTicks(1);
    }
};

// The slide is 0xFF00 = 65280 per tick, more than the period of 20779, so instead of going to zero
// or below, the frequency stays at 44100.
TEST(PitchCommands, SlideUpByMoreThanThePeriodLeavesTheFrequency) {
    CommandFixture f;
    f.note(0, 0, note::Rate44k); // period 916363520 / 44100 = 20779
    f.cmd(0, 0, 0x01, 0xFF, 0x00);
    f.start();
    f.runTicks(3);
    EXPECT_EQ(f.track().frequency, 44100);
}

// The period 916363520 / 8372 = 109455 grows by 4096 to 113551, which gives 8070 Hz once tick 0
// slides; with the flag, tick 0 keeps 8372.
TEST(PitchCommands, SlidesMoveThePeriodAndHonourTheNoSlidesFlag) {
    for (const bool noSlides : {false, true}) {
        CommandFixture f;
        f.song0().setFlags(noSlides ? songflag::NoSlidesOnFirstTick : 0);
        f.note(0, 0, kNote);
        f.cmd(0, 0, 0x02, 0x10, 0x00); // period + 4096 per tick
        f.start();
        const std::int32_t once = static_cast<std::int32_t>(916363520 / (916363520 / 8372 + 4096));
        EXPECT_EQ(f.track().frequency, noSlides ? 8372 : once) << noSlides;
    }
}

// 109455 - 4096 = 105359 gives 8697 Hz on tick 0; the three later ticks leave it there.
TEST(PitchCommands, FineSlidesActOnTickZeroOnly) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x11, 0x10, 0x00);
    f.start();
    const std::int32_t once = static_cast<std::int32_t>(916363520 / (916363520 / 8372 - 4096));
    EXPECT_EQ(f.track().frequency, once);
    f.runTicks(3);
    EXPECT_EQ(f.track().frequency, once);
}

TEST(PitchCommands, ConstantSlideUpStopsAt65535) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x21, 0xFF);
    f.start();
    f.track().frequency = 60000;
    f.runTicks(1);
    EXPECT_EQ(f.track().frequency, 65535);
    f.runTicks(1);
    EXPECT_EQ(f.track().frequency, 65535);
}

// The step is frequency × 255 >> 11: 8372 × 255 >> 11 = 1042, giving 7330. At 2 Hz the step is 510
// >> 11 = 0, and 1 Hz stays put.
TEST(PitchCommands, ConstantSlideDownNeverGoesBelowOneHertz) {
    CommandFixture f;
    f.song0().setTicksPerLine(32);
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x22, 0xFF);
    f.start();
    EXPECT_EQ(f.track().frequency, 8372 - ((8372 * 255) >> 11));
    f.track().frequency = 2;
    f.runTicks(1);
    EXPECT_EQ(f.track().frequency, 2); // the step rounds to 0
    f.track().frequency = 1;
    f.runTicks(1);
    EXPECT_EQ(f.track().frequency, 1);
}

TEST(PitchCommands, PortamentoGlidesAndALineWithoutNoteContinuesIt) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.note(1, 0, kNote + 12);      // 16744 Hz
    f.cmd(1, 0, 0x03, 0x18, 0x00); // nine steps to the target
    f.cmd(2, 0, 0x03, 0x00, 0x00); // no note, no speed: keeps gliding
    f.start();
    f.runTicks(7); // line 1, tick 1: two steps
    EXPECT_EQ(f.track().portamentoTarget, 16744);
    EXPECT_EQ(f.track().portamentoSpeed, 0x1800);
    // Lying between the two pitches shows that the new note glides toward its target instead of
    // restarting at its own pitch.
    const std::int32_t afterLineOneStart = f.track().frequency;
    EXPECT_GT(afterLineOneStart, 8372);
    EXPECT_LT(afterLineOneStart, 16744); // the note did not restart at its pitch
    f.runTicks(6);                       // line 2, tick 1: eight steps
    EXPECT_GT(f.track().frequency, afterLineOneStart);
    EXPECT_LT(f.track().frequency, 16744);
    EXPECT_EQ(f.track().portamentoSpeed, 0x1800);
    f.runTicks(1);
    EXPECT_EQ(f.track().frequency, 16744); // reached: the target is cleared
    EXPECT_EQ(f.track().portamentoTarget, 0);
}

TEST(PitchCommands, PortamentoTargetsAboveTheClassicTableKeepTheirPitch) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.note(1, 0, 80); // beyond the classic 72 notes
    f.cmd(1, 0, 0x03, 0x01, 0x00);
    f.start();
    f.runTicks(6);
    EXPECT_EQ(f.track().lineNote, 80);
    // Note n plays at noteRate(n - 1), as in the arpeggio test (note 37 + 4 gives noteRate(40)),
    // so note 80 targets noteRate(79) even beyond the classic table.
    EXPECT_EQ(f.track().portamentoTarget, Mixer::noteRate(79, 0));
}

TEST(PitchCommands, VibratoOffsetsThisTickOnly) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x04, 0x48); // speed 8, depth 8
    f.start();
    // Phase 0: sine 0, but the period 427 is truncated and gives 8383 Hz.
    EXPECT_EQ(f.player->voiceOutput(0).rate, 3579545 / (3579545 / 8372));
    f.runTicks(1);
    // Phase 8: sine[2] = 49; 49 × 8 >> 5 = 12 added to the period 427.
    EXPECT_EQ(f.player->voiceOutput(0).rate, 3579545 / (3579545 / 8372 + 12));
    // Only the voice output carries the vibrato offset; the track's own frequency stays at 8372.
    EXPECT_EQ(f.track().frequency, 8372);
    EXPECT_EQ(f.track().vibratoShift, 5);
}

// Parameter 0x47 cycles +4, +7 and the base note, one per tick: note 37 gives noteRate(40) and
// then noteRate(43), then 8372, then noteRate(40) again.
TEST(PitchCommands, ArpeggioCyclesThroughTheNibbles) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x00, 0x00, 0x47);
    f.start();
    std::vector<std::int64_t> rates{f.player->voiceOutput(0).rate};
    for (int i = 0; i < 3; ++i) {
        f.runTicks(1);
        rates.push_back(f.player->voiceOutput(0).rate);
    }
    EXPECT_EQ(rates, (std::vector<std::int64_t>{Mixer::noteRate(40, 0), Mixer::noteRate(43, 0),
                                                8372, Mixer::noteRate(40, 0)}));
}

// 8372 - 5 = 8367 for ticks 0 to 2, back to 8372 on tick 3.
TEST(PitchCommands, PitchDownForThreeTicksAndFinetune) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x13, 0x05);
    f.cmd(0, 1, 0x15, 0x08); // ignored
    f.cmd(0, 2, 0x15, 0xF8); // -8
    f.start();
    std::vector<std::int64_t> rates{f.player->voiceOutput(0).rate};
    for (int i = 0; i < 3; ++i) {
        f.runTicks(1);
        rates.push_back(f.player->voiceOutput(0).rate);
    }
    EXPECT_EQ(rates, (std::vector<std::int64_t>{8367, 8367, 8367, 8372}));
    EXPECT_EQ(f.track(1).finetune, 0);
    EXPECT_EQ(f.track(2).finetune, -8);
}

// Each track starts at volume 64; 64 + 4 = 68 on tick 0 and 72 on tick 1, while track 2's fine
// slide acts only on tick 0 and stays at 70.
TEST(VolumeCommands, SlidesSetAndFineSlides) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.note(0, 1, kNote);
    f.note(0, 2, kNote);
    f.note(0, 3, kNote);
    f.cmd(0, 0, 0x0D, 0x21); // +4 per tick: the low nibble does not count
    f.cmd(0, 1, 0x0C, 0x90); // volume 0x10, and the instrument's too
    f.cmd(0, 2, 0x1A, 0x05, 0x80);
    f.cmd(0, 3, 0x1B, 0x00, 0x80); // 0 - 1 wraps to 255: silence
    f.start();
    EXPECT_EQ(f.track(0).volume, 68);
    EXPECT_EQ(f.track(1).volume, 0x10);
    EXPECT_EQ(f.module.instrument(0).volume(), 0x10);
    EXPECT_EQ(f.track(2).volume, 64 + 6);
    EXPECT_EQ(f.track(3).volume, 0);
    f.runTicks(1);
    EXPECT_EQ(f.track(0).volume, 72);
    EXPECT_EQ(f.track(2).volume, 70); // tick 0 only
}

// The pan command changes the song's own track pan, in the range -16 to 16, rather than the
// player's track state.
TEST(VolumeCommands, VolumeToZeroOnItsTickAndTrackPan) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x18, 0x02);
    f.cmd(0, 1, 0x2E, 0x11); // 17: ignored
    f.cmd(0, 2, 0x2E, 0xF0); // -16: hard left
    f.start();
    f.runTicks(1);
    EXPECT_EQ(f.track().volume, 64);
    f.runTicks(1);
    EXPECT_EQ(f.track().volume, 0);
    EXPECT_EQ(f.song0().trackPan(1), 0);
    EXPECT_EQ(f.song0().trackPan(2), -16);
}

// framesPerTick is read before the first tick and compared after it, showing that the new tempo
// takes effect within that tick.
TEST(SongCommands, TicksPerLineAndTempo) {
    CommandFixture f;
    f.cmd(0, 0, 0x09, 0x20);
    f.cmd(0, 1, 0x0F, 0xF0);
    f.cmd(0, 2, 0x0F, 0xF6); // does nothing
    const std::uint32_t before = [&] {
        f.render();
        return f.player->mixer().framesPerTick();
    }();
    f.runTicks(1);
    EXPECT_EQ(f.song0().ticksPerLine(), 1);
    EXPECT_EQ(f.song0().tempo(), 240);
    EXPECT_LT(f.player->mixer().framesPerTick(), before); // the tick length changed at once
}

// The lines read, one per tick.
std::vector<std::int32_t> linesRead(CommandFixture& f, int ticks) {
    std::vector<std::int32_t> lines;
    for (int i = 0; i < ticks; ++i) {
        f.runTicks(1);
        lines.push_back(f.player->lastLine());
    }
    return lines;
}

TEST(SongCommands, BlockLoopPlaysItsLinesThreeTimes) {
    CommandFixture f;
    f.song0().setTicksPerLine(1);
    f.cmd(4, 0, 0x16, 0x00);
    f.cmd(7, 0, 0x16, 0x02);
    f.render();
    EXPECT_EQ(linesRead(f, 17),
              (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8}));
}

TEST(SongCommands, BlockDelayHoldsTheNextLineForThreeLineTimes) {
    CommandFixture f;
    f.song0().setTicksPerLine(1);
    f.cmd(0, 0, 0x1E, 0x03);
    f.render();
    EXPECT_EQ(linesRead(f, 6), (std::vector<std::int32_t>{0, 0, 0, 0, 1, 2}));
}

TEST(SongCommands, JumpsInBlockModeStayInTheBlock) {
    CommandFixture f;
    f.song0().setTicksPerLine(1);
    f.cmd(1, 0, 0x1D, 0x05); // next block from line 5: line 5 of this block
    f.cmd(6, 0, 0x0B, 0x03); // position jump: line 0 again
    f.player->play({.module = &f.module, .blockMode = true, .render = true});
    EXPECT_EQ(linesRead(f, 5), (std::vector<std::int32_t>{0, 1, 5, 6, 0}));
}

TEST(SongCommands, StopPlayingEndsTheOutputAtTheNextTick) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(2, 0, 0x0F, 0xFE);
    f.module.instrument(0).setHold(0);
    f.render();
    f.runTicks(13); // line 2, tick 0 (the first tick read line 0)
    EXPECT_FALSE(f.player->playing());
    EXPECT_TRUE(f.player->endOfSong());
    EXPECT_FALSE(f.player->finished());
    EXPECT_EQ(f.listener.states.back(), PlayState::Stopped);
    f.runTicks(1);
    EXPECT_TRUE(f.player->finished());
}

// The ticks of line 0 on which the note (re)starts, at six ticks per line.
std::set<int> startTicks(std::uint8_t number, std::uint8_t high) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, number, high);
    f.render();
    std::set<int> starts;
    for (int tick = 0; tick < 6; ++tick) {
        f.track().frequency = 1234;
        f.runTicks(1);
        if (f.track().frequency == 8372) starts.insert(tick);
    }
    return starts;
}

struct StartCase {
    const char* name;
    std::uint8_t number;
    std::uint8_t high;
    std::set<int> ticks;
};

class NoteStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(NoteStartTest, NoteStartsOnItsTicks) {
    EXPECT_EQ(startTicks(GetParam().number, GetParam().high), GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Commands, NoteStartTest,
                         testing::Values(StartCase{"Plain", 0x00, 0x00, {0}},
                                         StartCase{"Delay2", 0x1F, 0x20, {2}},
                                         StartCase{"Every3", 0x1F, 0x03, {0, 3}},
                                         StartCase{"Delay2Every4", 0x1F, 0x24, {2, 4}},
                                         StartCase{"PlayTwice", 0x0F, 0xF1, {0, 3}},
                                         StartCase{"Delay3", 0x0F, 0xF2, {3}},
                                         StartCase{"ThreeTimes", 0x0F, 0xF3, {0, 2, 4}},
                                         StartCase{"TrioleStart", 0x0F, 0xF4, {2}},
                                         StartCase{"TrioleEnd", 0x0F, 0xF5, {4}}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             // The name becomes the test's suffix, so each must be unique and made
                             // only of letters, digits or underscores.
                             return info.param.name;
                         });

TEST(PitchCommands, ChangePitchSetsTheRateWithoutStartingTheNote) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.note(1, 0, kNote + 12);
    f.cmd(1, 0, 0x0F, 0xFD);
    f.start();
    f.track().vibratoPhase = 77; // a restart would clear it
    f.runTicks(6);
    EXPECT_EQ(f.track().frequency, 16744);
    EXPECT_EQ(f.track().vibratoPhase, 77);
}

// The 64-frame sample is silent in frames 0 to 31. Only d1 = 8 starts at frame 32, half the
// sample, for either d2; d1 = 0 starts at frame 0 and d1 = 16 is refused, so both begin silent.
TEST(SampleCommands, RelativeOffsetStartsInTheMiddle) {
    for (const std::uint8_t d2 : {0, 16}) {
        for (const std::uint8_t d1 : {0, 8, 16}) {
            CommandFixture f;
            // A sample silent in its first half only.
            auto data = std::make_unique<SampleData>(64, false, true);
            for (std::uint32_t frame = 32; frame < 64; ++frame)
                data->setValue(frame, 0, 16000);
            f.module.setSampleData(0, std::move(data));
            f.note(0, 0, kNote);
            f.cmd(0, 0, 0x29, d1, d2);
            f.render();
            const bool middle = d1 == 8; // 16 is not below the divisor
            EXPECT_EQ(f.frames(1)[0] != 0, middle) << int(d1) << " " << int(d2);
        }
    }
}

// 0x0102 × 256 = 258 × 256 = 66048 frames.
TEST(SampleCommands, OffsetsAndBackwardsFlag) {
    CommandFixture f;
    f.note(0, 0, kNote);
    f.cmd(0, 0, 0x19, 0x01, 0x02);
    f.cmd(0, 1, 0x20, 0x00, 0x00);
    f.cmd(0, 2, 0x0E, 0x05);
    f.start();
    EXPECT_EQ(f.track(0).startOffset, 0x0102u * 256);
    EXPECT_TRUE(f.track(1).flags & trackflag::PlayBackwards);
    EXPECT_TRUE(f.track(2).flags & trackflag::KeepWaveform);
    EXPECT_EQ(f.track(2).synth.waveformPosition, 5u);
}

// 0x03E8 = 1000 is the cutoff.
TEST(FilterCommands, CutoffTypeResonanceAndSweep) {
    CommandFixture f;
    f.block0().resize(128, 4);
    f.cmd(0, 0, 0x24, 0x03, 0xE8);
    f.cmd(0, 1, 0x25, 0xFF, 0xF2);
    f.start();
    const EffectGroup& group = *f.song0().effectGroups().get(0);
    EXPECT_TRUE(group.filterOn);
    EXPECT_EQ(group.cutoff, 1000u);
    EXPECT_EQ(group.resonance, 4095u);
    EXPECT_EQ(group.filterType, FilterType::HighPass);

    // From 22050 Hz down to (0x7F + 1) × 256 = 32768 on the scale, 3.5
    // octaves lower, by 320 per tick.
    CommandFixture g;
    g.block0().resize(128, 4);
    g.cmd(0, 0, 0x23, 0x7F, 0x10);
    g.start();
    const EffectGroup& swept = *g.song0().effectGroups().get(0);
    EXPECT_TRUE(swept.filterOn);
    // The mixer limits the group's cutoff to its Nyquist range, so the
    // sweep is followed on its own scale.
    std::int32_t last = g.track().sweepValue;
    // The first tick of the sweep already moves it by 320.
    EXPECT_EQ(last, 65536 - 320);
    // From 65216, reaching 32768 in steps of 320 takes about 102 ticks, so 110 is a safe upper
    // bound that still stops a sweep that never ends.
    for (int i = 0; i < 110 && g.track().sweepTarget != 0; ++i) {
        g.runTicks(1);
        EXPECT_LE(g.track().sweepValue, last);
        last = g.track().sweepValue;
    }
    EXPECT_EQ(last, 32768);
    EXPECT_EQ(g.track().sweepTarget, 0);
    EXPECT_NEAR(static_cast<double>(swept.cutoff), 22050.0 / std::exp2(3.5), 1.0);
}

TEST(FilterCommands, CutoffZeroSwitchesOffAndEndsTheSweep) {
    CommandFixture f;
    f.cmd(0, 0, 0x23, 0x10, 0x01);
    f.cmd(1, 0, 0x24, 0x00, 0x00);
    f.start();
    EXPECT_NE(f.track().sweepTarget, 0);
    f.runTicks(6);
    EXPECT_EQ(f.track().sweepTarget, 0);
    EXPECT_FALSE(f.song0().effectGroups().get(0)->filterOn);
}

} // namespace
} // namespace sx::test
