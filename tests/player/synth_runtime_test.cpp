// The synthsound programs, tick by tick, through a rendering player.
#include "player_fixture.h"

#include "demo/demo_song.h"
#include "model/synth_sound.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

namespace sx::test {
namespace {

// The posted() texts are compared with these strings exactly, so any change to the player's
// wording breaks these tests.
constexpr std::string_view kInfiniteLoop = "Invalid synth sound: An infinite loop occurred.";
constexpr std::string_view kMissingWave = "Invalid synth sound: A non-existent wave referenced.";
constexpr std::string_view kHybridWaveZero = "Invalid hybrid sound: Wave number 0 referenced.";

// Each test builds its own fixture, so the synth sound, both of its programs and the sink's
// message list start fresh. The hybrid choice is made in the constructor, before the sound is
// handed to the module.
struct SynthFixture : PlayerFixture {
    SinkScope sink;
    SynthSound* synth = nullptr;

    // Slot 1 (instrument 2): a synth sound with two waveforms and programs
    // that do nothing but hold.
    explicit SynthFixture(bool hybrid = false) {
        auto sound = std::make_unique<SynthSound>();
        // With hybrid set, the sound gets a length of 64. The hybrid test then sees the track's
        // soundKind as Hybrid.
        if (hybrid) sound->setLength(64);
        for (int w = 0; w < 2; ++w) {
            Waveform wave;
            wave.setWords(16);
            // Waveform 0 holds 100 in every byte and waveform 1 holds -100. An envelope read from
            // waveform 1 therefore gives (-100 + 128) >> 2 = 7, as ChangesEnvelopesAndRelease
            // expects.
            wave.data.fill(static_cast<std::int8_t>(w == 0 ? 100 : -100));
            sound->appendWaveform(wave);
        }
        // Both programs are filled with the hold byte 0xFF first. A test then writes only its
        // leading bytes, and every later position holds.
        sound->volumeProgram().fill(0xFF);
        sound->waveformProgram().fill(0xFF);
        // The pointer is taken before the move, because `sound` is empty afterwards. Tests edit
        // the programs and speeds through it.
        synth = sound.get();
        module.setSampleData(1, std::move(sound));
        // Index 1 is the slot played with instrument number 2 in volumes() and rates().
        module.instrument(1).setVolume(64);
    }
    void volumeProgram(std::initializer_list<std::uint8_t> bytes) {
        // Bytes are copied from position 0, and positions past the list keep the 0xFF fill. The
        // list must fit in the program.
        std::copy(bytes.begin(), bytes.end(), synth->volumeProgram().begin());
    }
    void waveformProgram(std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), synth->waveformProgram().begin());
    }
    TrackState& track() { return player->trackState(0); }
    // Plays a synth note on line 0 and returns the synth volume after each
    // of `ticks` ticks.
    std::vector<std::int32_t> volumes(int ticks, std::uint8_t value = kNote) {
        // The first entry is read after the first tick, since render() only starts playback and
        // each runTicks(1) advances one tick before sampling.
        note(0, 0, value, 2);
        render();
        std::vector<std::int32_t> seen;
        for (int i = 0; i < ticks; ++i) {
            runTicks(1);
            seen.push_back(track().synth.synthVolume);
        }
        return seen;
    }
    // Works like volumes(), but collects voice 0's playback rate. The waveform tests compare these
    // rates with Mixer::noteRate or with 3579545 divided by a period.
    std::vector<std::int64_t> rates(int ticks) {
        note(0, 0, kNote, 2);
        render();
        std::vector<std::int64_t> seen;
        for (int i = 0; i < ticks; ++i) {
            runTicks(1);
            seen.push_back(player->voiceOutput(0).rate);
        }
        return seen;
    }
    // Each message must carry kMessageTitle. A wrong title is reported without stopping the test,
    // and only the texts are returned.
    [[nodiscard]] std::vector<std::string> posted() const {
        std::vector<std::string> texts;
        for (const Message& message : sink.sink.postedMessages) {
            EXPECT_EQ(message.title, kMessageTitle);
            texts.push_back(message.text);
        }
        return texts;
    }
};

using Volumes = std::vector<std::int32_t>;

TEST(SynthVolume, ProgramStepsFollowTheVolumeSpeed) {
    // Speeds 0 and 1 both step the program once per tick. Speed 3 steps every third tick, so each
    // of 1, 2 and 3 lasts three ticks.
    for (const auto& [speed, expected] :
         {std::pair{0u, Volumes{1, 2, 3, 4, 5, 6, 7}}, std::pair{1u, Volumes{1, 2, 3, 4, 5, 6, 7}},
          std::pair{3u, Volumes{1, 1, 1, 2, 2, 2, 3}}}) {
        SynthFixture f;
        f.synth->setVolumeSpeed(speed);
        f.volumeProgram({1, 2, 3, 4, 5, 6, 7, 8, 9});
        EXPECT_EQ(f.volumes(7), expected) << speed;
    }
}

