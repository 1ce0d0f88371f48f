#include "audio/effect_group_processor.h"

#include "audio/mix_routines.h"
#include "model/alloc.h"
#include "model/change_notifier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sx {

namespace {

// The Effects dialog's range of the separation strength.
constexpr int kMaxSeparation = 4;

std::int32_t saturateToInt(double value) {
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return roundToNearest(value);
}

} // namespace

void EffectGroupProcessor::prepare(EffectGroupSet& groups, bool stereo, std::uint32_t rate,
                                   std::uint32_t frames) {
    const std::uint32_t channels = stereo ? 2 : 1;
    states_.resize(groups.count());
    for (std::size_t g = 0; g < groups.count(); ++g) {
        GroupState& state = states_[g];
        const EffectGroup& settings = *groups.get(g);
        if (state.mix.size() != std::size_t{frames} * channels)
            state.mix = allocateVector<std::int32_t>(std::size_t{frames} * channels);
        if (settings.echoType != EchoType::None) {
            state.delayFrames =
                static_cast<std::uint32_t>(std::uint64_t{rate} * settings.echoRate / 1000);
            const std::size_t values = std::size_t{state.delayFrames} * channels;
            if (state.echoLine.size() != values)
                state.echoLine = allocateVector<std::int32_t>(values);
            std::fill(state.echoLine.begin(), state.echoLine.end(), 0);
        } else {
            state.delayFrames = 0;
            state.echoLine = {};
        }
        state.echoPosition = 0;
        state.filter = Biquad{};
        state.filterCursor = 0;
    }
    groups_ = &groups;
    stereo_ = stereo;
    rate_ = rate;
    frames_ = frames;
}

void EffectGroupProcessor::release() {
    states_.clear();
    states_.shrink_to_fit();
    groups_ = nullptr;
    frames_ = 0;
}

std::size_t EffectGroupProcessor::activeGroups() const {
    return groups_ == nullptr ? 0 : std::min(groups_->count(), states_.size());
}

void EffectGroupProcessor::beginFill(std::uint32_t frames,
                                     std::span<std::int32_t*, kVoices> voiceCursors) {
    const std::size_t count = activeGroups();
    if (count == 0) return;
    const auto& map = groups_->trackMap();
    for (std::size_t v = 0; v < kVoices; ++v) {
        const std::size_t g = map[v] < count ? map[v] : 0;
        voiceCursors[v] = states_[g].mix.data();
    }
    const std::size_t values = std::size_t{frames} * (stereo_ ? 2 : 1);
    for (std::size_t g = 0; g < count; ++g) {
        std::fill_n(states_[g].mix.begin(), values, 0);
        states_[g].filterCursor = 0;
    }
}

void EffectGroupProcessor::updateCoefficients(EffectGroup& settings, Biquad& filter) const {
    const std::uint32_t limit = rate_ / 2 > 50 ? rate_ / 2 - 50 : 1;
    settings.cutoff = std::min(settings.cutoff, limit);
    // A cutoff of 0 would put both poles on the unit circle: the filter would
    // ring forever on whatever history it has. 1 Hz is the lowest we use.
    const double cutoff = std::max<std::uint32_t>(settings.cutoff, 1);
    const double q = settings.q > 0 ? settings.q : EffectGroup::kDefaultQ;
    const double k = std::tan(std::numbers::pi * cutoff / rate_);
    const double norm = 1 + k / q + k * k;
    filter.na1 = -(2 * k * k - 2) / norm;
    filter.na2 = -(1 - k / q + k * k) / norm;
    if (settings.filterType == FilterType::HighPass) {
        filter.b0 = 1 / norm;
        filter.b1 = -2 * filter.b0;
    } else {
        // Low-pass; the display-only band-pass type filters as low-pass.
        filter.b0 = k * k / norm;
        filter.b1 = 2 * filter.b0;
    }
    filter.b2 = filter.b0;
    filter.valid = true;
    settings.coefficientsDirty = false;
    notifyChange(ModelChange::EffectGroups);
}

