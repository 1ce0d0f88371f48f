/*
 * Builds undo steps for a song's effect groups by swapping a prepared copy of the whole group set
 * into and out of the song. Each edit keeps the set that is not in the song. For each of that
 * set's groups it also keeps the index of the live group it matches, or -1 for a new group, so the
 * filter state the player changes while playing carries over into the set going in. When the swap
 * changes the echo buffers, the engine's output is suspended around it. Afterwards the group list
 * is notified, along with each track whose group changed.
 */
#include "edit/effect_group_edit.h"

#include "model/change_notifier.h"
#include "model/engine_hooks.h"
#include "model/module.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

// The player changes these while it plays; everything else is the dialog's.
void copyFilter(const EffectGroup& from, EffectGroup& to) {
    to.filterOn = from.filterOn;
    to.coefficientsDirty = from.coefficientsDirty;
    to.filterType = from.filterType;
    to.cutoff = from.cutoff;
    to.q = from.q;
    to.resonance = from.resonance;
}

// Whether the play-time buffers made for `live` do not fit `next`.
bool needsNewBuffers(const EffectGroupSet& live, const EffectGroupSet& next) {
    // A change in the number of groups always needs new buffers.
    if (live.count() != next.count()) return true;
    for (std::size_t g = 0; g < live.count(); ++g) {
        const EffectGroup& a = *live.get(g);
        const EffectGroup& b = *next.get(g);
        // A delay line exists for an echo of any type, sized by the rate.
        const bool echo = b.echoType != EchoType::None;
        // Only turning an echo on or off, or changing its rate while it is on, decides this; the
        // other group fields leave the buffers as they are.
        if ((a.echoType != EchoType::None) != echo) return true;
        if (echo && a.echoRate != b.echoRate) return true;
    }
    return false;
}

// The song's set, copied while the player cannot sweep its filters.
EffectGroupSet copyOf(const Song& song) {
    // The copy is taken under the audio lock because the player writes the filter fields while it
    // plays.
    AudioLockGuard audio(song.engineLink());
    return song.effectGroups();
}

std::vector<int> identity(std::size_t count) {
    std::vector<int> origin(count);
    for (std::size_t g = 0; g < count; ++g)
        origin[g] = static_cast<int>(g);
    return origin;
}

} // namespace

EffectGroupEdit::EffectGroupEdit(std::string name, std::size_t song, EffectGroupSet other,
                                 std::vector<int> origin, std::string mergeKey)
    : name_(std::move(name)), song_(song), other_(std::move(other)), origin_(std::move(origin)),
      mergeKey_(std::move(mergeKey)) {}

void EffectGroupEdit::exchange(Module& module) {
    Song* song = module.song(song_);
    if (song == nullptr) return;
    EffectGroupSet& live = song->effectGroups();
    const std::array<std::uint8_t, EffectGroupSet::kTracks> mapBefore = live.trackMap();
    EngineHooks* hooks = song->engineLink().hooks();
    bool suspended = false;
    {
        AudioLockGuard audio(song->engineLink());
        // Only the decision is made under the lock; suspendOutput runs after the lock is released,
        // and resumeOutput runs only once the exchange is done.
        if (hooks != nullptr && needsNewBuffers(live, other_)) suspended = true;
    }
    if (suspended) hooks->suspendOutput();
    // The mapping back, for the set that goes out: built before the lock.
    std::vector<int> back(live.count(), -1);
    for (std::size_t g = 0; g < origin_.size(); ++g)
        if (origin_[g] >= 0 && static_cast<std::size_t>(origin_[g]) < back.size())
            back[static_cast<std::size_t>(origin_[g])] = static_cast<int>(g);
    {
        AudioLockGuard audio(song->engineLink());
        // Each incoming group takes the current filter state of the live group it came from, so
        // the swap does not roll back what the player has swept; a new group (origin -1) keeps its
        // own state.
        for (std::size_t g = 0; g < other_.count() && g < origin_.size(); ++g)
            if (const EffectGroup* from = live.get(static_cast<std::size_t>(origin_[g]));
                origin_[g] >= 0 && from != nullptr)
                copyFilter(*from, *other_.get(g));
        live.exchange(other_);
    }
    // After the swap, other_ holds the set that was live, so the reverse map becomes the origin
    // for the next exchange, which runs the other way.
    origin_.swap(back);
    if (suspended) hooks->resumeOutput();

    notifyChange(ModelChange::EffectGroups);
    // Set against the map taken before the swap, only the tracks whose group assignment changed
    // get a Track notification.
    for (int track = 0; track < EffectGroupSet::kTracks; ++track)
        if (live.trackGroup(track) != mapBefore[static_cast<std::size_t>(track)])
            notifyChange(ModelChange::Track, track);
}

