#pragma once
// One change of the module made by the user, able to undo and redo itself.
//
// An operation is built outside every lock: it reads what it needs from the
// module and prepares the new state (buffers, cells, records). The editor
// then runs apply() and revert() under the audio lock, so they only swap
// prepared state in and out: no large allocation, and no memory freed,
// while the lock is held (what an operation swaps out it keeps, for the
// other direction). What it changed is reported through the model's change
// notifications, which the editor gathers and delivers once per operation.

#include <cstddef>
#include <string>
#include <string_view>

namespace sx {

class Module;

// Which lock the editor holds while an operation applies or reverts.
enum class EditLockScope {
    Audio, // the usual case: the player must not read while it changes
    Own,   // the operation's model functions take their locks themselves
};

class EditOperation {
public:
    virtual ~EditOperation() = default;

    [[nodiscard]] virtual EditLockScope lockScope() const { return EditLockScope::Audio; }
    // False for a step of an editor's own workspace (the synthsound editor's
    // scratch waveform): it is undone and redone with the others, in the
    // order the user made them, but never marks the module modified.
    [[nodiscard]] virtual bool changesModule() const { return true; }

    // The name shown in the Edit menu ("Undo Transpose").
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Does (and redoes) the change; runs under the lock of lockScope().
    virtual void apply(Module& module) = 0;
    // Undoes it, under the same lock.
    virtual void revert(Module& module) = 0;
    // Runs after apply or revert once the lock is released: what the engine
    // must do about the change (MIDI ports re-opened) and may block for.
    virtual void settle(Module& module) { (void)module; }
    // Memory the operation keeps for undo and redo, roughly, in bytes.
    [[nodiscard]] virtual std::size_t memoryCost() const = 0;
    // Folds a following operation into this one, so that a run of small
    // changes of the same thing (a slider dragged) is one step. `next` has
    // been applied already. False keeps them apart.
    virtual bool absorb(EditOperation& next) {
        (void)next;
        return false;
    }
};

} // namespace sx
