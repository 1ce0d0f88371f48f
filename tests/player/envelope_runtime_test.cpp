// A note's envelopes tick by tick: sustain held until the release, loops,
// the fade-out to silence, the panning swing and the pitch factor.

#include "player/envelope_runtime.h"

#include "model/synth_sound.h"
#include "player_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace sx {
namespace {

constexpr int kFine = Envelope::kFine;

Envelope envelope(EnvelopeKind kind, std::vector<EnvelopePoint> points, EnvelopeSpan sustain = {},
                  EnvelopeSpan loop = {}) {
    Envelope e(kind);
    e.setPoints(points);
    e.setOn(true);
    e.setSustain(sustain);
    e.setLoop(loop);
    return e;
}

// The volume envelope's values (in whole units, the fade left aside) for
// `ticks` ticks, releasing the note before tick `releaseAt`.
std::vector<int> volumes(const InstrumentEnvelopes& shape, int ticks, int releaseAt = -1) {
    TrackEnvelopes track;
    startEnvelopes(track, shape);
    std::vector<int> values;
    for (int tick = 0; tick < ticks; ++tick) {
        if (tick == releaseAt) releaseEnvelopes(track);
        const EnvelopeTick out = stepEnvelopes(track);
        values.push_back(static_cast<int>(out.volume / kFine / InstrumentEnvelopes::kFadeScale));
    }
    return values;
}

TEST(EnvelopeRuntime, SustainHoldsUntilTheReleaseAndLoopsKeepGoing) {
    InstrumentEnvelopes shape;
    // Attack 0 → 64 in 2 ticks, decay to 32 held, then down to 0.
    shape.volume = envelope(EnvelopeKind::Volume, {{0, 0}, {2, 64}, {4, 32}, {6, 0}}, {true, 2, 2});
    EXPECT_EQ(volumes(shape, 9), (std::vector<int>{0, 32, 64, 48, 32, 32, 32, 32, 32}));
    EXPECT_EQ(volumes(shape, 9, 6), (std::vector<int>{0, 32, 64, 48, 32, 32, 32, 16, 0}));

    // A sustain loop (points 1..2) swings while held, a loop (2..3) after.
    shape.volume = envelope(EnvelopeKind::Volume, {{0, 64}, {1, 40}, {3, 20}, {5, 60}},
                            {true, 1, 2}, {true, 2, 3});
    EXPECT_EQ(volumes(shape, 8), (std::vector<int>{64, 40, 30, 40, 30, 40, 30, 40}));
    EXPECT_EQ(volumes(shape, 10, 4), (std::vector<int>{64, 40, 30, 40, 30, 20, 40, 20, 40, 20}));

    // Without a sustain the envelope runs to its last point and stays there.
    shape.volume = envelope(EnvelopeKind::Volume, {{0, 64}, {2, 8}});
    EXPECT_EQ(volumes(shape, 5), (std::vector<int>{64, 36, 8, 8, 8}));
}

TEST(EnvelopeRuntime, TheFadeOutReachesSilenceInTheTicksItGives) {
    InstrumentEnvelopes shape;
    shape.volume = envelope(EnvelopeKind::Volume, {{0, 64}}, {true, 0, 0});
    shape.fadeOut = 16384; // a quarter of the scale each tick
    TrackEnvelopes track;
    startEnvelopes(track, shape);
    EXPECT_EQ(stepEnvelopes(track).volume, EnvelopeTick::kVolumeScale);
    EXPECT_TRUE(releaseEnvelopes(track)); // carried on: the volume envelope is on
    std::vector<std::int64_t> levels;
    EnvelopeTick out;
    do {
        out = stepEnvelopes(track);
        levels.push_back(out.volume * 4 / EnvelopeTick::kVolumeScale);
    } while (!out.silent && levels.size() < 10);
    EXPECT_EQ(levels, (std::vector<std::int64_t>{4, 3, 2, 1, 0}));

    // Without a volume envelope nothing carries a released note on.
    InstrumentEnvelopes panOnly;
    panOnly.panning = envelope(EnvelopeKind::Panning, {{0, 32}});
    panOnly.fadeOut = 100;
    startEnvelopes(track, panOnly);
    EXPECT_FALSE(releaseEnvelopes(track));
    startEnvelopes(track, {});
    EXPECT_FALSE(track.active);
    EXPECT_FALSE(releaseEnvelopes(track));
}

TEST(EnvelopeRuntime, PanningSwingsWithinTheRoomToTheNearerSide) {
    const struct {
        int trackPan;
        int envelope; // whole units of -32..32
        int pan;
    } cases[] = {
        {0, 0, 0},   {0, 32, 16},    {0, -32, -16}, {0, 16, 8},   {8, 32, 16},
        {8, -32, 0}, {-16, 32, -16}, {16, 32, 16},  {-4, -8, -7}, {-4, 8, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(envelopePan(c.trackPan, c.envelope * kFine), c.pan)
            << c.trackPan << " " << c.envelope;
}

TEST(EnvelopeRuntime, PitchEnvelopeAndVibratoShiftTheRate) {
    EXPECT_EQ(shiftedRate(22050, 0), 22050);
    EXPECT_EQ(shiftedRate(22050, 12 * 64 * kFine), 44100);
    EXPECT_EQ(shiftedRate(22050, -12 * 64 * kFine), 11025);

    InstrumentEnvelopes shape;
    shape.pitch = envelope(EnvelopeKind::Pitch, {{0, 24}, {1, -2}}); // 12 semitones up, then 1 down
    TrackEnvelopes track;
    startEnvelopes(track, shape);
    EXPECT_EQ(stepEnvelopes(track).pitch, 12 * 64 * kFine);
    EXPECT_EQ(stepEnvelopes(track).pitch, -64 * kFine);

    // A sine of depth 32 (half a semitone) peaks a quarter cycle in; the
    // sweep brings the depth in over 4 ticks.
    shape = {};
    shape.vibrato = {VibratoWave::Sine, 32, 64, 0};
    startEnvelopes(track, shape);
    std::vector<std::int32_t> shifts;
    for (int tick = 0; tick < 4; ++tick)
        shifts.push_back(stepEnvelopes(track).pitch / kFine);
    EXPECT_EQ(shifts, (std::vector<std::int32_t>{0, 32, 0, -32}));

    shape.vibrato = {VibratoWave::Square, 32, 64, 4};
    startEnvelopes(track, shape);
    shifts.clear();
    for (int tick = 0; tick < 6; ++tick)
        shifts.push_back(stepEnvelopes(track).pitch / kFine);
    EXPECT_EQ(shifts, (std::vector<std::int32_t>{0, 8, -16, -24, 32, 32}));

    for (const VibratoWave wave :
         {VibratoWave::RampDown, VibratoWave::RampUp, VibratoWave::Random}) {
        shape.vibrato = {wave, 10, 7, 0};
        startEnvelopes(track, shape);
        for (int tick = 0; tick < 300; ++tick) {
            const std::int32_t shift = stepEnvelopes(track).pitch;
            ASSERT_LE(std::abs(shift), 10 * kFine) << int(wave);
        }
    }
}

// Through the player: a release (here the hold running out) lets the
// envelope go on and fade, for samples and synth sounds alike; without a
// volume envelope it still stops the note.
TEST(EnvelopeRuntime, ThePlayerReleasesFadesAndStopsEnvelopedNotes) {
    for (const bool synth : {false, true}) {
        test::PlayerFixture f;
        if (synth) {
            auto sound = std::make_unique<SynthSound>();
            Waveform wave;
            wave.setWords(16);
            wave.data.fill(100);
            sound->appendWaveform(wave);
            sound->volumeProgram().fill(0xFF);
            sound->volumeProgram()[0] = 64; // full volume, then hold
            sound->waveformProgram().fill(0xFF);
            f.module.setSampleData(0, std::move(sound));
        }
        InstrumentEnvelopes shape;
        shape.volume = envelope(EnvelopeKind::Volume, {{0, 64}}, {true, 0, 0});
        shape.fadeOut = 16384;
        Instrument& instrument = f.module.instrument(0);
        instrument.setEnvelopes(shape);
        instrument.setHold(3);
        f.note(0, 0, test::PlayerFixture::kNote);
        f.render();
        // The volume each tick hands the mixer; -1 once the note is over.
        std::vector<int> volumes;
        for (int tick = 0; tick < 9; ++tick) {
            f.runTicks(1);
            const bool over = !f.player->trackState(0).envelopes.active;
            volumes.push_back(over ? -1 : f.player->voiceOutput(0).volume);
        }
        EXPECT_EQ(volumes, (std::vector<int>{64, 64, 64, 64, 48, 32, 16, -1, -1})) << synth;
        EXPECT_TRUE(f.player->mixer().voice(0).stopped()) << synth;

        // The same sample note without its volume envelope stops at the release.
        if (synth) continue;
        f.player->stop();
        shape.volume.setOn(false);
        instrument.setEnvelopes(shape);
        f.render();
        f.runTicks(3);
        EXPECT_FALSE(f.player->mixer().voice(0).stopped());
        f.runTicks(1);
        EXPECT_TRUE(f.player->mixer().voice(0).stopped());
    }
}

} // namespace
} // namespace sx
