/*
 * Measures rendered blocks for normalisation: add applies the fade gain to each block of
 * interleaved mixer values, tracks the loudest absolute value and, for a loudness target, feeds
 * libebur128 the values scaled to ±1. The first block creates the meter's state, so its channel
 * count and rate fix all later blocks; loudness and gain read the totals afterwards.
 */
#include "player/level_meter.h"

#include "app/errors.h"

#include <ebur128.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sx {

namespace {

constexpr double kFullScale = 32768;
// The loudest value a 16-bit file holds, on the mixer's scale.
constexpr double kLoudestWord = 32767;
// Quieter than this, a song has nothing to bring up.
constexpr double kSilence = kQuietestLufs;

} // namespace

// Owns libebur128's state and destroys it with itself; it cannot be copied, so the state is
// destroyed once.
struct LevelMeter::Loudness {
    ebur128_state* state;
    explicit Loudness(ebur128_state* made) : state(made) {}
    ~Loudness() { ebur128_destroy(&state); }
    Loudness(const Loudness&) = delete;
    Loudness& operator=(const Loudness&) = delete;
};

LevelMeter::LevelMeter(NormalizeTarget target) : target_(target) {}

LevelMeter::~LevelMeter() = default;

void LevelMeter::add(std::span<const std::int32_t> values, std::uint32_t channels,
                     std::uint32_t rate, std::uint64_t first, const FadeOut* fade) {
    if (channels == 0) return;
    if (target_.kind == NormalizeTarget::Kind::Loudness && !meter_) {
        ebur128_state* state = ebur128_init(channels, rate, EBUR128_MODE_I);
        if (state == nullptr) throw SX_Error_Nomem();
        meter_ = std::make_unique<Loudness>(state);
    }
    scratch_.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // i / channels is the frame within the block: in stereo, value 5 lies in frame first + 2.
        const double gain = fade != nullptr ? fade->gainAt(first + i / channels) : 1.0;
        const double value = values[i] * gain;
        peak_ = std::max(peak_, std::fabs(value));
        scratch_[i] = value / kFullScale;
    }
    if (meter_) ebur128_add_frames_double(meter_->state, scratch_.data(), values.size() / channels);
}

std::optional<double> LevelMeter::loudness() const {
    double lufs = -HUGE_VAL;
    if (!meter_ || ebur128_loudness_global(meter_->state, &lufs) != EBUR128_SUCCESS) return {};
    // A non-finite result or one under -70 LUFS counts as unmeasured, so gain() falls back to 1.
    if (!std::isfinite(lufs) || lufs < kSilence) return {};
    return lufs;
}

double LevelMeter::gain() const {
    // A peak of 16384 gives 32767 / 16384, about 2; a target of -23 LUFS over a measured -29 LUFS
    // gives 10^(6/20), about 2 as well.
    if (target_.kind == NormalizeTarget::Kind::Peak) return peak_ > 0 ? kLoudestWord / peak_ : 1.0;
    const auto lufs = loudness();
    return lufs ? std::pow(10.0, (target_.lufs - *lufs) / 20) : 1.0;
}

} // namespace sx
