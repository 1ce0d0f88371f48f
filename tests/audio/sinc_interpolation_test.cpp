// The windowed-sinc mixing mode: the same results on every instruction set
// path, constants passed at their gain, loops and ping-pong turns read
// across their ends as they play, and a sample played backwards heard
// exactly as its reverse played forwards.

#include "simd_path_scope.h"

#include "audio/mixer.h"
#include "audio/sinc_table.h"
#include "model/effect_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sx::test {
namespace {

class QuietMixer : public Mixer {};

struct Voice {
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint32_t mode = 0; // playmode bits
    std::uint32_t offset = 0;
    std::int64_t rate = 33075;
    int volume = 100;
    int pan = -5;
};

// Renders `frames` frames of one voice on a sample, in the sinc mode.
std::vector<std::int32_t> render(const SampleView& sample, const Voice& v, bool stereo,
                                 std::size_t frames) {
    EffectGroupSet groups;
    QuietMixer mixer;
    MixerSettings settings;
    settings.mixingRate = 44100;
    settings.voices = 1;
    settings.stereo = stereo;
    settings.bufferFrames = 1024;
    settings.interpolation = Interpolation::Sinc;
    mixer.start(settings, TickTiming{true, 125, 4}, groups);
    mixer.startSample(0, sample, v.offset, v.loopStart, v.loopLength, v.mode);
    mixer.setVolumePan(0, v.volume, v.pan);
    mixer.setFrequency(0, v.rate);
    std::vector<std::int32_t> out(frames * (stereo ? 2 : 1));
    // Odd fill sizes put the routine's four-frame blocks everywhere.
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t n = std::min<std::size_t>(out.size() - done, stereo ? 2 * 333 : 333);
        mixer.fill(std::span(out.data() + done, n));
        done += n;
    }
    mixer.stop();
    return out;
}

struct Samples {
    std::vector<std::int16_t> left16, right16;
    std::vector<std::int8_t> left8, right8;
    explicit Samples(std::uint32_t frames, double cycles = 0) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double x = cycles > 0 ? std::sin(2 * std::numbers::pi * cycles * i / frames)
                                        : std::sin(0.37 * i) * std::cos(0.011 * i * i);
            const auto value = static_cast<std::int16_t>(std::lround(30000 * x));
            left16.push_back(value);
            right16.push_back(static_cast<std::int16_t>(-value / 2 + 1000));
            left8.push_back(static_cast<std::int8_t>(value >> 8));
            right8.push_back(static_cast<std::int8_t>((-value / 2) >> 8));
        }
    }
    SampleView view(bool sixteen, bool stereo) const {
        SampleView v;
        v.left = sixteen ? reinterpret_cast<const std::byte*>(left16.data())
                         : reinterpret_cast<const std::byte*>(left8.data());
        v.right = stereo ? (sixteen ? reinterpret_cast<const std::byte*>(right16.data())
                                    : reinterpret_cast<const std::byte*>(right8.data()))
                         : nullptr;
        v.length = static_cast<std::uint32_t>(left16.size());
        v.stereo = stereo;
        v.sixteenBit = sixteen;
        return v;
    }
};

TEST(SincInterpolation, EveryPathGivesTheSameFrames) {
    const Samples samples(3000);
    const Voice voices[] = {
        {},                                          // one-shot, forwards
        {.mode = playmode::Backwards, .offset = 17}, // one-shot, backwards
        {.loopStart = 700, .loopLength = 900, .mode = playmode::Loop, .rate = 61000},
        {.loopStart = 10,
         .loopLength = 5,
         .mode = playmode::Loop | playmode::PingPong,
         .rate = 9000}, // turns inside one window
        {.loopStart = 2000,
         .loopLength = 1000,
         .mode = playmode::Loop | playmode::PingPong | playmode::Backwards,
         .pan = 0},
        {.rate = 130000 / 2, .pan = 16}, // the fastest step table
        {.volume = 0},                   // silent: position only
    };
    for (const bool sixteen : {false, true}) {
        for (const bool stereoSample : {false, true}) {
            for (const bool stereoOut : {false, true}) {
                for (const Voice& voice : voices) {
                    std::vector<std::vector<std::int32_t>> results;
                    for (const SimdPath path : availableSimdPaths()) {
                        const SimdPathScope scope(path);
                        results.push_back(
                            render(samples.view(sixteen, stereoSample), voice, stereoOut, 5000));
                    }
                    for (std::size_t p = 1; p < results.size(); ++p)
                        ASSERT_EQ(results[p], results[0])
                            << "16-bit " << sixteen << ", stereo sample " << stereoSample
                            << ", stereo out " << stereoOut << ", mode " << voice.mode;
                    // Something was heard (or, silent, nothing was).
                    const bool heard = std::any_of(results[0].begin(), results[0].end(),
                                                   [](std::int32_t v) { return v != 0; });
                    EXPECT_EQ(heard, voice.volume != 0);
                }
            }
        }
    }
}

