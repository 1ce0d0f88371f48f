#pragma once
// How loud each track's voices have been, for the tracker's meters. The
// mixer measures a voice while it mixes it, only while someone asked for
// meters (an atomic flag: hidden meters cost a fill one load of it), and
// raises the peak of the voice's track (MixVoice::track: its foreground
// voice and its background voices alike) in an atomic at the end of the
// fill; the main thread takes the peaks (resetting them) at the display's
// pace. No lock, no allocation: fill may publish from the audio thread.
//
// A level is the voice's own output as a fraction of full scale, on
// kFullScale: the peak of the sample values it read, times its volume
// (0..127 of 127). Mix level, voice count and pan are left out, so that a
// track's meter says how loud its note plays, not how crowded the song is.

#include <array>
#include <atomic>
#include <cstdint>

namespace sx {

class VoiceLevels {
public:
    static constexpr int kVoices = 64; // tracks
    static constexpr std::uint32_t kFullScale = 32768;

    // The main thread: meters shown (or not). Off, the mixer measures and
    // publishes nothing.
    void setWanted(bool wanted) { wanted_.store(wanted, std::memory_order_relaxed); }
    [[nodiscard]] bool wanted() const { return wanted_.load(std::memory_order_relaxed); }

    // The highest level of the track's voices since the last take,
    // 0..kFullScale; leaves 0 behind.
    [[nodiscard]] std::uint32_t take(int track) {
        return peaks_[static_cast<std::size_t>(track)].exchange(0, std::memory_order_relaxed);
    }
    // Without taking it (tests).
    [[nodiscard]] std::uint32_t peek(int track) const {
        return peaks_[static_cast<std::size_t>(track)].load(std::memory_order_relaxed);
    }

    // The audio thread: a voice of the track reached `level` during the fill.
    void raise(int track, std::uint32_t level) {
        std::atomic<std::uint32_t>& peak = peaks_[static_cast<std::size_t>(track)];
        std::uint32_t seen = peak.load(std::memory_order_relaxed);
        while (level > seen &&
               !peak.compare_exchange_weak(seen, level, std::memory_order_relaxed)) {
        }
    }

private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    std::atomic<bool> wanted_{false};
    std::array<std::atomic<std::uint32_t>, kVoices> peaks_{};
};

// The peak of the sample values a voice read while it moved from `from` to
// its position now (either direction), on VoiceLevels::kFullScale, times its
// volume. At most kProbes frames of the span are read, spread evenly over
// it: a meter needs the envelope, not every frame, and a fill stays cheap.
struct MixVoice;
inline constexpr std::uint32_t kLevelProbes = 16;
[[nodiscard]] std::uint32_t voiceLevel(const MixVoice& voice, std::int32_t from);

} // namespace sx
