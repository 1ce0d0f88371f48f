#pragma once
// The undo history: the operations done, oldest first, and the ones undone,
// ready to be redone. It is bounded by memory and by a number of steps; the
// oldest steps go first and the most recent one always stays.
//
// The clean mark is the point of the history that equals the file on disk:
// saving sets it at the current point, so that undoing back to it leaves the
// module unmodified. Recording a new step after undoing past the clean
// point discards the redo steps and with them the way back to it. Steps
// that leave the module alone (an editor's workspace) do not move the
// history away from the clean point.

#include "edit/edit_operation.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace sx {

// A recorded step's handle, unique for the life of the history (0: none).
// An operation absorbed into a step takes that step's handle.
using EditStepId = std::uint64_t;

class EditHistory {
public:
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t{256} << 20;
    static constexpr std::size_t kDefaultStepLimit = 1000;

    EditHistory() = default;
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Both limits apply at the next record; at least one step is kept.
    void setMemoryLimit(std::size_t bytes);
    void setStepLimit(std::size_t steps);
    [[nodiscard]] std::size_t memoryLimit() const { return memoryLimit_; }

    // Adds an operation that has just been applied. It may be absorbed by
    // the previous step (see EditOperation::absorb) unless that step is the
    // clean point.
    void record(std::unique_ptr<EditOperation> operation);

    // The step undo and redo would take, or null.
    [[nodiscard]] EditOperation* nextUndo() const;
    [[nodiscard]] EditStepId nextUndoId() const;
    // Whether the step of that handle is among the steps undo can reach.
    [[nodiscard]] bool holds(EditStepId step) const;
    [[nodiscard]] EditOperation* nextRedo() const;
    // After the caller reverted nextUndo() / applied nextRedo().
    void steppedBack();
    void steppedForward();

    // Forgets every step; the current state becomes the clean point.
    void clear();
    void markClean() { clean_ = position_; }
    [[nodiscard]] bool atClean() const { return clean_ == position_; }

    [[nodiscard]] std::size_t undoSteps() const { return done_.size(); }
    [[nodiscard]] std::size_t redoSteps() const { return undone_.size(); }
    [[nodiscard]] std::size_t memoryUsed() const;

private:
    void trim();

    struct Step {
        std::unique_ptr<EditOperation> operation;
        EditStepId id = 0;
    };
    std::deque<Step> done_;    // oldest first
    std::vector<Step> undone_; // the next redo last
    EditStepId lastId_ = 0;
    // Steps that change the module from the start of the history to the
    // current state; dropping old steps does not change it.
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> clean_ = 0;
    std::size_t memoryLimit_ = kDefaultMemoryLimit;
    std::size_t stepLimit_ = kDefaultStepLimit;
};

} // namespace sx
