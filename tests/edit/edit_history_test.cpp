/*
 * Checks EditHistory's bookkeeping on its own, with Weight steps whose apply and revert do nothing
 * and whose memoryCost is the size they are given. The tests cover trimming by memory and step
 * limits, redo discarded by a new record, and a clean mark lost once its point is trimmed.
 */
#include "edit/edit_history.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

// A step that only weighs something.
class Weight final : public EditOperation {
public:
    Weight(int id, std::size_t bytes) : id_(id), bytes_(bytes) {}
    [[nodiscard]] std::string_view name() const override { return "Weight"; }
    void apply(Module&) override {}
    void revert(Module&) override {}
    [[nodiscard]] std::size_t memoryCost() const override { return bytes_; }
    [[nodiscard]] int id() const { return id_; }

private:
    int id_;
    std::size_t bytes_;
};

// Gives -1 for null; the cast assumes every recorded step is a Weight, as in all these tests.
int idOf(const EditOperation* step) {
    return step != nullptr ? static_cast<const Weight*>(step)->id() : -1;
}

TEST(EditHistory, TheMemoryBoundDropsTheOldestStepsAndNeverTheCurrentOne) {
    EditHistory history;
    history.setMemoryLimit(1000);
    for (int id = 0; id < 10; ++id)
        history.record(std::make_unique<Weight>(id, 300));
    // Ten steps of 300 against 1000: four would need 1200, so three stay (900), the newest being
    // id 9.
    EXPECT_EQ(history.undoSteps(), 3u);
    EXPECT_LE(history.memoryUsed(), 1000u);
    EXPECT_EQ(idOf(history.nextUndo()), 9);

    // A step larger than the whole bound is kept alone.
    history.record(std::make_unique<Weight>(10, 5000));
    EXPECT_EQ(history.undoSteps(), 1u);
    EXPECT_EQ(idOf(history.nextUndo()), 10);
}

TEST(EditHistory, KeepsTheStepLimitAndRedoesWhatWasUndone) {
    EditHistory history;
    history.setStepLimit(200);
    for (int id = 0; id < 250; ++id)
        history.record(std::make_unique<Weight>(id, 10));
    // Ids 50..249 remain; two steps back put 249 and then 248 on the redo side.
    EXPECT_EQ(history.undoSteps(), 200u);
    history.steppedBack();
    history.steppedBack();
    EXPECT_EQ(idOf(history.nextRedo()), 248);
    history.steppedForward();
    EXPECT_EQ(idOf(history.nextUndo()), 248);
    history.record(std::make_unique<Weight>(300, 10));
    EXPECT_EQ(history.nextRedo(), nullptr) << "a new step discards what was undone";
}

TEST(EditHistory, CleanPointDroppedFromTheHistoryStaysUnreachable) {
    EditHistory history;
    history.setStepLimit(2);
    // The clean mark is set on the empty history; with room for two steps, step 0 is trimmed, so
    // no number of undos reaches that state.
    history.markClean();
    for (int id = 0; id < 3; ++id)
        history.record(std::make_unique<Weight>(id, 10));
    while (history.nextUndo() != nullptr)
        history.steppedBack();
    EXPECT_FALSE(history.atClean()) << "the saved state lies before the oldest step kept";
}

} // namespace
} // namespace sx
