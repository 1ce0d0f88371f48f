#pragma once
// Edits of a song's effect groups and its track map (the Effects dialog).
//
// The whole set is copied, changed outside every lock and exchanged in
// under the audio lock. The filter settings are the player's while it
// plays (commands sweep cutoff and resonance), so an exchange keeps the
// live filter of every group that stays, and undo gives none back. A
// change the running output cannot follow (a group added or removed, an
// echo switched on or its delay changed needs new play-time buffers)
// releases sound output around the exchange and restores it afterwards.

#include "edit/edit_operation.h"
#include "model/effect_groups.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sx {

class EffectGroupEdit final : public EditOperation {
public:
    // `origin[g]`: the index in the song's set of group g of `other`, or
    // -1 for a group the song's set does not have.
    EffectGroupEdit(std::string name, std::size_t song, EffectGroupSet other,
                    std::vector<int> origin, std::string mergeKey = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    // Suspending output must happen outside the audio lock.
    [[nodiscard]] EditLockScope lockScope() const override { return EditLockScope::Own; }
    void apply(Module& module) override { exchange(module); }
    void revert(Module& module) override { exchange(module); }
    [[nodiscard]] std::size_t memoryCost() const override;
    bool absorb(EditOperation& next) override;

private:
    void exchange(Module& module);

    std::string name_;
    std::size_t song_;
    EffectGroupSet other_;    // the set not in the song
    std::vector<int> origin_; // other_'s groups in the song's set
    std::string mergeKey_;
};

// Changes the groups' settings or the track map (the number of groups
// stays); null when nothing changed or there is no such song.
std::unique_ptr<EditOperation>
makeEffectGroupEdit(std::string name, const Module& module, std::size_t song,
                    const std::function<void(EffectGroupSet&)>& change, std::string mergeKey = {});
// Inserts a group at `index` (appends past the end); null when the set is full.
std::unique_ptr<EditOperation> makeEffectGroupInsert(std::string name, const Module& module,
                                                     std::size_t song, std::size_t index,
                                                     std::string_view groupName);
// Removes group `index`; null for group 0 or no such group.
std::unique_ptr<EditOperation> makeEffectGroupRemove(std::string name, const Module& module,
                                                     std::size_t song, std::size_t index);

} // namespace sx
