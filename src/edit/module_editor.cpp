/*
 * ModuleEditor owns the module and its history; perform, undo and redo each go through run, which
 * applies or reverts an operation and then lets it settle, and then through afterStep, which
 * compares the modified mark with the one read before the step.
 */
#include "edit/module_editor.h"

#include "model/change_notifier.h"
#include "model/engine_hooks.h"
#include "model/module.h"

#include <optional>
#include <utility>

namespace sx {

ModuleEditor::ModuleEditor(std::unique_ptr<Module> module)
    : module_(module ? std::move(module) : std::make_unique<Module>()) {}

ModuleEditor::~ModuleEditor() = default;

std::unique_ptr<Module> ModuleEditor::replaceModule(std::unique_ptr<Module> next) {
    if (!next) next = std::make_unique<Module>();
    // The mark is read before the swap so afterStep can tell whether the new, unmodified module
    // changes it.
    const bool wasModified = modified();
    std::unique_ptr<Module> old = std::exchange(module_, std::move(next));
    // The steps refer to the old module; they go with it.
    history_.clear();
    unrecordedChange_ = false;
    notifyChange(ModelChange::Module);
    afterStep(wasModified);
    return old;
}

void ModuleEditor::run(EditOperation& operation, Direction direction) {
    ChangeBatch batch; // delivered when it closes, after the lock below
    {
        std::optional<AudioLockGuard> lock;
        // Only operations of the Audio scope are locked here; the others take their own locks
        // inside apply or revert.
        if (operation.lockScope() == EditLockScope::Audio) lock.emplace(module_->engineLink());
        if (direction == Direction::Apply) {
            operation.apply(*module_);
        } else {
            operation.revert(*module_);
        }
    }
    // settle runs after the lock is gone, where operations may call into the engine.
    operation.settle(*module_);
}

EditStepId ModuleEditor::perform(std::unique_ptr<EditOperation> operation) {
    if (!operation) return 0;
    const bool wasModified = modified();
    run(*operation, Direction::Apply);
    history_.record(std::move(operation)); // trimmed steps are freed here, outside the lock
    afterStep(wasModified);
    // The handle of the step just recorded, now the next one to undo.
    return history_.nextUndoId();
}

std::string_view ModuleEditor::undoName() const {
    const EditOperation* step = history_.nextUndo();
    return step != nullptr ? step->name() : std::string_view{};
}

std::string_view ModuleEditor::redoName() const {
    const EditOperation* step = history_.nextRedo();
    return step != nullptr ? step->name() : std::string_view{};
}

bool ModuleEditor::undo() {
    EditOperation* step = history_.nextUndo();
    if (step == nullptr) return false;
    const bool wasModified = modified();
    run(*step, Direction::Revert);
    history_.steppedBack();
    afterStep(wasModified);
    return true;
}

bool ModuleEditor::undoThrough(EditStepId step) {
    if (!history_.holds(step)) return false;
    // Each pass reverts the newest step, until the given step has been reverted too.
    while (history_.holds(step))
        undo();
    return true;
}

bool ModuleEditor::redo() {
    EditOperation* step = history_.nextRedo();
    if (step == nullptr) return false;
    const bool wasModified = modified();
    run(*step, Direction::Apply);
    history_.steppedForward();
    afterStep(wasModified);
    return true;
}

bool ModuleEditor::modified() const {
    return unrecordedChange_ || !history_.atClean();
}

void ModuleEditor::markSaved() {
    const bool wasModified = modified();
    history_.markClean();
    unrecordedChange_ = false;
    afterStep(wasModified);
}

void ModuleEditor::markModified() {
    const bool wasModified = modified();
    unrecordedChange_ = true;
    afterStep(wasModified);
}

void ModuleEditor::afterStep(bool wasModified) {
    // History is notified after every step, Modified only when the mark flips, for example when an
    // undo reaches the saved state.
    if (modified() != wasModified) notifyChange(ModelChange::Modified);
    notifyChange(ModelChange::History);
}

} // namespace sx