TEST(SynthVolume, WaitHoldAndLimit) {
    SynthFixture f;
    f.synth->setVolumeSpeed(1);
    f.volumeProgram({10, 0xF1, 0x05, 40, 0x7F, 0xFF});
    // 10, then five steps of waiting, then 40, then 127 limited to 64, then
    // the 0xFF holds it.
    EXPECT_EQ(f.volumes(10), (Volumes{10, 10, 10, 10, 10, 10, 40, 64, 64, 64}));
    // Position 5 is the final 0xFF, where the program stays.
    EXPECT_EQ(f.track().synth.volumePosition, 5u);
    // The voice gets synth volume × track volume / 64.
    EXPECT_EQ(f.player->voiceOutput(0).volume, 64 * 64 * 64 / 4096);
}

TEST(SynthVolume, ChangesEnvelopesAndRelease) {
    SynthFixture f;
    f.synth->setVolumeSpeed(1);
    f.module.instrument(1).setHold(2);
    f.module.instrument(1).setDecay(10);
    // 20, then -8 per step from the next step on. The hold runs out on the
    // third tick: the program goes on at position 10 (the decay), whose
    // envelope sets the volume from the fourth tick on.
    f.volumeProgram({20, 0xF2, 0x08, 0xFF});
    f.synth->volumeProgram()[10] = 0xF4; // envelope of waveform 1 (-100), once
    f.synth->volumeProgram()[11] = 0x01;
    f.synth->volumeProgram()[12] = 0xFF;
    // The last value is (-100 + 128) >> 2 = 28 >> 2 = 7.
    EXPECT_EQ(f.volumes(4), (Volumes{20, 20, 12, (-100 + 128) >> 2}));
    // Only a lower bound is checked: the program has reached at least the 0xFF at position 12.
    EXPECT_GE(f.track().synth.volumePosition, 12u);
}

TEST(SynthVolume, SelfJumpReportsTheInfiniteLoopOnceAndKeepsTheVolume) {
    SynthFixture f;
    f.synth->setVolumeSpeed(1);
    f.volumeProgram({0xFE, 0x00});
    // The volume starts at 0 so that a kept volume is visible: the self-jump never produces a
    // value, and every tick reads 0.
    f.track().synth.synthVolume = 0;
    EXPECT_EQ(f.volumes(5), (Volumes{0, 0, 0, 0, 0}));
    // Only one message is posted, even though the loop is met on each of the five ticks.
    EXPECT_EQ(f.posted(), std::vector<std::string>{std::string(kInfiniteLoop)});
}

TEST(SynthVolume, JumpBeyondTheProgramEndsItAndReportsOnce) {
    SynthFixture f;
    f.synth->setVolumeSpeed(1);
    // The volume 30 set before the jump stays, and the jump past the program posts the
    // infinite-loop text once.
    f.volumeProgram({30, 0xFE, 0x90});
    EXPECT_EQ(f.volumes(4), (Volumes{30, 30, 30, 30}));
    EXPECT_EQ(f.posted(), std::vector<std::string>{std::string(kInfiniteLoop)});
}

TEST(SynthWaveform, ArpeggioCyclesOnePerTickFromThePitchTable) {
    SynthFixture f;
    f.waveformProgram({0xFC, 0x00, 0x04, 0x07, 0xFD, 0x00, 0xFF});
    // The expected rates cycle through index 36 plus each offset 0, 4 and 7, one per tick, and
    // restart after the third.
    const auto rate = [](int index) { return std::int64_t{Mixer::noteRate(index, 0)}; };
    EXPECT_EQ(f.rates(7), (std::vector<std::int64_t>{rate(36), rate(40), rate(43), rate(36),
                                                     rate(40), rate(43), rate(36)}));
    EXPECT_TRUE(f.posted().empty());
}

TEST(SynthWaveform, PitchBendNeverGoesAboveTheCeiling) {
    SynthFixture f;
    f.synth->setWaveformSpeed(1);
    f.waveformProgram({0xF3, 0x7F, 0x00, 0xFF}); // the period falls by 127 per step
    const auto seen = f.rates(8);
    // The first rate is below the ceiling. By the eighth tick the period has stopped at 113, which
    // gives 3579545 / 113 = 31677 in integers.
    EXPECT_LT(seen[0], 31677);
    EXPECT_EQ(seen.back(), 3579545 / 113);
}

TEST(SynthWaveform, VibratoFromTheSineTable) {
    SynthFixture f;
    f.synth->setWaveformSpeed(1);
    f.waveformProgram({0xF4, 0x40, 0xF5, 0x40, 0x00, 0xFF}); // depth 64, speed 64
    const auto seen = f.rates(3);
    // Phase 0 (sine 0) on the first tick, then phase 64: sine[4] = 90,
    // 90 × 64 / 256 = 22 added to the period 427.
    EXPECT_EQ(seen[1], 3579545 / (3579545 / 8372 + 22));
}

