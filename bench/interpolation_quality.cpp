// How clean each mixing mode resamples: a stepped sweep of sine tones, each
// a 16-bit looping sample at full volume, rendered through the mixer on one
// voice and looked at through a Blackman-Harris FFT of 32768 frames.
//
//   build/default/bench/interpolation_quality
//
// For each mode, step (the sample's rate over the output's) and tone (in
// fractions of the sample's rate) it prints:
//   level    the tone's level out, relative to its level in (the passband);
//   spurious the strongest other component relative to the tone: images of
//            the tone above the sample's Nyquist frequency when the sample
//            is played slower than the output rate (step < 1), aliases of
//            them when faster (step > 1).
// Then, per mode and step, the worst spurious level over the tones up to
// 0.3 and up to 0.4 of the sample's rate ("image rejection"), and the level
// of the tone at 0.4.

#include "audio/mixer.h"
#include "audio/sinc_table.h"
#include "model/effect_groups.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

using namespace sx;

constexpr std::uint32_t kOutputRate = 44100;
constexpr std::size_t kFftFrames = 32768;
constexpr std::uint32_t kSampleFrames = 65536;
constexpr double kAmplitude = 16384; // half of full scale: no clipping anywhere

struct Mode {
    const char* name;
    bool smoothing;
    Interpolation interpolation;
};
constexpr Mode kModes[] = {
    {"plain", false, Interpolation::Classic},
    {"smoothing", true, Interpolation::Classic},
    {"sinc", false, Interpolation::Sinc},
};
constexpr double kSteps[] = {0.5, 0.75, 1.25};
constexpr double kTones[] = {0.01, 0.03, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45};

class QuietMixer : public Mixer {};

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wn(1);
            for (std::size_t j = 0; j < len / 2; ++j) {
                const auto u = a[i + j];
                const auto v = a[i + j + len / 2] * wn;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// The magnitude spectrum (one-sided) of frames under a Blackman-Harris window.
std::vector<double> spectrum(const std::vector<std::int32_t>& frames) {
    std::vector<std::complex<double>> a(kFftFrames);
    double windowSum = 0;
    for (std::size_t i = 0; i < kFftFrames; ++i) {
        const double x = 2 * std::numbers::pi * static_cast<double>(i) / kFftFrames;
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowSum += w;
        a[i] = frames[i] * w;
    }
    fft(a);
    std::vector<double> magnitude(kFftFrames / 2);
    for (std::size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = 2 * std::abs(a[i]) / windowSum;
    return magnitude;
}

struct Measured {
    double levelDb;    // tone out over tone in
    double spuriousDb; // strongest other component over the tone out
    double spuriousAt; // where it is, in fractions of the sample's rate
};

Measured measure(const Mode& mode, double step, double tone) {
    const auto sampleRate = static_cast<std::int64_t>(std::lround(step * kOutputRate));
    const double binHz = static_cast<double>(kOutputRate) / kFftFrames;
    // The tone sits on an FFT bin (no scalloping) and has a whole number of
    // cycles in the sample (its loop is seamless): bin k gives
    // k · 88200 / rate cycles, so k is moved to the nearest that divides.
    auto toneBin = static_cast<std::int64_t>(std::lround(tone * sampleRate / binHz));
    for (std::int64_t d = 0; d < 1000; ++d) {
        if (toneBin + d > 0 && (toneBin + d) * 88200 % sampleRate == 0) {
            toneBin += d;
            break;
        }
        if (toneBin - d > 0 && (toneBin - d) * 88200 % sampleRate == 0) {
            toneBin -= d;
            break;
        }
    }
    const double cycles = static_cast<double>(toneBin * 88200 / sampleRate);
    std::vector<std::int16_t> data(kSampleFrames);
    for (std::uint32_t i = 0; i < kSampleFrames; ++i)
        data[i] = static_cast<std::int16_t>(
            std::lround(kAmplitude * std::sin(2 * std::numbers::pi * cycles * i / kSampleFrames)));

    EffectGroupSet groups;
    QuietMixer mixer;
    MixerSettings settings;
    settings.mixingRate = kOutputRate;
    settings.voices = 1;
    settings.stereo = false;
    settings.bufferFrames = 4096;
    settings.smoothing = mode.smoothing;
    settings.interpolation = mode.interpolation;
    mixer.start(settings, TickTiming{true, 125, 4}, groups);
    SampleView view;
    view.left = reinterpret_cast<const std::byte*>(data.data());
    view.length = kSampleFrames;
    view.sixteenBit = true;
    mixer.startSample(0, view, 0, 0, kSampleFrames, playmode::Loop);
    mixer.setVolumePan(0, 127, 0);
    mixer.setFrequency(0, sampleRate);

    std::vector<std::int32_t> out;
    std::vector<std::int32_t> block(4096);
    mixer.fill(block); // past the start
    while (out.size() < kFftFrames) {
        mixer.fill(block);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(kFftFrames);
    mixer.stop();

    const std::vector<double> bins = spectrum(out);
    // The window's main lobe is 4 bins wide each side.
    constexpr std::size_t kLobe = 6;
    const auto center = static_cast<std::size_t>(toneBin);
    const double toneLevel = bins[center];
    double other = 1e-12;
    std::size_t otherBin = 0;
    for (std::size_t i = 2 * kLobe; i < bins.size(); ++i) {
        if (i + kLobe >= center && i <= center + kLobe) continue;
        if (bins[i] > other) {
            other = bins[i];
            otherBin = i;
        }
    }
    return {20 * std::log10(toneLevel / kAmplitude), 20 * std::log10(other / toneLevel),
            static_cast<double>(otherBin) * binHz / static_cast<double>(sampleRate)};
}

} // namespace

int main() {
    std::printf("windowed sinc: %d taps, %d phases, %d-bit weights, Kaiser beta %.1f, cutoff "
                "%.2f of Nyquist\n\n",
                SincTable::kTaps, SincTable::kPhases, SincTable::kWeightBits, kSincKaiserBeta,
                kSincCutoffScale);
    std::printf("%-10s %5s %6s %9s %9s %8s\n", "mode", "step", "tone", "level dB", "spur. dB",
                "spur. at");
    struct Summary {
        const char* mode;
        double step;
        double worstTo30 = -200, worstTo40 = -200, levelAt40 = 0;
    };
    std::vector<Summary> summaries;
    for (const Mode& mode : kModes) {
        for (const double step : kSteps) {
            Summary summary{mode.name, step};
            for (const double tone : kTones) {
                // Tones the output cannot hold (above its Nyquist frequency)
                // are left out.
                if (tone * step >= 0.5) continue;
                const Measured m = measure(mode, step, tone);
                std::printf("%-10s %5.2f %6.2f %9.2f %9.1f %8.3f\n", mode.name, step, tone,
                            m.levelDb, m.spuriousDb, m.spuriousAt);
                if (tone <= 0.3) summary.worstTo30 = std::max(summary.worstTo30, m.spuriousDb);
                if (tone <= 0.4) summary.worstTo40 = std::max(summary.worstTo40, m.spuriousDb);
                if (tone == 0.4) summary.levelAt40 = m.levelDb;
            }
            summaries.push_back(summary);
        }
    }
    std::printf("\n%-10s %5s %22s %22s %14s\n", "mode", "step", "rejection to 0.3 (dB)",
                "rejection to 0.4 (dB)", "level at 0.4");
    for (const Summary& s : summaries)
        std::printf("%-10s %5.2f %22.1f %22.1f %14.2f\n", s.mode, s.step, -s.worstTo30,
                    -s.worstTo40, s.levelAt40);
    return 0;
}
