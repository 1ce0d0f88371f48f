#pragma once
// Normalised renders: the first pass measures the level of everything a
// recording would write (its fade included), and the gain that brings it to
// the level asked for is applied to the second. Loudness is the integrated
// loudness of EBU R128, measured by libebur128.

#include "player/record_encoding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

// `--normalize peak` or `--normalize loudness[=LUFS]`.
struct NormalizeTarget {
    enum class Kind { Peak, Loudness };
    Kind kind = Kind::Peak;
    double lufs = -23; // EBU R128's programme level
};

// The quietest programme level a target may be (EBU R128's absolute gate).
inline constexpr double kQuietestLufs = -70;

class LevelMeter {
public:
    explicit LevelMeter(NormalizeTarget target);
    ~LevelMeter();
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    // A block of interleaved values on the mixer's scale (full scale 32768)
    // that begins at recording frame `first`, faded when a fade is given.
    // The first block fixes channels and rate.
    void add(std::span<const std::int32_t> values, std::uint32_t channels, std::uint32_t rate,
             std::uint64_t first, const FadeOut* fade);

    // The gain that brings what was measured to the target: the loudest
    // value to full scale, or the loudness to the LUFS asked for. 1 for
    // silence.
    [[nodiscard]] double gain() const;
    [[nodiscard]] double peak() const { return peak_; } // mixer scale
    // LUFS; none when nothing was loud enough to measure.
    [[nodiscard]] std::optional<double> loudness() const;

private:
    NormalizeTarget target_;
    double peak_ = 0;
    struct Loudness; // libebur128's state
    std::unique_ptr<Loudness> meter_;
    std::vector<double> scratch_;
};

} // namespace sx
