#pragma once
// The spectrum of the mix as the Scopes window draws it: a stretch of the
// output through a windowed FFT (FFTW, single precision), read as bands
// spaced evenly on a logarithmic frequency axis, each in decibels of full
// scale (a full-scale sine is 0 dB); and the bars' ballistics with a peak
// hold per band. Main thread only: FFTW's planner is not to be called from
// two threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sx::scopes {

class Spectrum {
public:
    static constexpr double kFloorDb = -90.0;
    static constexpr double kLowestHz = 20.0;
    static constexpr double kHighestHz = 20000.0;

    // A transform of `size` frames (a power of two, at least 64).
    explicit Spectrum(std::size_t size);
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    [[nodiscard]] std::size_t size() const { return size_; }

    // Analyses the newest size() frames of the two channels (their mean;
    // fewer frames count as silence before them) at `rate` Hz.
    void analyse(std::span<const float> left, std::span<const float> right, std::uint32_t rate);

    // The level of each of out.size() bands from kLowestHz to kHighestHz
    // (or half the rate, if lower), in dB, not below kFloorDb: the loudest
    // bin of the band, or, where a band is narrower than the bins, the
    // spectrum read between the two bins around the band's middle.
    void bands(std::span<float> out) const;
    // The band edges used by bands(): out.size() + 1 frequencies.
    void bandEdges(std::span<double> out) const;

    // The level of bin k in dB (tests).
    [[nodiscard]] double binDb(std::size_t k) const;
    [[nodiscard]] double binHz() const {
        return static_cast<double>(rate_) / static_cast<double>(size_);
    }

private:
    struct Plan;
    [[nodiscard]] double highestHz() const;
    [[nodiscard]] double levelAt(double hz) const; // linear, between bins

    std::size_t size_;
    std::uint32_t rate_ = 44100;
    std::vector<float> window_;
    float windowGain_ = 1.0f;   // turns a bin's magnitude into a sine's amplitude
    std::vector<float> levels_; // linear, per bin (size_ / 2 + 1)
    std::unique_ptr<Plan> plan_;
};

// What the bars show: a bar rises to a new level at once and falls at a
// steady rate; a peak mark holds the highest level for a while, then falls.
class SpectrumMeter {
public:
    static constexpr double kFallDbPerSecond = 60.0;
    static constexpr double kHoldSeconds = 1.0;
    static constexpr double kPeakFallDbPerSecond = 30.0;
    static constexpr double kLongestStep = 0.25; // a longer pause counts as this

    struct Band {
        float level = static_cast<float>(Spectrum::kFloorDb);
        float peak = static_cast<float>(Spectrum::kFloorDb);
    };

    // Feeds the bands' levels (dB) after `seconds`; the band count follows
    // the levels'. Returns whether anything looks different.
    bool update(std::span<const float> levels, double seconds);
    // Every band at the floor.
    void clear();
    // Whether any bar or mark is above the floor.
    [[nodiscard]] bool moving() const;
    [[nodiscard]] std::span<const Band> bands() const { return shown_; }

private:
    std::vector<Band> shown_;
    std::vector<double> holdLeft_;
};

} // namespace sx::scopes
