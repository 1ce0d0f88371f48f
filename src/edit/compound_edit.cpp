/*
 * Runs a list of edits as one undo step: it applies them in order, reverts them in the opposite
 * order, and on a throw puts back the parts already done before rethrowing. Its lock scope and
 * changesModule come from its parts. When the compound as a whole runs under no lock, run() takes
 * the audio lock for each part that wants it.
 */
#include "edit/compound_edit.h"

#include "model/engine_hooks.h"
#include "model/module.h"

#include <optional>

namespace sx {

void CompoundEdit::add(std::unique_ptr<EditOperation> part) {
    if (part) parts_.push_back(std::move(part));
}

// One Own part makes the whole compound Own; an empty compound is Audio.
EditLockScope CompoundEdit::lockScope() const {
    for (const auto& part : parts_)
        if (part->lockScope() == EditLockScope::Own) return EditLockScope::Own;
    return EditLockScope::Audio;
}

bool CompoundEdit::changesModule() const {
    for (const auto& part : parts_)
        if (part->changesModule()) return true;
    return false;
}

void CompoundEdit::run(EditOperation& part, Module& module, bool forwards) {
    // When the compound runs without the editor's lock, each part that
    // wants the audio lock takes it here.
    std::optional<AudioLockGuard> lock;
    // Under Audio the editor already holds the lock, so a guard is taken only in the Own case, and
    // it lasts only for this part.
    if (lockScope() == EditLockScope::Own && part.lockScope() == EditLockScope::Audio)
        lock.emplace(module.engineLink());
    if (forwards) {
        part.apply(module);
    } else {
        part.revert(module);
    }
}

void CompoundEdit::apply(Module& module) {
    std::size_t done = 0;
    try {
        // With three parts and part 2 throwing, done is 2, so parts 1 and then 0 are reverted; the
        // failing part itself is not.
        for (; done < parts_.size(); ++done)
            run(*parts_[done], module, true);
    } catch (...) {
        // The parts swap prepared state, so taking them back cannot fail
        // for want of memory.
        while (done-- > 0)
            run(*parts_[done], module, false);
        throw;
    }
}

void CompoundEdit::revert(Module& module) {
    std::size_t left = parts_.size();
    try {
        // left counts the parts still applied; on a throw, the parts from left on, already
        // reverted, are applied again in their first order.
        for (; left > 0; --left)
            run(*parts_[left - 1], module, false);
    } catch (...) {
        for (; left < parts_.size(); ++left)
            run(*parts_[left], module, true);
        throw;
    }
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
