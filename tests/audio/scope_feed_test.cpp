// The scopes the mixer publishes: a track's ring holds what its voices
// added (the shape of their sample, scaled by volume, whatever the pan and
// the mixing path), only while watched, lined up in time whatever the
// fills' sizes; the master ring holds the output.

#include "allocation_guard.h"
#include "audio/mixer.h"
#include "model/effect_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace sx::test {
namespace {

constexpr std::uint32_t kRate = 44100; // 4 frames a track sample
constexpr std::uint32_t kDecimation = 4;
constexpr std::uint32_t kWaveFrames = 1000;

// A waveform no two stretches of which look alike: a triangle of 96 frames
// with a slower step on top, 16-bit and its 8-bit copy.
struct KnownWave {
    KnownWave() : words(kWaveFrames), bytes(kWaveFrames) {
        for (std::uint32_t f = 0; f < kWaveFrames; ++f) {
            const int phase = static_cast<int>(f % 96);
            const int triangle = (phase < 48 ? phase : 96 - phase) * 400 - 9600;
            const int step = (f / 250) % 2 == 0 ? 6000 : -6000;
            words[f] = static_cast<std::int16_t>(triangle + step);
            bytes[f] = static_cast<std::int8_t>(words[f] / 256);
        }
    }
    [[nodiscard]] SampleView view(bool sixteenBit) const {
        SampleView v;
        v.left = sixteenBit ? reinterpret_cast<const std::byte*>(words.data())
                            : reinterpret_cast<const std::byte*>(bytes.data());
        v.length = kWaveFrames;
        v.sixteenBit = sixteenBit;
        return v;
    }
    // Frame f as a fraction of full scale.
    [[nodiscard]] double at(std::uint32_t f, bool sixteenBit) const {
        f %= kWaveFrames;
        return sixteenBit ? words[f] / 32768.0 : bytes[f] * 256 / 32768.0;
    }
    std::vector<std::int16_t> words;
    std::vector<std::int8_t> bytes;
};

class ScriptedMixer : public MixerClient, public Mixer {
public:
    ScriptedMixer() : Mixer(this) {}
    std::function<void()> tick;

protected:
    void onTick() override {
        const HarnessAllocations recording;
        if (tick) tick();
    }
    void onOutputGone() override {}
};

struct Scopes : ::testing::Test {
    KnownWave wave;
    EffectGroupSet groups;
    ScriptedMixer mixer;