std::size_t EffectGroupEdit::memoryCost() const {
    std::size_t bytes =
        sizeof(EffectGroupEdit) + name_.size() + mergeKey_.size() + origin_.size() * sizeof(int);
    for (const EffectGroup& group : other_.groups())
        bytes += sizeof(EffectGroup) + group.name.size();
    return bytes;
}

bool EffectGroupEdit::absorb(EditOperation& next) {
    auto* same = dynamic_cast<EffectGroupEdit*>(&next);
    // Only edits that keep the groups in place merge: the state before the
    // first stays the one to go back to.
    if (same == nullptr || mergeKey_.empty() || same->mergeKey_ != mergeKey_ ||
        same->song_ != song_ || same->origin_ != identity(same->origin_.size()) ||
        origin_ != identity(origin_.size()))
        return false;
    return true;
}

namespace {

std::unique_ptr<EditOperation> makeEdit(std::string name, std::size_t song, EffectGroupSet before,
                                        EffectGroupSet after, std::vector<int> origin,
                                        std::string mergeKey) {
    // An unchanged set gives no step; otherwise the prepared `after` becomes the set not yet in
    // the song, which apply swaps in.
    if (before == after) return nullptr;
    return std::make_unique<EffectGroupEdit>(std::move(name), song, std::move(after),
                                             std::move(origin), std::move(mergeKey));
}

} // namespace

std::unique_ptr<EditOperation>
makeEffectGroupEdit(std::string name, const Module& module, std::size_t song,
                    const std::function<void(EffectGroupSet&)>& change, std::string mergeKey) {
    const Song* target = module.song(song);
    if (target == nullptr) return nullptr;
    EffectGroupSet before = copyOf(*target);
    EffectGroupSet after = before;
    change(after);
    // A callback that adds or removes groups is refused, since this edit's origin assumes every
    // group stays in place; the count changes only through insert and remove.
    if (after.count() != before.count()) return nullptr;
    return makeEdit(std::move(name), song, std::move(before), std::move(after),
                    identity(after.count()), std::move(mergeKey));
}

std::unique_ptr<EditOperation> makeEffectGroupInsert(std::string name, const Module& module,
                                                     std::size_t song, std::size_t index,
                                                     std::string_view groupName) {
    const Song* target = module.song(song);
    if (target == nullptr) return nullptr;
    EffectGroupSet before = copyOf(*target);
    EffectGroupSet after = before;
    // An index past the end appends the new group.
    index = std::min(index, before.count());
    if (!after.insert(index, groupName)) return nullptr;
    std::vector<int> origin(after.count());
    for (std::size_t g = 0; g < after.count(); ++g)
        origin[g] = g < index ? static_cast<int>(g) : g == index ? -1 : static_cast<int>(g - 1);
    return makeEdit(std::move(name), song, std::move(before), std::move(after), std::move(origin),
                    {});
}

std::unique_ptr<EditOperation> makeEffectGroupRemove(std::string name, const Module& module,
                                                     std::size_t song, std::size_t index) {
    const Song* target = module.song(song);
    if (target == nullptr) return nullptr;
    EffectGroupSet before = copyOf(*target);
    EffectGroupSet after = before;
    // When the set refuses the removal, no edit is made.
    if (!after.remove(index)) return nullptr;
    std::vector<int> origin(after.count());
    for (std::size_t g = 0; g < after.count(); ++g)
        origin[g] = static_cast<int>(g < index ? g : g + 1);
    return makeEdit(std::move(name), song, std::move(before), std::move(after), std::move(origin),
                    {});
}

} // namespace sx
