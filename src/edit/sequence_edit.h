#pragma once
// Edits of a song's playing sequences and section entries: the whole set is
// copied, changed outside every lock, and exchanged in; undo exchanges the
// old set back.

#include "edit/edit_operation.h"
#include "model/song.h"

#include <functional>
#include <memory>
#include <string>

namespace sx {

class SequenceEdit final : public EditOperation {
public:
    SequenceEdit(std::string name, std::size_t song, SequenceSet other);

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override { exchange(module); }
    void revert(Module& module) override { exchange(module); }
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    void exchange(Module& module);

    std::string name_;
    std::size_t song_;
    SequenceSet other_; // the set not in the song
};

// Copies the song's sequences and sections, lets `change` alter the copy and
// returns the edit, or null when nothing changed or there is no such song.
// A change that leaves no playing sequence, or a sequence or the section
// list empty, is refused (null): the player needs one entry everywhere.
std::unique_ptr<EditOperation> makeSequenceEdit(std::string name, const Module& module,
                                                std::size_t song,
                                                const std::function<void(SequenceSet&)>& change);

} // namespace sx
