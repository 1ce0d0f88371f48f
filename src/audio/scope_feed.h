#pragma once
// What the tracks and the whole mix sounded like a moment ago, for the
// scopes. The mixer's fill writes it (only while someone watches: hidden
// scopes cost a fill one load of an atomic) and the main thread reads it at
// the screen's pace. No lock, no allocation in fill: the rings are made by
// the first watch, on the main thread, and live as long as the feed.
//
// Tracks: one ring per track of what its sound sources added to the mix:
// every mixer voice playing for the track, after its volume and pan and
// before its effect group's filter, echo and separation. A sample is left
// plus right (so a pan moves nothing), averaged over `decimation()` frames
// (a scope draws a few hundred points; 11..16 kHz keeps every shape a
// listener tells apart), and scaled as the track meters are: 1.0 is a
// full-scale sample at volume 127, whatever the song's voice count and mix
// level. The master ring holds the fill's output itself, left and right at
// the mixing rate, on the same 1.0 = full scale.
//
// Reading is a copy of the newest samples; a fill that came round the ring
// while a copy was taken makes the read say so (the next refresh tries
// again). Rings are indexed by the frames published since the feed began,
// so every track and the master line up in time.
//
// Sources other than voices (plugin instruments) add what they played with
// Mixer::addTrackScope, which comes here.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace sx {

class ScopeFeed {
public:
    static constexpr int kTracks = 64;
    static constexpr std::uint32_t kTrackRing = 4096;   // samples per track
    static constexpr std::uint32_t kMasterRing = 16384; // frames
    // The most one read takes: the rest of a ring is room for the fills that
    // come meanwhile.
    static constexpr std::uint32_t kMaxTrackRead = kTrackRing / 2;
    static constexpr std::uint32_t kMaxMasterRead = kMasterRing / 2;
    // Decimation aims at about this rate (a power of two of frames).
    static constexpr std::uint32_t kTrackRateGoal = 11025;

    ScopeFeed();
    ~ScopeFeed();
    ScopeFeed(const ScopeFeed&) = delete;
    ScopeFeed& operator=(const ScopeFeed&) = delete;

    // A viewer's wish for scopes, held while they are shown; the feed is
    // written while any is held. Main thread.
    class Watch {
    public:
        Watch() = default;
        explicit Watch(ScopeFeed& feed);
        Watch(Watch&& other) noexcept : feed_(other.feed_) { other.feed_ = nullptr; }
        Watch& operator=(Watch&& other) noexcept;
        ~Watch() { reset(); }
        void reset();
        [[nodiscard]] bool active() const { return feed_ != nullptr; }

    private:
        ScopeFeed* feed_ = nullptr;
    };
    [[nodiscard]] Watch watch() { return Watch(*this); }
    [[nodiscard]] bool wanted() const { return watchers_.load(std::memory_order_relaxed) > 0; }

    // ---- Reading (the main thread) -----------------------------------------
    // Frames published so far: grows with every fill that wrote; equal from
    // one refresh to the next, nothing new came.
    [[nodiscard]] std::uint64_t published() const {
        return published_.load(std::memory_order_acquire);
    }
    // The mixing rate of the published frames, and the frames per track
    // sample (a track's rate is rate() / decimation()).
    [[nodiscard]] std::uint32_t rate() const { return rate_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint32_t decimation() const {
        return std::uint32_t{1} << shift_.load(std::memory_order_relaxed);
    }
    // The tracks the last fill wrote; the others read silent.
    [[nodiscard]] int tracks() const { return tracks_.load(std::memory_order_relaxed); }
    // The newest out.size() (at most kMaxTrackRead) samples of the track,
    // oldest first; silence before anything was written. False when a fill
    // overwrote part of them during the copy.
    bool readTrack(int track, std::span<float> out) const;
    // The newest frames of the mix, left and right (of one size, at most
    // kMaxMasterRead; mono output gives both the same).
    bool readMaster(std::span<float> left, std::span<float> right) const;

    // ---- Writing (the audio thread, inside fill) ----------------------------
    // A fill of `frames` frames begins: `tracks` tracks sound, `scale` turns
    // a sum of left and right on the mix's scale into the tracks' 1.0 = full
    // scale. False when nobody watches (then nothing else is to be called).
    bool beginFill(std::uint32_t frames, std::uint32_t rate, int tracks, bool stereo, float scale);
    // What a source played for `track` over `frames` frames from frame
    // `fillFrame` of the fill: `added` interleaved as the output (one value a
    // frame mono, two stereo), on the mix's scale.
    void add(int track, std::uint32_t fillFrame, std::span<const std::int32_t> added);
    // The same as what a mixing routine added: `after` minus `before`.
    void addDifference(int track, std::uint32_t fillFrame, std::span<const std::int32_t> before,
                       std::span<const std::int32_t> after);
    // The fill's output (as `frames` of beginFill), then publishes it all.
    void endFill(std::span<const std::int32_t> output);

private:
    struct Rings;
    template <typename FrameSum>
    void accumulate(int track, std::uint32_t fillFrame, std::uint32_t frames, FrameSum sum);
    // Copies the values of indices [end - out.size(), end) of a ring, those
    // before `first` as silence; false when the fill under way (its claim,
    // in the ring's indices) may have written some of them meanwhile.
    template <std::size_t Size>
    bool copyRing(const std::array<std::atomic<float>, Size>& ring, std::uint64_t end,
                  std::uint64_t first, std::uint32_t shift, std::span<float> out) const;

    std::atomic<int> watchers_{0};
    std::atomic<Rings*> rings_{nullptr}; // made by the first watch, freed with the feed
    std::atomic<std::uint64_t> published_{0};
    // How far the fill under way writes (frames): a reader whose copy it
    // reached reads again.
    std::atomic<std::uint64_t> claimed_{0};
    // The first frame written since the feed was last idle (or its tracks
    // changed): what the rings hold before it is an older run, read as
    // silence.
    std::atomic<std::uint64_t> runStart_{0};
    std::atomic<std::uint32_t> rate_{0};
    std::atomic<std::uint32_t> shift_{0};
    std::atomic<int> tracks_{0};

    // The audio thread's own.
    Rings* writing_ = nullptr;
    std::uint64_t fillStart_ = 0; // the first frame of the fill under way
    std::uint64_t firstKept_ = 0; // the fill's first track sample that fits the ring
    std::uint32_t fillFrames_ = 0;
    std::uint32_t fillShift_ = 0;
    int fillTracks_ = 0;
    bool stereo_ = false;
    float scale_ = 0.0f;
    bool wroteLast_ = false; // the fill before wrote (its last sample goes on)
};

} // namespace sx
