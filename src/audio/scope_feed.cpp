/*
 * Carries scope waveforms from the filling thread to readers through rings of atomic floats: one
 * decimated ring per track and a left/right pair for the master output. A Watch allocates the
 * rings on first use and counts watchers. The filler calls beginFill, then add or addDifference as
 * sound is mixed, then endFill, which writes the master ring and publishes the fill by advancing
 * published_. Positions are absolute frame counts taken modulo each ring's size; readers copy up
 * to published_ and check claimed_ for overlap with a fill in progress.
 */
#include "audio/scope_feed.h"

#include <algorithm>

namespace sx {

namespace {
constexpr float kFullScale = 32768.0f;
} // namespace

struct ScopeFeed::Rings {
    std::array<std::array<std::atomic<float>, kTrackRing>, kTracks> tracks{};
    std::array<std::atomic<float>, kMasterRing> left{};
    std::array<std::atomic<float>, kMasterRing> right{};
};

ScopeFeed::ScopeFeed() = default;

ScopeFeed::~ScopeFeed() {
    delete rings_.load(std::memory_order_acquire);
}

// ---- Watches ---------------------------------------------------------------

ScopeFeed::Watch::Watch(ScopeFeed& feed) : feed_(&feed) {
    // Racing first watches may each build rings; the compare-exchange installs one, and the
    // loser's allocation is freed with its unique_ptr.
    if (feed.rings_.load(std::memory_order_acquire) == nullptr) {
        auto rings = std::make_unique<Rings>();
        Rings* none = nullptr;
        if (feed.rings_.compare_exchange_strong(none, rings.get(), std::memory_order_acq_rel))
            (void)rings.release();
    }
    feed.watchers_.fetch_add(1, std::memory_order_relaxed);
}

// Gives up this watch's count before taking over the other's; a self-move changes nothing.
ScopeFeed::Watch& ScopeFeed::Watch::operator=(Watch&& other) noexcept {
    if (this != &other) {
        reset();
        feed_ = other.feed_;
        other.feed_ = nullptr;
    }
    return *this;
}

// Calling it again does nothing: a reset or moved-from watch has no feed to decrement.
void ScopeFeed::Watch::reset() {
    if (feed_ != nullptr) feed_->watchers_.fetch_sub(1, std::memory_order_relaxed);
    feed_ = nullptr;
}

// ---- Reading ---------------------------------------------------------------

template <std::size_t Size>
bool ScopeFeed::copyRing(const std::array<std::atomic<float>, Size>& ring, std::uint64_t end,
                         std::uint64_t first, std::uint32_t shift, std::span<float> out) const {
    const std::uint64_t count = out.size();
    // Takes the newest out.size() samples before end; when fewer exist, the front is zero-filled,
    // and samples before the run start read as zero, since their slots hold an older run.
    const std::uint64_t start = end >= count ? end - count : 0;
    const std::size_t silent = static_cast<std::size_t>(count - (end - start));
    std::fill_n(out.begin(), silent, 0.0f);
    for (std::uint64_t index = start; index < end; ++index) {
        out[silent + static_cast<std::size_t>(index - start)] =
            index < first ? 0.0f : ring[index % Size].load(std::memory_order_acquire);
    }
    // The values are read with acquire and written with release (free on
    // x86; no fences, which the thread sanitizer cannot follow): the claim
    // read here is at least that of any fill whose writes the copy saw.
    const std::uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    // reach is the last sample a fill in progress may write; if it lies a whole ring past start,
    // that fill may have overwritten copied slots, so false warns that the copy may mix old and
    // new.
    const std::uint64_t reach = claimed == 0 ? 0 : (claimed - 1) >> shift;
    return reach < start + Size;
}

bool ScopeFeed::readTrack(int track, std::span<float> out) const {
    out = out.first(std::min<std::size_t>(out.size(), kMaxTrackRead));
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    const Rings* rings = rings_.load(std::memory_order_acquire);
    if (rings == nullptr || track < 0 || track >= std::min(kTracks, tracks())) {
        std::fill(out.begin(), out.end(), 0.0f);
        return true;
    }
    const std::uint32_t shift = shift_.load(std::memory_order_relaxed);
    const std::uint64_t first = runStart_.load(std::memory_order_relaxed) >> shift;
    // published >> shift leaves out a sample whose frames are not yet all published.
    return copyRing(rings->tracks[static_cast<std::size_t>(track)], published >> shift, first,
                    shift, out);
}

bool ScopeFeed::readMaster(std::span<float> left, std::span<float> right) const {
    const std::size_t count = std::min({left.size(), right.size(), std::size_t{kMaxMasterRead}});
    left = left.first(count);
    right = right.first(count);
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    const Rings* rings = rings_.load(std::memory_order_acquire);
    if (rings == nullptr) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return true;
    }
    const std::uint64_t first = runStart_.load(std::memory_order_relaxed);
    const bool leftWhole = copyRing(rings->left, published, first, 0, left);
    // Both copies always run; the result is whole only if both are.
    return copyRing(rings->right, published, first, 0, right) && leftWhole;
}

