/*
 * Refreshes the scope pictures from a ScopeFeed. read() copies each track's stretch and the mix's
 * channels, and cuts each picture at its trigger. It passes the mix's peak to ScopeZoom and the
 * mix's newest frames to Spectrum, then advances the SpectrumMeter ballistics. silence() flattens
 * the pictures instead. seen_ holds the last published count, so a refresh with nothing new skips
 * the copying, and the scratch vectors are reused from one refresh to the next.
 */
#include "scopes/scope_reader.h"

#include "audio/scope_feed.h"
#include "scopes/scope_trace.h"

#include <algorithm>
#include <cmath>

namespace sx::scopes {

namespace {

constexpr std::size_t kShortestPicture = 16;

// Pictures never shrink below 16 samples; at 44100 Hz a 0.040 s track picture is lround(1764.0) =
// 1764 samples.
std::size_t samplesFor(double rate, double seconds) {
    return std::max(kShortestPicture, static_cast<std::size_t>(std::lround(rate * seconds)));
}

// Zeroes every sample and reports whether any was nonzero, so an already flat picture does not
// count as a change.
bool flatten(std::vector<float>& samples) {
    const bool changed =
        std::any_of(samples.begin(), samples.end(), [](float v) { return v != 0.0f; });
    std::fill(samples.begin(), samples.end(), 0.0f);
    return changed;
}

} // namespace

ScopeReader::ScopeReader() = default;

// Calling this with the same count keeps the bars' ballistics; a new count restarts every band at
// the floor. The edges use the spectrum's last-seen rate, and the zero-second meter update resizes
// the meter's bands at once.
void ScopeReader::setBands(std::size_t count) {
    if (count == levels_.size()) return;
    levels_.assign(count, static_cast<float>(Spectrum::kFloorDb));
    edges_.assign(count == 0 ? 0 : count + 1, 0.0);
    spectrum_.bandEdges(edges_);
    meter_.update(levels_, 0.0);
}

void ScopeReader::resize(int tracks) {
    // Counts outside 0..kTracks are clamped; growing adds empty pictures, and shrinking drops the
    // highest tracks.
    tracks_.resize(static_cast<std::size_t>(std::clamp(tracks, 0, kTracks)));
}

std::span<const float> ScopeReader::track(int track) const {
    if (track < 0 || track >= this->tracks()) return {};
    return tracks_[static_cast<std::size_t>(track)];
}

bool ScopeReader::read(const ScopeFeed& feed, int tracks, double seconds) {
    // Compared before resize(), so a change in the track count alone still makes the refresh
    // report a change.
    const bool more = std::clamp(tracks, 0, kTracks) != this->tracks();
    resize(tracks);
    const std::uint64_t published = feed.published();
    // Added even when nothing new was published, so the zoom's hold counts all the time since it
    // last saw the mix.
    zoomSeconds_ += seconds;
    // Nothing new published: the pictures stay and only the bars' ballistics advance.
    if (published == seen_) return meter_.update(levels_, seconds) || more;
    seen_ = published;
    const std::uint32_t rate = std::max<std::uint32_t>(feed.rate(), 1);

    // Each track: a picture's worth from its trigger, searched over as much
    // again before it. A copy a fill overwrote keeps the last picture.
    const double trackRate = static_cast<double>(rate) / feed.decimation();
    const std::size_t window =
        std::min<std::size_t>(samplesFor(trackRate, kTrackSeconds), ScopeFeed::kMaxTrackRead / 2);
    // Twice the window, because triggerStart only returns starts in 0..window, so the full window
    // always fits after the chosen start.
    stretch_.resize(window * 2);
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        if (!feed.readTrack(static_cast<int>(t), stretch_)) continue;
        const std::size_t start = triggerStart(stretch_, window);
        tracks_[t].assign(stretch_.begin() + static_cast<std::ptrdiff_t>(start),
                          stretch_.begin() + static_cast<std::ptrdiff_t>(start + window));
    }

    // The mix: one trigger on the sum of its channels; the spectrum reads
    // the newest frames of the same copy.
    const std::size_t masterWindow =
        std::min<std::size_t>(samplesFor(rate, kMasterSeconds), ScopeFeed::kMaxMasterRead / 2);
    // At least kSpectrumFrames, so the spectrum gets a full transform even when the picture is
    // short. At 44100 Hz the mix window is 1323 and twice that is 2646, so 4096 frames are read
    // and the trigger stretch begins at 1450.
    const std::size_t frames = std::max(masterWindow * 2, kSpectrumFrames);
    masterLeft_.resize(frames);
    masterRight_.resize(frames);
    if (feed.readMaster(masterLeft_, masterRight_)) {
        const std::size_t from = frames - masterWindow * 2;
        sum_.resize(masterWindow * 2);
        for (std::size_t i = 0; i < sum_.size(); ++i)
            sum_[i] = masterLeft_[from + i] + masterRight_[from + i];
        // The trigger is found on the sum but offset by `from`, so the same start cuts both
        // channels and they stay aligned.
        const auto start = static_cast<std::ptrdiff_t>(from + triggerStart(sum_, masterWindow));
        const auto end = start + static_cast<std::ptrdiff_t>(masterWindow);
        left_.assign(masterLeft_.begin() + start, masterLeft_.begin() + end);
        right_.assign(masterRight_.begin() + start, masterRight_.begin() + end);
        // The peak covers only the shown window, so the zoom fits what is actually drawn.
        float peak = 0.0f;
        for (std::size_t i = 0; i < left_.size(); ++i)
            peak = std::max({peak, std::abs(left_[i]), std::abs(right_[i])});
        (void)zoom_.update(peak, zoomSeconds_);
        zoomSeconds_ = 0.0;
        if (!levels_.empty()) {
            spectrum_.analyse(masterLeft_, masterRight_, rate);
            spectrum_.bands(levels_);
            // The edges depend on the rate through the top edge (half the rate when that is under
            // 20 kHz), so they are recomputed only when the rate changes.
            if (rate != rate_) spectrum_.bandEdges(edges_);
            rate_ = rate;
        }
    }
    // Runs whether or not the mix read succeeded; a new publication always reports a change.
    meter_.update(levels_, seconds);
    return true;
}

bool ScopeReader::silence(int tracks, double seconds) {
    bool changed = std::clamp(tracks, 0, kTracks) != this->tracks();
    resize(tracks);
    // Forgets the last publication, so the next read() copies whatever the feed holds even if its
    // count has not moved.
    seen_ = ~std::uint64_t{0};
    for (std::vector<float>& samples : tracks_)
        changed = flatten(samples) || changed;
    changed = flatten(left_) || changed;
    changed = flatten(right_) || changed;
    // With levels at the floor, the meter lets bars and marks fall at their own rates rather than
    // drop at once.
    std::fill(levels_.begin(), levels_.end(), static_cast<float>(Spectrum::kFloorDb));
    return meter_.update(levels_, seconds) || changed;
}

} // namespace sx::scopes
