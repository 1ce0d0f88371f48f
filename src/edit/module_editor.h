#pragma once
// The edit layer: the one way the user's changes reach the open module.
//
// perform() applies an operation under the audio lock (the player reads
// cells, block sizes, sequences, sample data, synth programs and
// instrument fields while it plays; the model's own functions add the
// position lock where sequences change), delivers the change notifications
// once the locks are released, marks the module modified and records the
// operation for undo. Operations whose model functions call into the
// engine (song switches, mix settings) take the locks they need
// themselves: the engine may restart sound output, which must not happen
// under the audio lock.
//
// Play-time changes (commands that set tempo or an instrument's volume, the
// effect groups' notifications from the audio thread) do not come through
// here, so they never mark the module and never enter the history.

#include "edit/edit_history.h"
#include "edit/edit_operation.h"

#include <memory>
#include <string>
#include <string_view>

namespace sx {

class Module;

class ModuleEditor {
public:
    // Edits `module`, or a new module when null.
    explicit ModuleEditor(std::unique_ptr<Module> module = nullptr);
    ~ModuleEditor();
    ModuleEditor(const ModuleEditor&) = delete;
    ModuleEditor& operator=(const ModuleEditor&) = delete;

    // The module to read. Every change of its content goes through perform.
    [[nodiscard]] const Module& module() const { return *module_; }
    // The module itself, for what is no edit: the player plays it (its
    // commands change play-time values), and the windows choose what is
    // current in it (the cursor's song position, the current instrument,
    // song and MIDI message).
    [[nodiscard]] Module& liveModule() const { return *module_; }

    // A new or loaded module takes the old one's place: the history is
    // cleared, the module is unmodified. The old module is handed back; the
    // caller destroys it once the player has let go of it.
    std::unique_ptr<Module> replaceModule(std::unique_ptr<Module> next);

    // Applies and records one operation (one undo step) and returns its
    // step's handle. A null operation (nothing to change) does nothing and
    // returns 0. An SX_Error from the operation leaves the module as it was
    // and records nothing.
    EditStepId perform(std::unique_ptr<EditOperation> operation);

    [[nodiscard]] bool canUndo() const { return history_.nextUndo() != nullptr; }
    [[nodiscard]] bool canRedo() const { return history_.nextRedo() != nullptr; }
    // The operations' names, empty when there is none.
    [[nodiscard]] std::string_view undoName() const;
    [[nodiscard]] std::string_view redoName() const;
    // False when there was nothing to undo or redo.
    bool undo();
    bool redo();
    // Undoes the step of that handle and every step done after it, when the
    // history still holds it; false (nothing undone) otherwise. For what
    // takes back its own changes, such as the gallery's showcases.
    bool undoThrough(EditStepId step);

    // The modified mark: set by every operation, cleared when the module is
    // saved whole or replaced, and again when undo or redo reaches the
    // saved state.
    [[nodiscard]] bool modified() const;
    // The whole module was saved.
    void markSaved();
    // A change that is not recorded for undo; the module stays modified
    // until it is saved.
    void markModified();

    [[nodiscard]] EditHistory& history() { return history_; }
    [[nodiscard]] const EditHistory& history() const { return history_; }

private:
    enum class Direction { Apply, Revert };
    void run(EditOperation& operation, Direction direction);
    // Notifies Modified when the mark changed, and History.
    void afterStep(bool wasModified);

    std::unique_ptr<Module> module_;
    EditHistory history_;
    bool unrecordedChange_ = false;
};

} // namespace sx
