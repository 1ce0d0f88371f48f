#pragma once
// Turns what the mixer's scope feed published into what the scopes draw:
// each track's stretch from its trigger, the mix's left and right from
// theirs (one trigger on their sum, so the two stay in step), and the
// spectrum's bands with their ballistics. The Scopes window and the track
// headers read through one of these at the screen's pace; the window only
// draws the result.

#include "scopes/scope_trace.h"
#include "scopes/spectrum.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sx {
class ScopeFeed;
}

namespace sx::scopes {

class ScopeReader {
public:
    static constexpr int kTracks = 64;
    static constexpr double kTrackSeconds = 0.040;  // a track's picture
    static constexpr double kMasterSeconds = 0.030; // the mix's
    static constexpr std::size_t kSpectrumFrames = 4096;

    ScopeReader();

    // The spectrum's band count (the window's width decides it); 0 leaves
    // the spectrum out.
    void setBands(std::size_t count);

    // Reads tracks 0..tracks-1 and the mix, `seconds` after the last read.
    // Returns whether the picture changed (nothing new was published: no).
    bool read(const ScopeFeed& feed, int tracks, double seconds);
    // Nothing plays: every picture flat, the spectrum falling. Returns
    // whether anything changed.
    bool silence(int tracks, double seconds);
    // Whether the spectrum's bars or marks still fall.
    [[nodiscard]] bool moving() const { return meter_.moving(); }

    [[nodiscard]] int tracks() const { return static_cast<int>(tracks_.size()); }
    // A track's picture (empty beyond tracks()), oldest sample first.
    [[nodiscard]] std::span<const float> track(int track) const;
    [[nodiscard]] std::span<const float> left() const { return left_; }
    [[nodiscard]] std::span<const float> right() const { return right_; }
    // How many times the mix's picture is drawn enlarged (scope_trace.h).
    [[nodiscard]] float mixZoom() const { return zoom_.zoom(); }
    [[nodiscard]] std::span<const SpectrumMeter::Band> bands() const { return meter_.bands(); }
    // The band edges in Hz (bands() + 1 of them; the axis of the picture).
    [[nodiscard]] std::span<const double> bandEdges() const { return edges_; }

private:
    void resize(int tracks);

    std::uint64_t seen_ = ~std::uint64_t{0}; // the feed's frames at the last read
    std::vector<std::vector<float>> tracks_;
    std::vector<float> left_;
    std::vector<float> right_;
    // Scratch for reads, kept from one refresh to the next.
    std::vector<float> stretch_;
    std::vector<float> masterLeft_;
    std::vector<float> masterRight_;
    std::vector<float> sum_;
    Spectrum spectrum_{kSpectrumFrames};
    SpectrumMeter meter_;
    ScopeZoom zoom_;
    double zoomSeconds_ = 0.0; // since the zoom last saw the mix
    std::vector<float> levels_;
    std::vector<double> edges_;
    std::uint32_t rate_ = 44100;
};

} // namespace sx::scopes