    void start(ScriptedMixer& m, bool stereo, std::uint32_t bufferFrames = 4096,
               std::uint32_t voices = 3) {
        MixerSettings settings;
        settings.mixingRate = kRate;
        settings.voices = voices;
        settings.stereo = stereo;
        settings.bufferFrames = bufferFrames;
        m.start(settings, TickTiming{true, 32, 1}, groups);
    }
    void play(ScriptedMixer& m, int voice, bool sixteenBit, int volume, int pan) {
        m.startSample(voice, wave.view(sixteenBit), 0, 0, kWaveFrames, playmode::Loop);
        m.setVolumePan(voice, volume, pan);
        m.setFrequency(voice, kRate); // a frame of the wave per frame
    }
    static std::vector<std::int32_t> fill(ScriptedMixer& m, std::uint32_t frames) {
        std::vector<std::int32_t> out(std::size_t{frames} * (m.stereo() ? 2 : 1));
        m.fill(out);
        return out;
    }
    static std::vector<float> track(const Mixer& m, int t, std::size_t samples) {
        std::vector<float> out(samples, -9.0f);
        EXPECT_TRUE(m.scopes().readTrack(t, out));
        return out;
    }
};

TEST_F(Scopes, ATrackShowsTheShapeItsVoiceMixedScaledByVolumeWhateverThePan) {
    struct Case {
        bool stereo;
        bool sixteenBit;
        int pan;
    } const cases[] = {
        {false, true, 0}, {true, true, -8}, {true, true, 16}, {true, false, 0}, {true, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "stereo " << c.stereo << ", 16-bit " << c.sixteenBit << ", pan " << c.pan);
        ScriptedMixer m;
        start(m, c.stereo);
        const ScopeFeed::Watch watch = m.scopes().watch();
        play(m, 0, c.sixteenBit, 127, c.pan);
        play(m, 1, c.sixteenBit, 64, -c.pan);
        (void)fill(m, 1200);
        ASSERT_EQ(m.scopes().decimation(), kDecimation);
        // The newest 300 samples: all 1200 frames, 4 a sample.
        const std::vector<float> full = track(m, 0, 300);
        const std::vector<float> half = track(m, 1, 300);
        for (std::uint32_t j = 0; j < 300; ++j) {
            double expected = 0;
            for (std::uint32_t f = j * kDecimation; f < (j + 1) * kDecimation; ++f)
                expected += wave.at(f, c.sixteenBit) / kDecimation;
            ASSERT_NEAR(full[j], expected, 0.01) << "sample " << j;
            ASSERT_NEAR(half[j], expected * 64 / 127, 0.01) << "sample " << j;
        }
        EXPECT_EQ(track(m, 2, 300), std::vector<float>(300, 0.0f)) << "a track without a voice";
    }
}

TEST_F(Scopes, HiddenScopesPublishNothingAndTheMasterIsTheOutput) {
    start(mixer, true);
    play(mixer, 0, true, 100, -4);
    (void)fill(mixer, 512);
    EXPECT_EQ(mixer.scopes().published(), 0U);
    EXPECT_EQ(track(mixer, 0, 64), std::vector<float>(64, 0.0f));

    ScopeFeed::Watch watch = mixer.scopes().watch();
    const std::vector<std::int32_t> out = fill(mixer, 512);
    EXPECT_EQ(mixer.scopes().published(), 512U);
    std::vector<float> left(200), right(200);
    ASSERT_TRUE(mixer.scopes().readMaster(left, right));
    for (std::size_t i = 0; i < 200; ++i) {
        const std::size_t frame = 512 - 200 + i;
        ASSERT_EQ(left[i], static_cast<float>(out[2 * frame]) / 32768.0f);
        ASSERT_EQ(right[i], static_cast<float>(out[2 * frame + 1]) / 32768.0f);
    }
    // Before the first watched fill: silence.
    const std::vector<float> shown = track(mixer, 0, 256);
    EXPECT_EQ(std::count(shown.begin(), shown.begin() + 128, 0.0f), 128);
    EXPECT_LT(std::count(shown.begin() + 128, shown.end(), 0.0f), 4);

    watch.reset();
    (void)fill(mixer, 512);
    EXPECT_EQ(mixer.scopes().published(), 512U);
}

// Frames split into fills of odd sizes, and into slices of small group
// buffers, show what one long fill shows; a fill longer than a ring keeps
// its newest part.
TEST_F(Scopes, FillsOfAnySizeLineUp) {
    const auto run = [&](std::uint32_t bufferFrames, std::vector<std::uint32_t> fills) {
        auto m = std::make_unique<ScriptedMixer>();
        start(*m, true, bufferFrames);
        const ScopeFeed::Watch watch = m->scopes().watch();
        play(*m, 0, true, 127, 3);
        play(*m, 1, false, 90, -11);
        for (const std::uint32_t frames : fills)
            (void)fill(*m, frames);
        std::vector<float> tracks = track(*m, 0, ScopeFeed::kMaxTrackRead);
        const std::vector<float> second = track(*m, 1, ScopeFeed::kMaxTrackRead);
        tracks.insert(tracks.end(), second.begin(), second.end());
        std::vector<float> left(ScopeFeed::kMaxMasterRead), right(ScopeFeed::kMaxMasterRead);
        EXPECT_TRUE(m->scopes().readMaster(left, right));
        tracks.insert(tracks.end(), left.begin(), left.end());
        return tracks;
    };
    const std::vector<float> once = run(32768, {20000});
    std::vector<std::uint32_t> pieces{1, 37, 100, 3, 395, 2};
    pieces.insert(pieces.begin(), 20000 - std::accumulate(pieces.begin(), pieces.end(), 0U));
    const std::vector<float> split = run(64, pieces);
    ASSERT_EQ(once.size(), split.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(once[i], split[i], 1e-6) << "value " << i;
    // And it is the wave: the newest sample averages frames 19996..19999.
    double expected = 0;
    for (std::uint32_t f = 19996; f < 20000; ++f)
        expected += wave.at(f, true) / kDecimation;
    EXPECT_NEAR(once[ScopeFeed::kMaxTrackRead - 1], expected, 0.01);
}

// A source that is no voice (a plugin instrument) adds to its track's ring.
TEST_F(Scopes, OtherSourcesAddToTheirTrack) {
    start(mixer, false, 4096, 4);
    const ScopeFeed::Watch watch = mixer.scopes().watch();
    const std::vector<std::int32_t> played(64, 8192); // a quarter of full scale
    mixer.tick = [&] { mixer.addTrackScope(2, played, mixer.tickOffset()); };
    (void)fill(mixer, 64);
    const std::vector<float> shown = track(mixer, 2, 16);
    // A quarter of the mix of four voices: one voice at full scale.
    for (const float value : shown)
        EXPECT_NEAR(value, 1.0f, 1e-6);
    mixer.addTrackScope(2, played, 0); // outside a fill: nothing
    EXPECT_EQ(track(mixer, 2, 16), shown);
}

// A note moved to a background voice shows on its track's scope as it did
// in the foreground, through its own filter or not.
TEST_F(Scopes, BackgroundVoicesShowOnTheirTracksScope) {
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
        ScriptedMixer moved, stayed;
        const ScopeFeed::Watch watches[] = {moved.scopes().watch(), stayed.scopes().watch()};
        std::vector<std::vector<std::int32_t>> outs;
        for (ScriptedMixer* m : {&moved, &stayed}) {
            start(*m, true);
            play(*m, 1, true, 100, 4);
            (void)fill(*m, 300);
            int voice = 1;
            if (m == &moved) {
                voice = m->moveToBackground(1);
                ASSERT_TRUE(Mixer::isBackground(voice));
                m->stopVoice(1);
            }
            if (filtered) m->setVoiceFilter(voice, 800, 2);
            outs.push_back(fill(*m, 1200));
        }
        EXPECT_EQ(outs[0], outs[1]);
        const std::vector<float> shown = track(moved, 1, 375);
        EXPECT_EQ(shown, track(stayed, 1, 375));
        EXPECT_GT(*std::max_element(shown.begin(), shown.end()), 0.1f);
        EXPECT_EQ(track(moved, 0, 375), std::vector<float>(375, 0.0f));
    }
}

} // namespace
} // namespace sx::test
