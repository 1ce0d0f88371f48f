/*
 * Computes the mix's spectrum with one FFTW real-to-complex plan, made at construction and
 * executed by each analyse(). The plan produces linear per-bin magnitudes, which bands() groups
 * into log-spaced bands in dB. SpectrumMeter then smooths those band levels over time: bars fall
 * at a fixed rate, and peak marks hold before they fall. bandEdges() gives the same edges that
 * bands() uses at the current rate.
 */
#include "scopes/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sx::scopes {

// Owns FFTW-allocated buffers and the plan bound to them: size floats go in and size / 2 + 1
// complex bins come out, as a real transform needs. Every execution reuses these same buffers, so
// they live exactly as long as the plan.
struct Spectrum::Plan {
    explicit Plan(std::size_t size)
        : input(static_cast<float*>(fftwf_malloc(sizeof(float) * size))),
          output(
              static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (size / 2 + 1)))) {
        if (input == nullptr || output == nullptr) throw std::bad_alloc();
        // Estimated, not measured: a plan is made when the window opens and
        // must not keep it waiting.
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), input, output, FFTW_ESTIMATE);
        if (plan == nullptr) throw std::bad_alloc();
    }
    ~Plan() {
        if (plan != nullptr) fftwf_destroy_plan(plan);
        fftwf_free(output);
        fftwf_free(input);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    float* input;
    fftwf_complex* output;
    fftwf_plan plan = nullptr;
};

// Rounds the size up to a power of two of at least 64 (100 becomes 128, 4096 stays). This relies
// on size_ being declared before window_, levels_ and plan_, which are sized from it.
Spectrum::Spectrum(std::size_t size)
    : size_(std::max<std::size_t>(std::bit_ceil(size), 64)), window_(size_),
      levels_(size_ / 2 + 1, 0.0f), plan_(std::make_unique<Plan>(size_)) {
    // Hann: leaks little into far bins, so quiet highs stay visible beside
    // a loud bass.
    double sum = 0;
    for (std::size_t i = 0; i < size_; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(size_));
        window_[i] = static_cast<float>(w);
        sum += w;
    }
    // A Hann window sums to size / 2. A windowed sine of amplitude A gives a bin magnitude of
    // about A × sum / 2, so multiplying by 2 / sum recovers A, and a full-scale sine at a bin's
    // centre reads 0 dB.
    windowGain_ = static_cast<float>(2.0 / sum);
}

Spectrum::~Spectrum() = default;

void Spectrum::analyse(std::span<const float> left, std::span<const float> right,
                       std::uint32_t rate) {
    rate_ = std::max<std::uint32_t>(rate, 1);
    const std::size_t frames = std::min({left.size(), right.size(), size_});
    // Takes the last `frames` of each channel and zero-pads in front, applying the window at the
    // same positions, so short input counts as silence before it.
    const std::size_t silent = size_ - frames;
    const std::size_t l0 = left.size() - frames;
    const std::size_t r0 = right.size() - frames;
    float* input = plan_->input;
    std::fill_n(input, silent, 0.0f);
    for (std::size_t i = 0; i < frames; ++i)
        input[silent + i] = 0.5f * (left[l0 + i] + right[r0 + i]) * window_[silent + i];
    fftwf_execute(plan_->plan);
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const float re = plan_->output[k][0];
        const float im = plan_->output[k][1];
        levels_[k] = std::sqrt(re * re + im * im) * windowGain_;
    }
}

double Spectrum::highestHz() const {
    // At 44100 Hz this is 20000; at 32000 Hz it is 16000.
    return std::min(kHighestHz, static_cast<double>(rate_) / 2.0);
}

double Spectrum::levelAt(double hz) const {
    // Positions are clamped into the bins, so frequencies beyond the last bin read the last bin's
    // level.
    const double position = std::clamp(hz / binHz(), 0.0, static_cast<double>(levels_.size() - 1));
    const auto k = static_cast<std::size_t>(position);
    if (k + 1 >= levels_.size()) return levels_.back();
    const double fraction = position - static_cast<double>(k);
    return levels_[k] + (levels_[k + 1] - levels_[k]) * fraction;
}

