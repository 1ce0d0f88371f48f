#include "edit/compound_edit.h"

#include "model/engine_hooks.h"

#include <optional>

namespace sx {

void CompoundEdit::add(std::unique_ptr<EditOperation> part) {
    if (part) parts_.push_back(std::move(part));
}

EditLockScope CompoundEdit::lockScope() const {
    for (const auto& part : parts_)
        if (part->lockScope() == EditLockScope::Own) return EditLockScope::Own;
    return EditLockScope::Audio;
}

void CompoundEdit::run(EditOperation& part, Module& module, bool forwards) {
    // When the compound runs without the editor's lock, each part that
    // wants the audio lock takes it here.
    std::optional<AudioLockGuard> lock;
    if (lockScope() == EditLockScope::Own && part.lockScope() == EditLockScope::Audio)
        lock.emplace();
    if (forwards) {
        part.apply(module);
    } else {
        part.revert(module);
    }
}

void CompoundEdit::apply(Module& module) {
    for (auto& part : parts_)
        run(*part, module, true);
}

void CompoundEdit::revert(Module& module) {
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
        run(**it, module, false);
}

void CompoundEdit::settle(Module& module) {
    for (auto& part : parts_)
        part->settle(module);
}

std::size_t CompoundEdit::memoryCost() const {
    std::size_t bytes = sizeof(CompoundEdit) + name_.size();
    for (const auto& part : parts_)
        bytes += part->memoryCost();
    return bytes;
}

} // namespace sx