TEST(SincInterpolation, AConstantComesOutAtItsGainAtEveryFraction) {
    std::vector<std::int16_t> constant(4000, 12345);
    SampleView view;
    view.left = reinterpret_cast<const std::byte*>(constant.data());
    view.length = 4000;
    view.sixteenBit = true;
    // Volume 127 on mono output with one voice is a gain of exactly one.
    for (const std::int64_t rate : {44100, 31111, 13, 64999}) {
        const auto out = render(view,
                                {.loopStart = 0,
                                 .loopLength = 4000,
                                 .mode = playmode::Loop,
                                 .offset = 100,
                                 .rate = rate,
                                 .volume = 127,
                                 .pan = 0},
                                false, 6000);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], 12345) << "rate " << rate << ", frame " << i;
    }
}

// A seamless loop of a sine (whole cycles) sounds as the same sine played
// on without a loop: the taps past the loop's end read its start.
TEST(SincInterpolation, LoopsAreReadAcrossTheirEnds) {
    const std::uint32_t period = 400;
    const Samples longSine(20 * period, 20 * 3); // 3 cycles per period
    const Samples oneLoop(2 * period, 2 * 3);
    const std::size_t frames = 6000; // about eleven wraps at this rate
    const auto straight =
        render(longSine.view(true, false), {.rate = 33075, .volume = 127, .pan = 0}, false, frames);
    const auto looped = render(oneLoop.view(true, false),
                               {.loopStart = period,
                                .loopLength = period,
                                .mode = playmode::Loop,
                                .rate = 33075,
                                .volume = 127,
                                .pan = 0},
                               false, frames);
    for (std::size_t i = 8; i < frames; ++i)
        ASSERT_NEAR(looped[i], straight[i], 2) << "frame " << i;

    // A ping-pong loop turns without a click: no step between frames is
    // larger than the sine's steepest (about 30000 · 2π · 3/400 · 0.75).
    const auto turning = render(oneLoop.view(true, false),
                                {.loopStart = 100,
                                 .loopLength = 333,
                                 .mode = playmode::Loop | playmode::PingPong,
                                 .rate = 33075,
                                 .volume = 127,
                                 .pan = 0},
                                false, frames);
    for (std::size_t i = 1; i < frames; ++i)
        ASSERT_LE(std::abs(turning[i] - turning[i - 1]), 1300) << "frame " << i;
}

TEST(SincInterpolation, BackwardsIsTheReverseForwards) {
    const Samples forward(2001);
    Samples reversed(2001);
    std::reverse_copy(forward.left16.begin(), forward.left16.end(), reversed.left16.begin());
    // From the last frame backwards, and from the first forwards: the read
    // positions mirror each other, and so do the table's rows.
    for (const std::int64_t rate : {11025, 12345, 30001}) {
        const auto back = render(
            forward.view(true, false),
            {.mode = playmode::Backwards, .rate = rate, .volume = 127, .pan = 0}, false, 7000);
        const auto ahead = render(reversed.view(true, false),
                                  {.rate = rate, .volume = 127, .pan = 0}, false, 7000);
        EXPECT_EQ(back, ahead) << "rate " << rate;
    }
}

} // namespace
} // namespace sx::test
