/*
 * Tests the tracker player through PlayerFixture: how it reads lines and ticks, note hold and
 * fade, switched-off tracks and scopes, live notes and previews, song end, transport and the
 * output mutex, render timing and pitch, suspend, play line, transpose, the sample editor watch
 * and output restarts. Each test builds a module with the fixture's helpers (note, command,
 * block0, song0) and starts the player with render() or play(). It then steps whole ticks with
 * runTicks or pulls output with frames or fill, and checks track states, positions and the
 * listener's recorded states. Expected lengths come from framesOfTicks, which takes a tick length
 * as whole frames plus a fraction in 1/65536.
 */
#include "player_fixture.h"

#include "app/errors.h"
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sx::test {
namespace {

// At 11025 Hz, tempo 125 and 4 lines per beat a tick is 220 frames and a
// fraction of 32760/65536.
constexpr std::uint32_t kTickFrames = 220;
// The BPM formula in TimingTest gives these numbers: 11025 * 65536 / (125 * 4) = 1445068, times 10
// = 14450680, whose upper 16 bits are 220 and lower 16 bits are 32760.
constexpr std::uint32_t kTickFraction = 32760;

TEST(PlayerLines, FirstTickReadsLineZeroAtOnce) {
    PlayerFixture f;
    f.note(0, 0, PlayerFixture::kNote);
    f.render();
    f.runTicks(1);
    const TrackState& track = f.player->trackState(0);
    EXPECT_EQ(track.lineNote, PlayerFixture::kNote);
    EXPECT_EQ(track.frequency, 8372);
    EXPECT_EQ(f.player->lastLine(), 0);
    EXPECT_EQ(f.player->playPosition().line, 1);
    EXPECT_EQ(f.player->tick(), 0);
}

// With one tick per line, every tick reads the next line. So lastLine follows the loop counter
// while the tick counter stays at 0.
TEST(PlayerLines, OneTickPerLineReadsALineEveryTickAtTickZero) {
    PlayerFixture f;
    f.song0().setTicksPerLine(1);
    f.render();
    for (int line = 0; line < 5; ++line) {
        f.runTicks(1);
        EXPECT_EQ(f.player->lastLine(), line);
        EXPECT_EQ(f.player->tick(), 0);
    }
}

// How long a note on line 0 sounds, by what follows it.
struct HoldCase {
    const char* name;
    // Instrument hold in ticks; the cases show that 0 keeps the note until the render ends.
    std::uint16_t hold;
    std::uint16_t decay;
    NoteCell line1;
    // Counted from the first frame; the expectations assume 6 ticks per line.
    int soundingTicks; // -1: to the end of the render
};

class HoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(HoldTest, NoteSoundsForItsHold) {
    const HoldCase& c = GetParam();
    PlayerFixture f;
    f.module.instrument(0).setHold(c.hold);
    f.module.instrument(0).setDecay(c.decay);
    f.note(0, 0, PlayerFixture::kNote);
    f.block0().note(1, 0) = c.line1;
    f.render();
    // A window of 40 ticks, long enough for every finite case (at most 8 ticks) to end well inside
    // it.
    const std::size_t total = framesOfTicks(40, kTickFrames, kTickFraction);
    const auto out = f.frames(total);
    const std::size_t expected =
        c.soundingTicks < 0 ? total : framesOfTicks(c.soundingTicks, kTickFrames, kTickFraction);
    EXPECT_EQ(soundingFrames(out), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Player, HoldTest,
    testing::Values(HoldCase{"HoldTwoDecayZeroStopsAtOnce", 2, 0, {}, 2},
                    HoldCase{"InstrumentWithoutNoteExtendsByALine", 2, 0, {0, 1}, 8},
                    HoldCase{"HoldZeroNeverReleases", 0, 0, {}, -1},
                    HoldCase{"NoteOffReleasesBeforeTheHoldEnds", 20, 0, {note::Off, 0}, 6}),
    [](const testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

// Decay 3 gives a fade step of 6. After a hold of 1 the volume falls by 6 each tick: 64, then 64 -
// 6 = 58, and down to 64 - 3 * 6 = 46 after the fourth tick.
TEST(PlayerHold, DecayThreeTakesSixVolumeUnitsPerTick) {
    PlayerFixture f;
    f.module.instrument(0).setHold(1);
    f.module.instrument(0).setDecay(3);
    f.note(0, 0, PlayerFixture::kNote);
    f.render();
    std::vector<int> volumes;
    for (int i = 0; i < 4; ++i) {
        f.runTicks(1);
        volumes.push_back(f.player->trackState(0).volume);
    }
    EXPECT_EQ(volumes, (std::vector<int>{64, 58, 52, 46}));
    EXPECT_EQ(f.player->trackState(0).fadeStep, 6u);
}

// Hold 20 outlasts the test, so any fade comes only from the note-off. It is read at the seventh
// tick and lowers the volume on that same tick.
TEST(PlayerHold, NoteOffStartsTheFadeAtItsTick) {
    PlayerFixture f;
    f.module.instrument(0).setHold(20);
    f.module.instrument(0).setDecay(3);
    f.note(0, 0, PlayerFixture::kNote);
    f.note(1, 0, note::Off, 0);
    f.render();
    f.runTicks(6);
    EXPECT_EQ(f.player->trackState(0).volume, 64);
    f.runTicks(1); // reads line 1
    EXPECT_EQ(f.player->trackState(0).fadeStep, 6u);
    EXPECT_EQ(f.player->trackState(0).volume, 58);
}

// Track 1 is off, yet its tempo command still changes the song's tempo, while its note gets no
// frequency and no frame sounds.
TEST(PlayerTracks, DisabledTrackReadsCommandsButStartsNoNote) {
    PlayerFixture f;
    f.note(0, 1, PlayerFixture::kNote);
    f.command(0, 1, 0x0F, 0x20); // tempo 32
    f.player->setTrackEnabled(1, false);
    f.render();
    const auto out = f.frames(2000);
    EXPECT_EQ(f.song0().tempo(), 32);
    EXPECT_EQ(f.player->trackState(1).frequency, 0);
    EXPECT_EQ(soundingFrames(out), 0u);
}

// The scopes show each track's own sound: a track switched off, from the
// start or while it plays, is flat.
TEST(PlayerTracks, ScopesOfSwitchedOffTracksAreFlat) {
    PlayerFixture f;
    for (int track = 0; track < 3; ++track)
        f.note(0, track, PlayerFixture::kNote);
    f.player->setTrackEnabled(1, false);
    // Kept alive for the whole test, so the scopes stay watched while frames are produced and
    // read.
    const ScopeFeed::Watch watch = f.player->scopes().watch();
    f.render();
    const auto shown = [&](int track) {
        std::vector<float> samples(200);
        EXPECT_TRUE(f.player->scopes().readTrack(track, samples));
        return samples;
    };
    const auto flat = [](const std::vector<float>& samples) {
        return std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; });
    };
    (void)f.frames(1000);
    EXPECT_FALSE(flat(shown(0)));
    EXPECT_TRUE(flat(shown(1)));
    // Tracks 0 and 2 play the same note on the same instrument, so their scope samples must match
    // value for value.
    EXPECT_EQ(shown(2), shown(0)) << "the same note on the same instrument";
    // Switching off takes effect at a tick, so one tick runs before the next frames are checked.
    f.player->setTrackEnabled(0, false);
    f.runTicks(1);
    (void)f.frames(1000);
    EXPECT_TRUE(flat(shown(0)));
    EXPECT_FALSE(flat(shown(2)));
}

TEST(PlayerLive, LaterLiveNoteForATrackWins) {
    PlayerFixture f;
    // startPlaying false with render true leaves the player reading only live notes.
    f.player->play({.module = &f.module, .startPlaying = false, .render = true}); // live mode
    f.player->queueLiveNote(PlayerFixture::kNote, 0, 0);
    f.player->queueLiveNote(PlayerFixture::kNote + 12, 1, 0);
    // A second queued note for track 0 replaces the first one, so track 0 ends on kNote + 7 and
    // track 1 keeps its own note.
    f.player->queueLiveNote(PlayerFixture::kNote + 7, 0, 0);
    f.runTicks(1);
    EXPECT_EQ(f.player->trackState(0).currentNote, PlayerFixture::kNote + 7);
    EXPECT_EQ(f.player->trackState(1).currentNote, PlayerFixture::kNote + 12);
    // Live mode runs no hold and reads no line.
    EXPECT_EQ(f.player->playPosition().line, 0);
    const auto out = f.frames(500);
    EXPECT_EQ(soundingFrames(out), 500u);
}

// The sample data lives only in the inner block. The preview queued from it reaches the tick after
// the data is freed, and the test expects it never to start.
TEST(PlayerLive, APreviewOfSampleDataFreedBeforeItStartsIsDropped) {
    PlayerFixture f;
    f.player->play({.module = &f.module, .startPlaying = false, .render = true});
    {
        // The sample editor's copy buffer, discarded right after Play Copy Buffer.
        SampleData buffer(1000, false, true);
        for (std::uint32_t i = 0; i < buffer.length(); ++i)
            buffer.setValue(i, 0, 12000);
        f.player->previewRange(0, &buffer, 22050, 0, buffer.length(), false);
    }
    f.runTicks(1);
    EXPECT_EQ(f.player->trackState(0).frequency, 0); // never started
    EXPECT_EQ(soundingFrames(f.frames(500)), 0u);
}

// Nine notes are queued, one per track 0 to 8; only the first eight are applied.
TEST(PlayerLive, NinthWaitingNoteIsDropped) {
    PlayerFixture f;
    f.player->play({.module = &f.module, .startPlaying = false, .render = true});
    for (std::uint32_t track = 0; track < 9; ++track)
        f.player->queueLiveNote(PlayerFixture::kNote, track, 0);
    // Track 8 exists by the time the tick runs, so its silence comes from the dropped note and not
    // from the channel count.
    f.song0().setChannels(9);
    f.runTicks(1);
    for (int track = 0; track < 8; ++track)
        EXPECT_EQ(f.player->trackState(track).currentNote, PlayerFixture::kNote) << track;
    EXPECT_EQ(f.player->trackState(8).currentNote, 0);
}

TEST(PlayerEnd, StopEntryKeepsThePositionAndEndsTheOutput) {
    PlayerFixture f;
    f.block0().resize(4, 4);
    f.endAfterBlock0();
    f.note(0, 0, PlayerFixture::kNote);
    f.render();
    const std::size_t expected = framesOfTicks(4 * 6, kTickFrames, kTickFraction);
    const auto out = f.frames(expected + 1000);
    EXPECT_TRUE(f.player->finished());
    EXPECT_EQ(soundingFrames(out), expected);
    EXPECT_EQ(f.player->playPosition().line, 3);
    EXPECT_EQ(f.player->playPosition().block, 0u);
    ASSERT_FALSE(f.listener.states.empty());
    EXPECT_EQ(f.listener.states.front(), PlayState::PlayingSong);
    EXPECT_EQ(f.listener.states.back(), PlayState::Stopped);
}

TEST(PlayerEnd, CommandStopPlayingEndsAtItsLine) {
    PlayerFixture f;
    f.note(0, 0, PlayerFixture::kNote);
    f.command(2, 3, 0x0F, 0xFE);
    f.render();
    // Ten frames past the expected end, so the stop is sure to have been reached.
    f.frames(framesOfTicks(2 * 6, kTickFrames, kTickFraction) + 10);
    EXPECT_FALSE(f.player->playing());
    EXPECT_TRUE(f.player->endOfSong());
    const auto end = f.player->takeEndOffset();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, framesOfTicks(2 * 6, kTickFrames, kTickFraction));
}

TEST(PlayerTransport, SwitchingSongAndBlockWithContinueKeepsTickAndNotes) {
    PlayerFixture f;
    f.note(0, 0, PlayerFixture::kNote);
    f.player->play({.module = &f.module});
    f.runTicks(3);
    ASSERT_TRUE(f.player->isPlayingSong());
    EXPECT_EQ(f.player->tick(), 2);

    f.player->play({.module = &f.module, .continuePlaying = true, .blockMode = true});
    EXPECT_TRUE(f.player->isPlayingBlock());
    EXPECT_EQ(f.player->tick(), 2);
    EXPECT_EQ(f.player->trackState(0).frequency, 8372);

    f.player->play({.module = &f.module, .continuePlaying = true});
    EXPECT_TRUE(f.player->isPlayingSong());
    EXPECT_EQ(f.player->tick(), 2);
    EXPECT_EQ(f.listener.states,
              (std::vector<PlayState>{PlayState::PlayingSong, PlayState::PlayingBlock,
                                      PlayState::PlayingSong}));
    f.player->stop();
    // Stopping gives up the output mutex.
    EXPECT_FALSE(f.player->mutexHeld());
}

// Play throws SX_Error_Misc while another holder owns the named mutex, with no sound and no
// listener state. Render takes no mutex. Once the other holder unlocks, play takes the mutex and
// stop gives it back.
TEST(PlayerTransport, AnotherHolderOfTheOutputMutexRefusesTheStart) {
    PlayerFixture f;
    platform::NamedMutex other(Player::kMutexName);
    ASSERT_TRUE(other.tryLock());
    try {
        f.player->play({.module = &f.module});
        FAIL() << "play started although another instance has sound output";
    } catch (const SX_Error_Misc& error) {
        EXPECT_EQ(error.text(), "Another instance of Sonorix has sound output active.\nPress Stop "
                                "on it and try again.");
    }
    EXPECT_FALSE(f.player->soundActive());
    EXPECT_TRUE(f.listener.states.empty());
    // Rendering needs no output mutex.
    f.render();
    EXPECT_TRUE(f.player->soundActive());
    f.player->stop();

    other.unlock();
    f.player->play({.module = &f.module});
    EXPECT_TRUE(f.player->mutexHeld());
    EXPECT_FALSE(other.tryLock());
    f.player->stop();
    EXPECT_TRUE(other.tryLock());
}

// The rendered length of a song that ends is the sum of its ticks, to the
// frame, in both tempo modes.
struct TimingCase {
    const char* name;
    bool bpm;
    int tempo;
    int linesPerBeat;
    int ticksPerLine;
    // Selects the fixture's output rate; every case pairs it with the matching rate: 0 with 11025,
    // 1 with 22050, 2 with 44100.
    std::uint32_t frequencyChoice;
    std::uint32_t rate;
};

class TimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(TimingTest, RenderLengthIsTheSumOfTheTicks) {
    const TimingCase& c = GetParam();
    PlayerFixture f;
    f.frequencyChoice = c.frequencyChoice;
    Song& song = f.song0();
    song.setBpmMode(c.bpm);
    song.setTempo(c.tempo);
    song.setLinesPerBeat(c.linesPerBeat);
    song.setTicksPerLine(c.ticksPerLine);
    f.block0().resize(7, 4);
    song.appendBlock(std::make_unique<Block>(5, 4));
    // Blocks of 7, 5 and 7 lines, then a stop: 19 lines in all.
    song.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(1),
                                          SequenceEntry::block(0), SequenceEntry::stop()};
    f.render();

    std::uint32_t whole = 0;
    std::uint32_t fraction = 0;
    if (c.bpm) {
        // Frames per tick in 16.16 fixed point. For Bpm125At44100: 2890137600 / 500 = 5780275,
        // times 10 = 57802750, giving 881 whole frames and a fraction of 65534.
        const std::uint32_t x =
            ((c.rate * 65536u) / static_cast<std::uint32_t>(c.tempo * c.linesPerBeat)) * 10u;
        whole = x >> 16;
        fraction = x & 0xFFFF;
    } else {
        // Whole frames only; the fraction stays 0. For OldSpdTempo33: 474326 / 33 = 14373, times
        // 44100 = 633849300, divided by 715909 gives 885 frames.
        whole = static_cast<std::uint32_t>((std::uint64_t{474326u / c.tempo} * c.rate) / 715909);
    }
    const std::uint64_t expected =
        framesOfTicks(std::uint64_t{7 + 5 + 7} * c.ticksPerLine, whole, fraction);
    std::uint64_t produced = 0;
    std::vector<std::int32_t> block(4096);
    for (;;) {
        // takeEndOffset returns a value only on the fill in which the song ended. Only that part
        // of the last block counts; every earlier block counts in full.
        f.player->fill(block);
        if (const auto end = f.player->takeEndOffset()) {
            produced += *end;
            break;
        }
        produced += block.size();
        // Stops the loop if no end ever comes.
        ASSERT_LT(produced, 100'000'000u) << "the song never ended";
    }
    EXPECT_EQ(produced, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Player, TimingTest,
    testing::Values(TimingCase{"Bpm125At44100", true, 125, 4, 6, 2, 44100},
                    TimingCase{"Bpm137ThreeLinesFiveTicks", true, 137, 3, 5, 2, 44100},
                    TimingCase{"Bpm90At22050SevenTicks", true, 90, 4, 7, 1, 22050},
                    TimingCase{"OldSpdTempo33", false, 33, 4, 6, 2, 44100},
                    TimingCase{"OldSpdTempo125At11025", false, 125, 4, 3, 0, 11025}),
    [](const testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

TEST(PlayerPitch, RenderedSineHasThePitchTableFrequency) {
    PlayerFixture f;
    f.frequencyChoice = 2;
    constexpr int kPeriod = 32;
    auto sine = std::make_unique<SampleData>(kPeriod, false, true);
    for (int i = 0; i < kPeriod; ++i)
        sine->setValue(
            static_cast<std::uint32_t>(i), 0,
            static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * M_PI * i / kPeriod))));
    // The sample is one 32-frame sine period, and a loop of the same length repeats it without a
    // seam.
    f.module.setSampleData(0, std::move(sine));
    f.module.instrument(0).setLoopLengthRaw(kPeriod);
    constexpr int kIndex = 40;
    // Note 41 plays pitch table index 40.
    f.note(0, 0, kIndex + 1);
    f.render();
    const auto out = f.frames(44100);

    // Rising zero crossings, placed between frames by linear interpolation.
    std::vector<double> crossings;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i - 1] < 0 && out[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) +
                                static_cast<double>(-out[i - 1]) / (out[i] - out[i - 1]));
    ASSERT_GT(crossings.size(), 100u);
    // Between the first and last crossing lie (crossings - 1) whole periods, and that span in
    // frames gives the frequency at 44100 Hz.
    const double measured =
        (crossings.size() - 1) * 44100.0 / (crossings.back() - crossings.front());

    // The expected rate is multiplied by the same factor once per index, then truncated to whole
    // Hz and divided by the sample period, within 0.2%.
    double rate = 1046.502261;
    for (int n = 0; n < kIndex; ++n)
        rate *= 1.059463094;
    const double expected = std::trunc(rate) / kPeriod;
    EXPECT_NEAR(measured, expected, expected * 0.002);
}

} // namespace
} // namespace sx::test