void EffectGroupProcessor::filterChunk(std::uint32_t frames) {
    const std::size_t count = activeGroups();
    const int channels = stereo_ ? 2 : 1;
    for (std::size_t g = 0; g < count; ++g) {
        EffectGroup& settings = *groups_->get(g);
        GroupState& state = states_[g];
        if (!settings.filterOn) continue;
        if (frames > frames_ - std::min(frames_, state.filterCursor)) continue;
        Biquad& f = state.filter;
        if (settings.coefficientsDirty || !f.valid) updateCoefficients(settings, f);
        std::int32_t* start = state.mix.data() + std::size_t{state.filterCursor} * channels;
        for (int c = 0; c < channels; ++c) {
            std::int32_t x1 = f.x1[c], x2 = f.x2[c];
            double y1 = f.y1[c], y2 = f.y2[c];
            std::int32_t* value = start + c;
            for (std::uint32_t i = 0; i < frames; ++i, value += channels) {
                const std::int32_t x = *value;
                const double y = f.na2 * y2 + f.na1 * y1 + f.b2 * x2 + f.b1 * x1 + f.b0 * x;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                *value = saturateToInt(y);
            }
            f.x1[c] = x1;
            f.x2[c] = x2;
            f.y1[c] = y1;
            f.y2[c] = y2;
        }
        state.filterCursor += frames;
    }
}

void EffectGroupProcessor::applyEcho(const EffectGroup& settings, GroupState& state,
                                     std::int32_t* values, std::uint32_t frames) const {
    // Without a delay line (no echo at prepare, or a delay of 0 frames) the
    // echo is skipped.
    if (settings.echoType == EchoType::None || state.delayFrames == 0 || state.echoLine.empty())
        return;
    const int depth = std::clamp<int>(settings.echoDepth, 1, 6);
    std::int32_t* line = state.echoLine.data();
    std::uint32_t position = state.echoPosition % state.delayFrames;
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t run = std::min(frames - done, state.delayFrames - position);
        if (!stereo_) {
            std::int32_t* v = values + done;
            std::int32_t* l = line + position;
            for (std::uint32_t i = 0; i < run; ++i) {
                v[i] += l[i] >> depth;
                l[i] = v[i];
            }
        } else {
            std::int32_t* v = values + std::size_t{done} * 2;
            std::int32_t* l = line + std::size_t{position} * 2;
            const bool cross = settings.echoType == EchoType::Cross;
            for (std::uint32_t i = 0; i < run; ++i, v += 2, l += 2) {
                const std::int32_t echoLeft = l[0] >> depth;
                const std::int32_t echoRight = l[1] >> depth;
                v[0] += cross ? echoRight : echoLeft;
                v[1] += cross ? echoLeft : echoRight;
                l[0] = v[0];
                l[1] = v[1];
            }
        }
        done += run;
        position += run;
        if (position >= state.delayFrames) position = 0;
    }
    state.echoPosition = position;
}

void EffectGroupProcessor::applySeparation(const EffectGroup& settings, std::int32_t* values,
                                           std::uint32_t frames) const {
    if (!stereo_) return;
    const int s = std::clamp<int>(settings.stereoSeparation, -kMaxSeparation, kMaxSeparation);
    if (s == 0) return;
    const int k = s > 0 ? 5 - s : 5 + s;
    for (std::uint32_t i = 0; i < frames; ++i, values += 2) {
        const std::int32_t left = values[0];
        const std::int32_t right = values[1];
        if (s > 0) {
            values[0] = left - (right >> k);
            values[1] = right - (left >> k);
        } else {
            values[0] = left + (right >> k);
            values[1] = right + (left >> k);
        }
    }
}

void EffectGroupProcessor::finishFill(std::int32_t* out, std::uint32_t frames) {
    const std::size_t count = activeGroups();
    const std::size_t values = std::size_t{frames} * (stereo_ ? 2 : 1);
    if (count == 0) {
        std::fill_n(out, values, 0);
        return;
    }
    std::copy_n(states_[0].mix.begin(), values, out);
    for (std::size_t g = 1; g < count; ++g) {
        const EffectGroup& settings = *groups_->get(g);
        std::int32_t* mix = states_[g].mix.data();
        applyEcho(settings, states_[g], mix, frames);
        applySeparation(settings, mix, frames);
        for (std::size_t i = 0; i < values; ++i)
            out[i] += mix[i];
    }
    const EffectGroup& global = *groups_->get(0);
    applyEcho(global, states_[0], out, frames);
    applySeparation(global, out, frames);
}

} // namespace sx