// ---- Writing ---------------------------------------------------------------

bool ScopeFeed::beginFill(std::uint32_t frames, std::uint32_t rate, int tracks, bool stereo,
                          float scale) {
    // When nothing is wanted or the fill is empty, no rings are written and the next fill starts a
    // new run.
    writing_ = wanted() ? rings_.load(std::memory_order_acquire) : nullptr;
    if (writing_ == nullptr || frames == 0) {
        writing_ = nullptr;
        wroteLast_ = false;
        return false;
    }
    std::uint32_t shift = 0;
    // The largest shift that keeps rate >> shift at or above kTrackRateGoal; a lower rate gets
    // shift 0.
    while ((rate >> (shift + 1)) >= kTrackRateGoal)
        ++shift;
    tracks = std::clamp(tracks, 0, kTracks);
    // A new run: the fill before wrote nothing, or wrote other tracks at
    // another pace.
    if (shift != fillShift_ || tracks != fillTracks_) wroteLast_ = false;
    fillShift_ = shift;
    fillTracks_ = tracks;
    fillFrames_ = frames;
    stereo_ = stereo;
    // Dividing by the decimation makes a track sample the mean of its frames (for stereo, of the
    // channel sums), times scale.
    scale_ = scale / static_cast<float>(std::uint32_t{1} << shift);
    fillStart_ = published_.load(std::memory_order_relaxed); // written here only
    // Whoever sees a value written below (each a release) sees the claim.
    claimed_.store(fillStart_ + frames, std::memory_order_relaxed);
    // runStart_ moves only at a new run, so readers blank everything from earlier runs.
    if (!wroteLast_) runStart_.store(fillStart_, std::memory_order_relaxed);
    rate_.store(rate, std::memory_order_relaxed);
    shift_.store(shift, std::memory_order_relaxed);
    tracks_.store(tracks, std::memory_order_relaxed);

    // The track samples this fill reaches start at 0, but for one the fill
    // before began; a fill longer than a ring keeps its last ring's worth.
    const std::uint64_t first = fillStart_ >> shift;
    const std::uint64_t last = (fillStart_ + frames - 1) >> shift;
    // With more samples than the ring, the earlier ones would share slots with later ones, so they
    // are neither zeroed nor written.
    firstKept_ = last + 1 > kTrackRing ? std::max(first, last + 1 - kTrackRing) : first;
    // For example, shift 2, fillStart_ 10 and frames 8 give first 2, last 4 and partial 1;
    // continuing a run, sample 2 already holds frames 8 and 9, so only samples 3 and 4 are zeroed
    // before this fill adds into them.
    const std::uint64_t partial = (fillStart_ & ((std::uint64_t{1} << shift) - 1)) != 0;
    const std::uint64_t from = wroteLast_ && firstKept_ == first ? first + partial : firstKept_;
    for (int t = 0; t < tracks; ++t) {
        auto& ring = writing_->tracks[static_cast<std::size_t>(t)];
        for (std::uint64_t index = from; index <= last; ++index)
            ring[index % kTrackRing].store(0.0f, std::memory_order_release);
    }
    return true;
}