namespace sx::test {
namespace {

TEST(PlayerTransport, SuspendReleasesOutputAndResumeRestoresItInPlace) {
    PlayerFixture f;
    f.note(0, 0, PlayerFixture::kNote);
    f.player->play({.module = &f.module});
    f.runTicks(8);
    const PositionSnapshot before = f.player->playPosition();
    f.player->suspend();
    // Suspends nest; sound comes back only when the last matching resume runs.
    f.player->suspend(); // nested: only the outermost pair acts
    EXPECT_FALSE(f.player->soundActive());
    f.player->resume();
    EXPECT_FALSE(f.player->soundActive());
    f.player->resume();
    EXPECT_TRUE(f.player->soundActive());
    EXPECT_TRUE(f.player->isPlayingSong());
    EXPECT_EQ(f.player->playPosition(), before);
    EXPECT_EQ(f.player->tick(), 1);
    f.player->stop();
}

TEST(PlayerLive, PlayLineSoundsNotesWithTheInstrumentAboveAndStopsHeldTracks) {
    PlayerFixture f;
    f.module.instrument(0).setHold(4);
    f.note(0, 0, PlayerFixture::kNote);        // instrument 1 named on line 0
    f.note(2, 0, PlayerFixture::kNote + 5, 0); // no instrument on line 2
    f.note(0, 1, PlayerFixture::kNote);        // track 1: empty line 2 below a held instrument
    f.player->play({.module = &f.module, .startPlaying = false, .render = true});
    // A live note on track 1, whose instrument has a hold of 4, so the note is still held when the
    // line is played.
    f.player->queueLiveNote(PlayerFixture::kNote, 1, 0);
    f.runTicks(1);
    ASSERT_EQ(soundingFrames(f.frames(10)), 10u);

    f.player->playLine(f.module, 0, 2);
    f.runTicks(1);
    EXPECT_EQ(f.player->trackState(0).currentNote, PlayerFixture::kNote + 5);
    EXPECT_EQ(f.player->trackState(0).instrument, 0u);
    // Track 1 was stopped: only track 0 sounds now, at its own level. A
    // track switched off stops at the next tick (its stop is queued too).
    f.player->setTrackEnabled(0, false);
    f.runTicks(1);
    EXPECT_EQ(soundingFrames(f.frames(10)), 0u);
}

TEST(PlayerNotes, TransposeWrapsIntoThePitchTableAndDisabledInstrumentsStop) {
    PlayerFixture f;
    f.song0().setPlayTranspose(24);
    f.module.instrument(0).setTranspose(60);
    f.note(0, 0, 60); // index 59 + 84 = 143 -> wrapped by octaves to 119, played as it is
    f.note(0, 1, PlayerFixture::kNote, 2);
    // Instrument index 1, which the note on track 1 names as 2, is a disabled copy of instrument
    // 0. Its note gets no frequency.
    f.module.setSampleData(1, f.module.sampleData(0)->clone());
    f.module.instrument(1).copyFrom(f.module.instrument(0));
    f.module.instrument(1).setFlag(instflag::Disabled, true);
    f.render();
    f.runTicks(1);
    EXPECT_EQ(f.player->trackState(0).frequency, Mixer::noteRate(119, 0));
    EXPECT_EQ(f.player->trackState(1).frequency, 0);
}

} // namespace
} // namespace sx::test

