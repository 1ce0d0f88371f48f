/*
 * Records each posted change as a bit (index 0..63) or a whole-kind flag, plus one flag saying
 * that anything is marked.
 */
#include "model/posted_changes.h"

#include "model/block.h"

namespace sx {

void PostedChanges::mark(const ChangeEvent& change) noexcept {
    const auto kind = static_cast<std::size_t>(change.what);
    if (kind >= kKinds) return;
    // Index 5 sets bit 32; -1 or 70 marks the kind whole.
    if (change.index >= 0 && change.index < 64)
        indexed_[kind].fetch_or(std::uint64_t{1} << change.index, std::memory_order_release);
    else
        whole_[kind].store(true, std::memory_order_release);
    // This flag is set after the kind's bits, so a take that sees it also finds them.
    any_.store(true, std::memory_order_release);
}

bool PostedChanges::pending() const noexcept {
    return any_.load(std::memory_order_acquire);
}

ChangeEvent PostedChanges::eventOf(ModelChange what, int index) {
    ChangeEvent event{what, index, {}};
    // The area is not kept, so a Cells event covers the whole block.
    if (what == ModelChange::Cells)
        event.area = CellArea{0, 0, Block::kMaxLines, Block::kMaxTracks};
    return event;
}

PostedChanges& postedChanges() {
    static PostedChanges changes;
    return changes;
}

} // namespace sx