template <typename FrameSum>
void ScopeFeed::accumulate(int track, std::uint32_t fillFrame, std::uint32_t frames, FrameSum sum) {
    // Nothing is written outside a fill, for tracks beyond the fill's count, or at frames past its
    // end.
    if (writing_ == nullptr || track < 0 || track >= fillTracks_ || fillFrame >= fillFrames_)
        return;
    frames = std::min(frames, fillFrames_ - fillFrame);
    auto& ring = writing_->tracks[static_cast<std::size_t>(track)];
    const std::uint32_t decimation = std::uint32_t{1} << fillShift_;
    std::uint64_t frame = fillStart_ + fillFrame;
    for (std::uint32_t i = 0; i < frames;) {
        const std::uint64_t index = frame >> fillShift_;
        // Each run covers the frames left in the current sample: with decimation 4 from frame 10,
        // frames 10 and 11 go to sample 2, then frames 12..15 to sample 3.
        const std::uint32_t run = std::min<std::uint32_t>(
            frames - i, decimation - static_cast<std::uint32_t>(frame & (decimation - 1)));
        if (index >= firstKept_) {
            std::int64_t total = 0;
            for (std::uint32_t k = i; k < i + run; ++k)
                total += sum(k);
            // A zero total skips the store; otherwise the slot is read and rewritten with a
            // release store.
            if (total != 0) {
                std::atomic<float>& slot = ring[index % kTrackRing];
                slot.store(slot.load(std::memory_order_relaxed) +
                               static_cast<float>(total) * scale_,
                           std::memory_order_release);
            }
        }
        i += run;
        frame += run;
    }
}

void ScopeFeed::add(int track, std::uint32_t fillFrame, std::span<const std::int32_t> added) {
    const std::int32_t* values = added.data();
    if (stereo_) {
        accumulate(
            track, fillFrame, static_cast<std::uint32_t>(added.size() / 2),
            [values](std::uint32_t i) { return std::int64_t{values[2 * i]} + values[2 * i + 1]; });
    } else {
        accumulate(track, fillFrame, static_cast<std::uint32_t>(added.size()),
                   [values](std::uint32_t i) { return std::int64_t{values[i]}; });
    }
}

// Accumulates after minus before, so what a step changed in a buffer edited in place is credited
// to the track; the shorter span sets the length.
void ScopeFeed::addDifference(int track, std::uint32_t fillFrame,
                              std::span<const std::int32_t> before,
                              std::span<const std::int32_t> after) {
    const std::int32_t* was = before.data();
    const std::int32_t* is = after.data();
    const std::size_t values = std::min(before.size(), after.size());
    if (stereo_) {
        accumulate(track, fillFrame, static_cast<std::uint32_t>(values / 2),
                   [was, is](std::uint32_t i) {
                       return (std::int64_t{is[2 * i]} - was[2 * i]) +
                              (std::int64_t{is[2 * i + 1]} - was[2 * i + 1]);
                   });
    } else {
        accumulate(track, fillFrame, static_cast<std::uint32_t>(values),
                   [was, is](std::uint32_t i) { return std::int64_t{is[i]} - was[i]; });
    }
}

void ScopeFeed::endFill(std::span<const std::int32_t> output) {
    if (writing_ == nullptr) return;
    const std::uint32_t channels = stereo_ ? 2 : 1;
    const std::uint32_t frames =
        std::min<std::uint32_t>(fillFrames_, static_cast<std::uint32_t>(output.size() / channels));
    // A fill longer than the master ring writes only its last kMasterRing frames.
    const std::uint32_t skip = frames > kMasterRing ? frames - kMasterRing : 0;
    for (std::uint32_t f = skip; f < frames; ++f) {
        const std::size_t slot = (fillStart_ + f) % kMasterRing;
        const float left = static_cast<float>(output[std::size_t{f} * channels]) / kFullScale;
        const float right =
            stereo_ ? static_cast<float>(output[std::size_t{f} * 2 + 1]) / kFullScale : left;
        writing_->left[slot].store(left, std::memory_order_release);
        writing_->right[slot].store(right, std::memory_order_release);
    }
    // Publishes the fill's full frame count even if output was shorter; this release makes the
    // fill's stores visible to readers that acquire published_.
    published_.store(fillStart_ + fillFrames_, std::memory_order_release);
    wroteLast_ = true;
    writing_ = nullptr;
}

} // namespace sx