namespace sx::test {
namespace {

// A watcher that ignores the positions it is sent; the test only needs a live shared pointer to
// hand to the player.
struct EditorWindow : VoiceWatcher {
    void postVoicePosition(std::uint32_t, std::int32_t) override {}
};

TEST(PlayerWatch, SampleEditorFollowsNotesOfTheCurrentInstrumentOnly) {
    PlayerFixture f;
    f.module.setSampleData(1, f.module.sampleData(0)->clone());
    f.module.instrument(1).copyFrom(f.module.instrument(0));
    auto editor = std::make_shared<EditorWindow>();
    f.player->setSampleEditorWatch(editor, 7);
    f.module.selectInstrument(1);
    f.note(0, 2, PlayerFixture::kNote, 2);
    f.note(1, 2, PlayerFixture::kNote, 1);
    f.render();
    f.runTicks(1);
    EXPECT_EQ(f.player->mixer().watchedVoice(), 2);
    f.runTicks(6); // line 1: another instrument on the watched track
    EXPECT_EQ(f.player->mixer().watchedVoice(), -1);
}

// A volume-adjust step or a Free Panning toggle swaps the mixer's tables
// while the output plays on; only the song's soft clipping, the output's own
// conversion, reopens it.
TEST(PlayerOutput, OnlyThePlayingSongsSoftClippingRestartsTheOutput) {
    PlayerFixture f;
    int outputs = 0;
    // Counts every output the mixer opens, so each restart shows up as an increment.
    f.player->mixer().setOutputFactory([&outputs](Mixer& mixer, bool, std::uint32_t rate) {
        ++outputs;
        return std::make_unique<SilentOutput>(mixer, rate);
    });
    f.player->play({.module = &f.module});
    ASSERT_EQ(outputs, 1);
    // A song an import builds meanwhile is none of the output's business.
    Song imported;
    imported.setVolumeAdjust(300);
    imported.setFlag(songflag::SoftClipping, true);
    EXPECT_EQ(outputs, 1);
    f.song0().setVolumeAdjust(300);
    f.song0().setFlag(songflag::FreePanning, !f.song0().flag(songflag::FreePanning));
    EXPECT_EQ(outputs, 1);
    // Only this change opens a second output; the volume-adjust change after it keeps the count at
    // 2.
    f.song0().setFlag(songflag::SoftClipping, true);
    EXPECT_EQ(outputs, 2);
    f.song0().setVolumeAdjust(200);
    EXPECT_EQ(outputs, 2);
    f.player->stop();
}

} // namespace
} // namespace sx::test
