#include "edit/edit_history.h"

#include <algorithm>

namespace sx {

void EditHistory::setMemoryLimit(std::size_t bytes) {
    memoryLimit_ = bytes;
}

void EditHistory::setStepLimit(std::size_t steps) {
    stepLimit_ = std::max<std::size_t>(steps, 1);
}

void EditHistory::record(std::unique_ptr<EditOperation> operation) {
    if (!operation) return;
    undone_.clear();
    // The clean state was among the discarded redo steps: no undo reaches
    // it any more.
    if (clean_ && *clean_ > position_) clean_.reset();

    // The step at the clean point stays as it was saved; a workspace step
    // there may go on absorbing (a stroke in the scratch waveform).
    if (!done_.empty() && (!atClean() || !done_.back().operation->changesModule())) {
        if (done_.back().operation->absorb(*operation)) {
            trim();
            return;
        }
    }
    if (operation->changesModule()) ++position_;
    done_.push_back(Step{std::move(operation), ++lastId_});
    trim();
}

void EditHistory::trim() {
    // What a step keeps can change as it is undone and redone (an insert
    // holds its block only while undone), so the sum is taken afresh.
    std::size_t memory = memoryUsed();
    while (done_.size() > 1 && (memory > memoryLimit_ || done_.size() > stepLimit_)) {
        memory -= done_.front().operation->memoryCost();
        done_.pop_front();
    }
}

std::size_t EditHistory::memoryUsed() const {
    std::size_t memory = 0;
    for (const Step& step : done_)
        memory += step.operation->memoryCost();
    for (const Step& step : undone_)
        memory += step.operation->memoryCost();
    return memory;
}

EditOperation* EditHistory::nextUndo() const {
    return done_.empty() ? nullptr : done_.back().operation.get();
}

EditStepId EditHistory::nextUndoId() const {
    return done_.empty() ? 0 : done_.back().id;
}

bool EditHistory::holds(EditStepId step) const {
    return step != 0 && std::any_of(done_.begin(), done_.end(),
                                    [step](const Step& done) { return done.id == step; });
}

EditOperation* EditHistory::nextRedo() const {
    return undone_.empty() ? nullptr : undone_.back().operation.get();
}

void EditHistory::steppedBack() {
    if (done_.empty()) return;
    if (done_.back().operation->changesModule()) --position_;
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
}

void EditHistory::steppedForward() {
    if (undone_.empty()) return;
    if (undone_.back().operation->changesModule()) ++position_;
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
}

void EditHistory::clear() {
    done_.clear();
    undone_.clear();
    position_ = 0;
    clean_ = 0;
}

} // namespace sx
