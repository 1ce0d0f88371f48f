/*
 * Runs each fill of a song's effect groups: `prepare` sizes the per-group buffers and clears echo
 * and filter history, then each fill calls `beginFill`, any number of `filterChunk` calls, and
 * `finishFill`. Tracks mix into their group's buffer, and the filter runs over it chunk by chunk
 * as the mixer advances. `finishFill` then sums the groups into the output. Group 0 has two roles:
 * its buffer seeds the output, and its echo, separation and plugins act on the summed output, so
 * it works as the global group.
 */
#include "audio/effect_group_processor.h"

#include "audio/voice_filters.h"

#include "model/alloc.h"
#include "model/change_notifier.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

// The Effects dialog's range of the separation strength.
constexpr int kMaxSeparation = 4;

} // namespace

void EffectGroupProcessor::prepare(EffectGroupSet& groups, bool stereo, std::uint32_t rate,
                                   std::uint32_t frames) {
    const std::uint32_t channels = stereo ? 2 : 1;
    states_.resize(groups.count());
    for (std::size_t g = 0; g < groups.count(); ++g) {
        GroupState& state = states_[g];
        const EffectGroup& settings = *groups.get(g);
        // A buffer of the same size is kept, so a repeated prepare for the same frame count does
        // not reallocate.
        if (state.mix.size() != std::size_t{frames} * channels)
            state.mix = allocateVector<std::int32_t>(std::size_t{frames} * channels);
        if (settings.echoType != EchoType::None) {
            // The delay in frames, counted in thousandths of a second of the rate; for example,
            // 44100 Hz with an echo rate of 250 gives 11025 frames.
            state.delayFrames =
                static_cast<std::uint32_t>(std::uint64_t{rate} * settings.echoRate / 1000);
            const std::size_t values = std::size_t{state.delayFrames} * channels;
            if (state.echoLine.size() != values)
                state.echoLine = allocateVector<std::int32_t>(values);
            // A kept delay line is still zeroed, so no echo from an earlier play is heard.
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
    // Caps the count by the prepared states, so groups added since `prepare` are ignored rather
    // than indexed past the end of `states_`.
    return groups_ == nullptr ? 0 : std::min(groups_->count(), states_.size());
}

void EffectGroupProcessor::beginFill(std::uint32_t frames,
                                     std::span<std::int32_t*, kVoices> trackCursors) {
    const std::size_t count = activeGroups();
    if (count == 0) return;
    const auto& map = groups_->trackMap();
    for (std::size_t track = 0; track < kVoices; ++track) {
        // A track mapped to a group beyond those prepared mixes into group 0.
        const std::size_t g = map[track] < count ? map[track] : 0;
        trackCursors[track] = states_[g].mix.data();
    }
    const std::size_t values = std::size_t{frames} * (stereo_ ? 2 : 1);
    for (std::size_t g = 0; g < count; ++g) {
        std::fill_n(states_[g].mix.begin(), values, 0);
        states_[g].filterCursor = 0;
    }
}

void EffectGroupProcessor::updateCoefficients(EffectGroup& settings, Biquad& biquad) const {
    // Keeps the cutoff 50 Hz below half the rate; for example, 44100 Hz gives 22000. A rate of 100
    // or less gives 1.
    const std::uint32_t limit = rate_ / 2 > 50 ? rate_ / 2 - 50 : 1;
    // The clamped cutoff is written back to the settings, which is why the change is announced
    // below.
    settings.cutoff = std::min(settings.cutoff.load(), limit);
    const double q = settings.q > 0 ? settings.q.load() : EffectGroup::kDefaultQ;
    // The display-only band-pass type filters as low-pass.
    setBiquadCoefficients(biquad.filter, settings.filterType == FilterType::HighPass,
                          settings.cutoff, q, rate_);
    biquad.valid = true;
    settings.coefficientsDirty = false;
    notifyChange(ModelChange::EffectGroups);
}

void EffectGroupProcessor::filterChunk(std::uint32_t frames) {
    const std::size_t count = activeGroups();
    const int channels = stereo_ ? 2 : 1;
    const AudioKernels& kernels = audioKernels();
    for (std::size_t g = 0; g < count; ++g) {
        EffectGroup& settings = *groups_->get(g);
        GroupState& state = states_[g];
        if (!settings.filterOn) continue;
        // Remaining frames are computed with `min` so a cursor past `frames_` gives 0 instead of
        // wrapping. With 1024 frames and the cursor at 1000, a chunk of 32 is skipped and that
        // group stays unfiltered for this chunk.
        if (frames > frames_ - std::min(frames_, state.filterCursor)) continue;
        Biquad& f = state.filter;
        if (settings.coefficientsDirty || !f.valid) updateCoefficients(settings, f);
        std::int32_t* start = state.mix.data() + std::size_t{state.filterCursor} * channels;
        kernels.filter(f.filter, start, frames, stereo_);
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
    const bool cross = stereo_ && settings.echoType == EchoType::Cross;
    const std::size_t channels = stereo_ ? 2 : 1;
    const AudioKernels& kernels = audioKernels();
    // The echo is done in runs that never cross the end of the circular line. With 100 delay
    // frames, position 90 and 30 frames, it runs 10 frames, wraps to 0, runs 20 more, and ends at
    // position 20.
    std::uint32_t position = state.echoPosition % state.delayFrames;
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t run = std::min(frames - done, state.delayFrames - position);
        kernels.echo(values + done * channels, state.echoLine.data() + position * channels,
                     run * channels, depth, cross);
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
    audioKernels().separate(values, frames, s);
}

void EffectGroupProcessor::finishFill(std::int32_t* out, std::uint32_t frames,
                                      PluginStage* plugins) {
    const std::size_t count = activeGroups();
    const std::size_t values = std::size_t{frames} * (stereo_ ? 2 : 1);
    if (count == 0) {
        std::fill_n(out, values, 0);
        return;
    }
    // Group 0's buffer starts the sum without its own effects, which are applied to the whole sum
    // below.
    std::copy_n(states_[0].mix.begin(), values, out);
    for (std::size_t g = 1; g < count; ++g) {
        const EffectGroup& settings = *groups_->get(g);
        std::int32_t* mix = states_[g].mix.data();
        applyEcho(settings, states_[g], mix, frames);
        applySeparation(settings, mix, frames);
        if (plugins != nullptr) plugins->processGroup(g, mix, frames);
        audioKernels().accumulate(out, mix, values);
    }
    const EffectGroup& global = *groups_->get(0);
    // Group 0's echo state is used on the summed output, so its delay line carries every group's
    // sound.
    applyEcho(global, states_[0], out, frames);
    applySeparation(global, out, frames);
    if (plugins != nullptr) plugins->processGroup(0, out, frames);
}

} // namespace sx
