/*
 * Holds each effect group's settings, plus the set of groups with its track map and selection. The
 * set's constructor creates group 0 and remove refuses it, so every set holds at least one group.
 * Insert and remove renumber the track map so each track stays on the same group, and tracks of a
 * removed group fall back to 0. The filter setters raise coefficientsDirty along with each change
 * to cutoff, type or q.
 */
#include "model/effect_groups.h"

#include <algorithm>
#include <cstdio>

namespace sx {

void EffectGroup::setEchoDepth(std::uint16_t depth) {
    // Out-of-range depths are pulled in, not refused: 0 becomes 1 and 9 becomes 6.
    echoDepth = std::clamp<std::uint16_t>(depth, 1, 6);
}

void EffectGroup::setCutoff(std::uint32_t hz) {
    cutoff = hz;
    filterOn = true;
    coefficientsDirty = true;
}

void EffectGroup::filterOff() {
    filterOn = false;
    cutoff = 0;
    coefficientsDirty = false;
}

void EffectGroup::setFilterType(FilterType type) {
    filterType = type;
    coefficientsDirty = true;
}

void EffectGroup::setResonance(std::uint32_t value) {
    resonance = std::min<std::uint32_t>(value, 4095);
    // Q rises linearly from the default: resonance 0 gives 0.707, 819 gives 1.707, and 4095 (or
    // anything above it, after the clamp) gives 5.707.
    q = resonance * 5.0 / 4095.0 + kDefaultQ;
    coefficientsDirty = true;
}

void EffectGroup::resetFilter() {
    filterOn = false;
    filterType = FilterType::LowPass;
    cutoff = kDefaultCutoff;
    q = kDefaultQ;
    resonance = 0;
}

std::string EffectGroup::listText(std::size_t index) const {
    char text[120];
    // The number shown is one-based: index 0 gives "01: Global Effects".
    std::snprintf(text, sizeof text, "%02ld: %s", static_cast<long>(index + 1), name.c_str());
    return text;
}

std::string EffectGroup::filterText() const {
    if (!filterOn) return "Off";
    static constexpr const char* types[] = {"LP", "HP", "BP"};
    const auto type = static_cast<std::size_t>(filterType.load());
    char text[64];
    std::snprintf(text, sizeof text, "%s C: %ld R: %ld", type < 3 ? types[type] : "??",
                  static_cast<long>(cutoff.load()), static_cast<long>(resonance.load()));
    return text;
}

bool EffectGroup::operator==(const EffectGroup& other) const {
    // q is not compared because setResonance derives it from resonance, which is.
    return name == other.name && echoType == other.echoType && echoDepth == other.echoDepth &&
           echoRate == other.echoRate && stereoSeparation == other.stereoSeparation &&
           filterOn == other.filterOn && filterType == other.filterType && cutoff == other.cutoff &&
           resonance == other.resonance && inserts == other.inserts;
}

EffectGroupSet::EffectGroupSet() {
    groups_.emplace_back().setName("Global Effects");
}

bool EffectGroupSet::insert(std::size_t index, std::string_view name) {
    // An index past the end goes to append, which makes its own capacity check.
    if (index >= groups_.size()) return append(name);
    if (groups_.size() >= kMaxGroups) return false;
    EffectGroup group;
    group.setName(name);
    groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(index), std::move(group));
    // Tracks on the insertion point or above move up one: tracks on groups 0, 2 and 3 with an
    // insert at 2 end up on 0, 3 and 4.
    for (auto& mapped : trackMap_)
        if (mapped >= index) ++mapped;
    selected_ = index;
    return true;
}

bool EffectGroupSet::append(std::string_view name) {
    if (groups_.size() >= kMaxGroups) return false;
    EffectGroup group;
    group.setName(name);
    groups_.push_back(std::move(group));
    selected_ = groups_.size() - 1;
    return true;
}

bool EffectGroupSet::remove(std::size_t index) {
    // Group 0 is never removed, which keeps the count at least 1 for the selection clamp below.
    if (index == 0 || index >= groups_.size()) return false;
    groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& mapped : trackMap_) {
        if (mapped == index) {
            mapped = 0;
        } else if (mapped > index) {
            --mapped;
        }
    }
    // The selection follows its group down and is then clamped: with 4 groups, selection 3 and
    // removing group 3, it stays 3 and the clamp makes it 2.
    if (selected_ > index) --selected_;
    selected_ = std::min(selected_, groups_.size() - 1);
    return true;
}

void EffectGroupSet::rename(std::size_t index, std::string_view name) {
    if (EffectGroup* group = get(index)) group->setName(name);
}

std::uint8_t EffectGroupSet::trackGroup(int track) const {
    if (track < 0 || track >= kTracks) return 0;
    return trackMap_[static_cast<std::size_t>(track)];
}

void EffectGroupSet::setTrackGroup(int track, std::size_t group) {
    if (track < 0 || track >= kTracks) return;
    trackMap_[static_cast<std::size_t>(track)] =
        group < groups_.size() && group < 256 ? static_cast<std::uint8_t>(group) : 0;
}

void EffectGroupSet::exchange(EffectGroupSet& other) noexcept {
    groups_.swap(other.groups_);
    trackMap_.swap(other.trackMap_);
    // A set always holds group 0, so both counts are at least 1.
    selected_ = std::min(selected_, groups_.size() - 1);
    other.selected_ = std::min(other.selected_, other.groups_.size() - 1);
}

} // namespace sx
