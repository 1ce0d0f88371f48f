#pragma once
// A song's effect groups as the model keeps them: each group's settings and
// the map of tracks to groups. The mixer keeps the play-time state (buffers,
// delay lines, filter history) of its own, keyed by group index.

#include "app/text.h"
#include "model/play_time_value.h"
#include "model/plugin_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

enum class EchoType : std::uint32_t { None = 0, Normal = 1, Cross = 2 };
enum class FilterType : std::uint32_t { LowPass = 0, HighPass = 1, BandPass = 2 };

struct EffectGroup {
    // Names are model text (see app/text.h), limited in characters: each is
    // one byte in a module file.
    static constexpr std::size_t kMaxNameLength = 79;
    static constexpr std::uint32_t kDefaultCutoff = 22050;
    static constexpr double kDefaultQ = 0.707;

    std::string name;
    EchoType echoType = EchoType::None;
    std::uint16_t echoDepth = 2;  // right shift of the fed-back signal, 1..6
    std::uint16_t echoRate = 300; // delay in ms
    std::int8_t stereoSeparation = 0;

    // The filter: set by the player's commands while it plays (on the audio
    // thread) and shown by the Effects dialog meanwhile, so each is a
    // relaxed atomic (a reader sees some value the field really held).
    PlayTimeValue<bool> filterOn = false;
    PlayTimeValue<bool> coefficientsDirty = false;
    PlayTimeValue<FilterType> filterType = FilterType::LowPass;
    PlayTimeValue<std::uint32_t> cutoff = kDefaultCutoff;
    PlayTimeValue<double> q = kDefaultQ;
    PlayTimeValue<std::uint32_t> resonance = 0; // 0..4095

    // The plugin effects this group's sound goes through after its echo,
    // separation and filter (group 0: after its effects on the sum).
    PluginChain inserts;

    void setName(std::string_view text) { name = boundedText(text, kMaxNameLength); }
    void setEchoType(EchoType type) { echoType = type; }
    void setEchoDepth(std::uint16_t depth);
    void setEchoRate(std::uint16_t ms) { echoRate = ms; }
    void setStereoSeparation(std::int8_t separation) { stereoSeparation = separation; }
    // Turns the filter on at this cutoff (Hz).
    void setCutoff(std::uint32_t hz);
    void filterOff();
    void setFilterType(FilterType type);
    // 0..4095: Q = resonance × 5 / 4095 + 0.707.
    void setResonance(std::uint32_t value);
    void resetFilter();

    // The dialog texts: "%02ld: %s" and "%s C: %ld R: %ld" or "Off".
    [[nodiscard]] std::string listText(std::size_t index) const;
    [[nodiscard]] std::string filterText() const;

    // Settings equality (the dirty mark is play-time state).
    bool operator==(const EffectGroup& other) const;
};

class EffectGroupSet {
public:
    static constexpr int kTracks = 64;
    // The track map holds group numbers in a byte.
    static constexpr std::size_t kMaxGroups = 256;

    EffectGroupSet();

    [[nodiscard]] std::size_t count() const { return groups_.size(); }
    [[nodiscard]] EffectGroup* get(std::size_t index) {
        return index < groups_.size() ? &groups_[index] : nullptr;
    }
    [[nodiscard]] const EffectGroup* get(std::size_t index) const {
        return index < groups_.size() ? &groups_[index] : nullptr;
    }
    [[nodiscard]] const std::vector<EffectGroup>& groups() const { return groups_; }

    // Inserts at i (past the end appends); tracks mapped to i or above move up.
    // Both refuse (return false) when the set already holds kMaxGroups.
    bool insert(std::size_t index, std::string_view name);
    bool append(std::string_view name);
    // Not group 0. Tracks of the group go to 0, those above move down.
    bool remove(std::size_t index);
    void rename(std::size_t index, std::string_view name);

    [[nodiscard]] std::uint8_t trackGroup(int track) const;
    // A group at or beyond the count means group 0.
    void setTrackGroup(int track, std::size_t group);
    [[nodiscard]] const std::array<std::uint8_t, kTracks>& trackMap() const { return trackMap_; }

    // Exchanges the groups and the track map with `other`, allocating and
    // freeing nothing (the edit layer swaps a prepared set in under the
    // audio lock). Each keeps its selection, limited to its new groups.
    void exchange(EffectGroupSet& other) noexcept;

    [[nodiscard]] std::size_t selected() const { return selected_; }
    void select(std::size_t index) { selected_ = index < groups_.size() ? index : selected_; }

    bool operator==(const EffectGroupSet& other) const {
        return groups_ == other.groups_ && trackMap_ == other.trackMap_;
    }

private:
    std::vector<EffectGroup> groups_;
    std::array<std::uint8_t, kTracks> trackMap_{};
    std::size_t selected_ = 0;
};

} // namespace sx