namespace {
double decibels(double level) {
    // A level of 0.5 gives about -6.02 dB; zero, negative or very small levels give kFloorDb.
    return level > 0.0 ? std::max(Spectrum::kFloorDb, 20.0 * std::log10(level))
                       : Spectrum::kFloorDb;
}
} // namespace

double Spectrum::binDb(std::size_t k) const {
    return decibels(k < levels_.size() ? levels_[k] : 0.0);
}

void Spectrum::bandEdges(std::span<double> out) const {
    if (out.empty()) return;
    const double low = kLowestHz;
    const double ratio = highestHz() / low;
    const double bands = static_cast<double>(out.size() - 1);
    for (std::size_t b = 0; b < out.size(); ++b)
        out[b] = bands > 0 ? low * std::pow(ratio, static_cast<double>(b) / bands) : low;
}

void Spectrum::bands(std::span<float> out) const {
    if (out.empty()) return;
    std::vector<double> edges(out.size() + 1);
    bandEdges(edges);
    const double bin = binHz();
    for (std::size_t b = 0; b < out.size(); ++b) {
        // A band takes the bins whose centre lies in [edge, next edge), capped at the last bin. At
        // 44100 Hz with 4096 frames each bin is about 10.77 Hz wide, so 20 to 200 Hz covers bins 2
        // to 18. A band from 21 to 21.5 Hz holds no bin, so it reads the interpolated level at
        // sqrt(21 × 21.5), about 21.25 Hz.
        const auto first = static_cast<std::size_t>(std::ceil(edges[b] / bin));
        const auto end =
            std::min(static_cast<std::size_t>(std::ceil(edges[b + 1] / bin)), levels_.size());
        double level = 0.0;
        if (first < end) {
            for (std::size_t k = first; k < end; ++k)
                level = std::max<double>(level, levels_[k]);
        } else {
            level = levelAt(std::sqrt(edges[b] * edges[b + 1]));
        }
        out[b] = static_cast<float>(decibels(level));
    }
}

// ---- Ballistics ------------------------------------------------------------

bool SpectrumMeter::update(std::span<const float> levels, double seconds) {
    // Long pauses count as kLongestStep, so bars fall at most a quarter second's worth in one
    // update; negative time counts as none.
    const double step = std::clamp(seconds, 0.0, kLongestStep);
    const auto floor = static_cast<float>(Spectrum::kFloorDb);
    // A change in band count restarts every band at the floor with no hold, and reports a change.
    bool changed = shown_.size() != levels.size();
    if (changed) {
        shown_.assign(levels.size(), Band{});
        holdLeft_.assign(levels.size(), 0.0);
    }
    for (std::size_t b = 0; b < levels.size(); ++b) {
        Band& band = shown_[b];
        const Band before = band;
        const float level = std::max(levels[b], floor);
        // The bar rises at once but falls by at most 60 dB per second: a 0.1 s step lets it fall 6
        // dB.
        band.level = std::max(level, band.level - static_cast<float>(kFallDbPerSecond * step));
        if (level >= band.peak) {
            band.peak = level;
            // Reaching or passing the mark restarts the full hold.
            holdLeft_[b] = kHoldSeconds;
        } else {
            // The part of the step after the hold ends lets the mark fall.
            const double held = std::min(holdLeft_[b], step);
            holdLeft_[b] -= held;
            const double falling = step - held;
            // With 0.05 s of hold left and a 0.1 s step, 0.05 s is held and the mark falls 30 ×
            // 0.05 = 1.5 dB, never below the current level. A remainder within 1e-9 s counts as
            // none.
            if (falling > 1e-9)
                band.peak =
                    std::max(level, band.peak - static_cast<float>(kPeakFallDbPerSecond * falling));
        }
        band.level = std::max(band.level, floor);
        changed = changed || band.level != before.level || band.peak != before.peak;
    }
    return changed;
}

void SpectrumMeter::clear() {
    // Keeps the band count; only the shown values return to the floor and the holds to zero.
    std::fill(shown_.begin(), shown_.end(), Band{});
    std::fill(holdLeft_.begin(), holdLeft_.end(), 0.0);
}

bool SpectrumMeter::moving() const {
    const auto floor = static_cast<float>(Spectrum::kFloorDb);
    return std::any_of(shown_.begin(), shown_.end(),
                       [floor](const Band& b) { return b.level > floor || b.peak > floor; });
}

} // namespace sx::scopes