TEST(SynthWaveform, UnknownWaveformIsReportedOnceUntilTheNextStop) {
    SynthFixture f;
    f.synth->setWaveformSpeed(1);
    f.waveformProgram({0x05, 0xFE, 0x00});
    const auto seen = f.rates(6);
    // Waveform 5 does not exist, since only two were appended. The jump back to 0 rereads it every
    // step, and the rate stays the plain 8372.
    EXPECT_EQ(seen.back(), 8372);
    EXPECT_EQ(f.posted(), std::vector<std::string>{std::string(kMissingWave)});
    f.player->stop();
    f.rates(2);
    // stop() clears the once-only guard, so playing again posts the same message a second time,
    // for two in all.
    EXPECT_EQ(f.posted().size(), 2u);
}

TEST(SynthWaveform, HybridSelectingWaveformZeroIsReported) {
    SynthFixture f(true);
    f.waveformProgram({0x00, 0xFF});
    f.rates(2);
    // The track stays Hybrid even though the program selected waveform 0.
    EXPECT_EQ(f.track().soundKind, soundkind::Hybrid);
    EXPECT_EQ(f.posted(), std::vector<std::string>{std::string(kHybridWaveZero)});
}

TEST(SynthWaveform, CommandZeroEKeepsTheWaveformPosition) {
    SynthFixture f;
    f.waveformProgram({0x05, 0xFF, 0xFF, 0x01, 0xFF}); // position 3 names waveform 1
    // Command 0E with value 03 on the note's line starts the waveform program at position 3. So
    // the 0x05 at position 0 is never read, and the position ends at 4.
    f.block0().command(0, 0, 0) = CommandCell{0x0E, 0x03, 0, 0};
    f.rates(2);
    EXPECT_EQ(f.track().synth.waveformPosition, 4u); // on the 0xFF after waveform 1
    EXPECT_TRUE(f.posted().empty());                 // waveform 5 was never read
}

TEST(SynthRuntime, SoundThatIsNoLongerSyntheticStopsTheTrack) {
    SynthFixture f;
    // One tick makes the track Synthetic before the slot is replaced.
    f.rates(1);
    EXPECT_EQ(f.track().soundKind, soundkind::Synthetic);
    // Slot 1 is replaced with plain sample data during play. The next tick sees this and the track
    // becomes Sampled.
    f.module.setSampleData(1, std::make_unique<SampleData>(64, false, true));
    f.runTicks(1);
    EXPECT_EQ(f.track().soundKind, soundkind::Sampled);
}

} // namespace
} // namespace sx::test

namespace sx::test {
namespace {

// The demo song's synth and hybrid tracks sound through their programs and
// the whole song plays without a program error.
TEST(SynthDemo, SynthAndHybridTracksSoundWithoutErrors) {
    SinkScope sink;
    privateLockFolder();
    const std::unique_ptr<Module> module = cli::buildDemoModule();
    CountingPlayer player;
    player.setSettingsReader([] {
        PlayerSettings settings;
        settings.frequency = 0;
        return settings;
    });
    player.play({.module = module.get(), .render = true});
    constexpr int kSynthTrack = 6;
    constexpr int kHybridTrack = 7;
    std::set<std::uint32_t> kinds;
    int loudSynthTicks = 0;
    int loudHybridTicks = 0;
    std::int32_t frame[2];
    // The 100000-tick cap stops a song that never ends from hanging the test. The finished() check
    // below then fails.
    while (!player.finished() && player.ticks < 100000) {
        const int before = player.ticks;
        // The player is filled two values at a time until the tick counter moves. Each outer pass
        // then sees state after exactly one tick.
        while (player.ticks == before && !player.finished())
            player.fill(std::span(frame, 2));
        // The pair of kinds is packed as synth × 10 + hybrid, so the set keeps one entry per
        // combination seen.
        kinds.insert(player.trackState(kSynthTrack).soundKind * 10 +
                     player.trackState(kHybridTrack).soundKind);
        // A tick counts as sounding only when both volume and rate are positive.
        if (player.voiceOutput(kSynthTrack).volume > 0 && player.voiceOutput(kSynthTrack).rate > 0)
            ++loudSynthTicks;
        if (player.voiceOutput(kHybridTrack).volume > 0 &&
            player.voiceOutput(kHybridTrack).rate > 0)
            ++loudHybridTicks;
    }
    EXPECT_TRUE(player.finished());
    EXPECT_TRUE(kinds.contains(soundkind::Synthetic * 10 + soundkind::Hybrid));
    EXPECT_GT(loudSynthTicks, 500);
    EXPECT_GT(loudHybridTicks, 500);
    // No program error was posted during the whole song.
    EXPECT_TRUE(sink.sink.postedMessages.empty());
}

} // namespace
} // namespace sx::test
