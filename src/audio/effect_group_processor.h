#pragma once
// The play-time side of a song's effect groups: each group's mix buffer,
// echo delay line and filter state. The settings live in the song's
// EffectGroupSet; this keeps, per group index, what exists only while
// playing. Runs inside the mixer's fill under the audio lock.

#include "audio/audio_kernels.h"
#include "audio/plugin_stage.h"
#include "model/effect_groups.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sx {

class EffectGroupProcessor {
public:
    static constexpr int kVoices = 64; // tracks: one cursor each

    // Allocates the mix buffers for `frames` frames per fill and, for groups
    // with echo, their delay lines (kept when the size is unchanged), and
    // clears echo and filter history. Throws SX_Error_Nomem.
    void prepare(EffectGroupSet& groups, bool stereo, std::uint32_t rate, std::uint32_t frames);
    // Frees every buffer; fills do nothing until the next prepare.
    void release();

    [[nodiscard]] bool prepared() const { return groups_ != nullptr && frames_ > 0; }
    [[nodiscard]] std::uint32_t frames() const { return frames_; }
    [[nodiscard]] EffectGroupSet* groups() const { return groups_; }

    // Points each track at the mix buffer of its group (group 0 for a
    // number beyond the groups; the mixer mixes every voice of the track
    // there) and clears the buffers for `frames` frames.
    void beginFill(std::uint32_t frames, std::span<std::int32_t*, kVoices> trackCursors);
    // Runs each group's filter over the next `frames` frames of its buffer.
    void filterChunk(std::uint32_t frames);
    // Applies echo and separation and sums the groups into `out`
    // (frames × channels values).
    // `plugins` (none: no plugins) runs each group's chain after its echo.
    void finishFill(std::int32_t* out, std::uint32_t frames, PluginStage* plugins = nullptr);

    // The filter's coefficients and history of group `group` while prepared,
    // else null.
    [[nodiscard]] const BiquadFilter* filterState(std::size_t group) const {
        return group < activeGroups() ? &states_[group].filter.filter : nullptr;
    }

private:
    struct Biquad {
        bool valid = false; // coefficients computed for this play's rate
        BiquadFilter filter;
    };
    struct GroupState {
        std::vector<std::int32_t> mix;
        std::vector<std::int32_t> echoLine; // delay frames × channels
        std::uint32_t echoPosition = 0;     // frame in the line
        std::uint32_t delayFrames = 0;
        std::uint32_t filterCursor = 0; // frame in the mix buffer
        Biquad filter;
    };

    [[nodiscard]] std::size_t activeGroups() const;
    void updateCoefficients(EffectGroup& settings, Biquad& filter) const;
    void applyEcho(const EffectGroup& settings, GroupState& state, std::int32_t* values,
                   std::uint32_t frames) const;
    void applySeparation(const EffectGroup& settings, std::int32_t* values,
                         std::uint32_t frames) const;

    EffectGroupSet* groups_ = nullptr;
    std::vector<GroupState> states_;
    bool stereo_ = false;
    std::uint32_t rate_ = 0;
    std::uint32_t frames_ = 0;
};

} // namespace sx
