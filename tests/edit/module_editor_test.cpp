/*
 * Drives ModuleEditor, the layer that turns each EditOperation into an undo step on the live
 * module, and checks what it reports. The tests cover full undo and redo of random edit runs, the
 * notifications each operation sends, when the module counts as modified, merging of slider drags,
 * undo through a step handle and compound edits whose parts throw. Observer registers itself as
 * the global change observer for its lifetime, so it must be created after nothing else holds that
 * role and destroyed before the test ends.
 */
#include "edit/module_editor.h"

#include "app/errors.h"
#include "cli/module_dump.h"
#include "edit/block_edits.h"
#include "edit/cell_edit.h"
#include "edit/compound_edit.h"
#include "edit/value_edit.h"
#include "model/change_notifier.h"
#include "model/module.h"
#include "random_edits.h"

#include <gtest/gtest.h>

#include <thread>

namespace sx {
namespace {

// Module state as text, so that two states compare by a string.
std::string dump(const Module& module) {
    return dumpModule(module).dump();
}

// A one-cell note edit at the given line of track 0 in song 0; the lambda writes note and slot 1
// into the first cell of that area.
std::unique_ptr<EditOperation> noteEdit(const Module& module, int line, std::uint8_t note) {
    return makeCellEdit("Note", module, 0, 0, {line, 0, 1, 1, 0, 1}, [&](CellGrid& cells) {
        cells.note(0, 0) = NoteCell{note, 1};
    });
}

// Records what reaches the windows.
struct Observer final : ChangeObserver {
    std::vector<ChangeEvent> sent;
    // Registering in the constructor and clearing in the destructor means only notices sent while
    // the test's Observer lives are collected.
    Observer() { setChangeObserver(this); }
    ~Observer() override { setChangeObserver(nullptr); }
    void changed(const ChangeEvent& change) override { sent.push_back(change); }
    [[nodiscard]] int count(ModelChange what) const {
        return static_cast<int>(std::count_if(
            sent.begin(), sent.end(), [&](const ChangeEvent& e) { return e.what == what; }));
    }
};

// Each seed replays a different edit run; a full undo must return to the starting dump and the
// unmodified state, and a full redo to the final dump with the same number of steps.
TEST(ModuleEditor, RandomEditsUndoToTheStartAndRedoToTheEnd) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        ModuleEditor editor;
        const std::string start = dump(editor.liveModule());
        test::RandomEdits edits(seed);
        for (int i = 0; i < 300; ++i)
            edits.step(editor);
        const std::string end = dump(editor.liveModule());
        ASSERT_NE(start, end);
        const std::size_t steps = editor.history().undoSteps();
        ASSERT_GT(steps, 200u) << "most random edits should change something";

        while (editor.undo()) {
        }
        EXPECT_TRUE(dump(editor.liveModule()) == start) << "undo, seed " << seed;
        EXPECT_FALSE(editor.modified());
        while (editor.redo()) {
        }
        EXPECT_TRUE(dump(editor.liveModule()) == end) << "redo, seed " << seed;
        EXPECT_EQ(editor.history().undoSteps(), steps);
    }
}

TEST(ModuleEditor, OneOperationIsOneStepWithOneDeliveryAfterItsLocks) {
    ModuleEditor editor;
    Observer observer;
    editor.perform(
        makeCellEdit("Paste", editor.liveModule(), 0, 0, {2, 1, 3, 2, 0, 1}, [](CellGrid& cells) {
            for (int line = 0; line < 3; ++line)
                cells.note(line, 1) = NoteCell{37, 1};
        }));
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    EXPECT_EQ(editor.undoName(), "Paste");
    ASSERT_EQ(observer.count(ModelChange::Cells), 1);
    // The event carries the first four values of the area given to makeCellEdit.
    EXPECT_EQ(observer.sent.front(), (ChangeEvent{ModelChange::Cells, 0, {2, 1, 3, 2}}));
    EXPECT_EQ(observer.count(ModelChange::Modified), 1);
    EXPECT_EQ(observer.count(ModelChange::History), 1);
    // Nothing to change: no step, no notification.
    observer.sent.clear();
    // The paste already put note 37 with slot 1 in this cell, so the edit changes nothing, and
    // perform adds no step and sends nothing.
    editor.perform(
        makeCellEdit("Note", editor.liveModule(), 0, 0, {2, 2, 1, 1, 0, 1}, [](CellGrid& cells) {
            cells.note(0, 0) = NoteCell{37, 1};
        }));
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    EXPECT_TRUE(observer.sent.empty());
}

// Each case runs on a fresh editor; only the two cases that go through perform expect the mark,
// while direct changes to the module and a notice sent from another thread must leave it unset.
TEST(ModuleEditor, WhatMarksTheModuleModified) {
    struct Case {
        const char* what;
        std::function<void(ModuleEditor&)> act;
        bool marks;
    };
    const std::vector<Case> cases = {
        {"a cell edit", [](ModuleEditor& e) { e.perform(noteEdit(e.module(), 0, 40)); }, true},
        {"a tempo edit",
         [](ModuleEditor& e) {
             e.perform(makeValueEdit<int>(
                 "Tempo", [](Module& m, const int& v) { m.currentSong().setTempo(v); },
                 e.module().currentSong().tempo(), 99));
         },
         true},
        {"moving the cursor",
         [](ModuleEditor& e) { e.module().currentSong().position().setLine(5); }, false},
        {"selecting an instrument", [](ModuleEditor& e) { e.liveModule().selectInstrument(4); },
         false},
        {"a tempo command while playing",
         [](ModuleEditor& e) { e.liveModule().currentSong().setTempo(200); }, false},
        {"an effect-group notice from the audio thread",
         [](ModuleEditor&) { std::thread([] { notifyChange(ModelChange::EffectGroups); }).join(); },
         false},
    };
    for (const Case& c : cases) {
        ModuleEditor editor;
        c.act(editor);
        EXPECT_EQ(editor.modified(), c.marks) << c.what;
    }
}

TEST(ModuleEditor, SavingAndUndoingMoveTheMarkAsUsersExpect) {
    ModuleEditor editor;
    Observer observer;
    editor.perform(noteEdit(editor.liveModule(), 0, 40));
    editor.perform(noteEdit(editor.liveModule(), 1, 41));
    // The saved state now sits after both note edits.
    editor.markSaved();
    EXPECT_FALSE(editor.modified());
    editor.undo();
    EXPECT_TRUE(editor.modified()) << "one step before the save";
    editor.redo();
    EXPECT_FALSE(editor.modified()) << "back at the saved state";
    // Recording and then undoing a step comes back to the saved state, so the mark clears again.
    editor.perform(noteEdit(editor.liveModule(), 2, 42));
    editor.undo();
    EXPECT_FALSE(editor.modified());

    // Undo past the save, then a new edit: the saved state is gone for good.
    editor.undo();
    // The undo before this went below the saved state, and recording here discards the redo side
    // that held it, so no undo or redo reaches it again.
    editor.perform(noteEdit(editor.liveModule(), 3, 43));
    EXPECT_TRUE(editor.modified());
    editor.undo();
    EXPECT_TRUE(editor.modified());

    // A change that cannot be undone keeps the mark until the next save.
    editor.markSaved();
    // markModified sets the mark outside the history, and only markSaved clears it.
    editor.markModified();
    EXPECT_TRUE(editor.modified());
    editor.markSaved();
    EXPECT_FALSE(editor.modified());

    // A new module is unmodified, with no history.
    editor.perform(noteEdit(editor.liveModule(), 0, 50));
    // The old module is handed back; the history and the mark start over, and the more than four
    // Modified notices counted come from the changes of mark made through the test.
    auto old = editor.replaceModule(nullptr);
    EXPECT_FALSE(editor.modified());
    EXPECT_FALSE(editor.canUndo());
    EXPECT_GT(observer.count(ModelChange::Modified), 4);
}

// Value edits with the same name and merge key ("song tempo") fold into one step, whose undo goes
// back to the tempo from before the first edit.
TEST(ModuleEditor, SlidersDraggedThroughManyValuesAreOneStep) {
    ModuleEditor editor;
    const auto setTempo = [](Module& m, const int& v) { m.currentSong().setTempo(v); };
    for (int tempo = 100; tempo <= 150; ++tempo)
        editor.perform(makeValueEdit<int>(
            "Tempo", setTempo, editor.liveModule().currentSong().tempo(), tempo, "song tempo"));
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    editor.undo();
    // 125 is the new module's tempo, from before the drag.
    EXPECT_EQ(editor.liveModule().currentSong().tempo(), 125);
}

} // namespace
} // namespace sx

namespace sx {
namespace {

// A part that fails on its n-th apply or revert, as a part running out of
// room would.
class FailingPart final : public EditOperation {
public:
    // Each counter counts up before it is compared, so a limit of n throws on the n-th call and 0
    // never throws.
    FailingPart(int failApply, int failRevert) : failApply_(failApply), failRevert_(failRevert) {}
    [[nodiscard]] std::string_view name() const override { return "Failing"; }
    void apply(Module&) override {
        if (++applies_ == failApply_) throw SX_Error_Misc("no room");
    }
    void revert(Module&) override {
        if (++reverts_ == failRevert_) throw SX_Error_Misc("no room");
    }
    [[nodiscard]] std::size_t memoryCost() const override { return 0; }

private:
    int failApply_;
    int failRevert_;
    int applies_ = 0;
    int reverts_ = 0;
};

// perform returns a handle for the step it recorded, and 0 when given nothing to record.
TEST(ModuleEditor, AStepIsTakenBackByItsHandleWhateverItsName) {
    ModuleEditor editor;
    const Module& module = editor.module();
    editor.perform(noteEdit(module, 0, 30));
    const std::string before = dump(module);
    // A showcase's step, and the user's steps after it under the same name.
    const EditStepId shown = editor.perform(noteEdit(module, 1, 31));
    editor.perform(noteEdit(module, 2, 32));
    EXPECT_NE(shown, 0u);
    EXPECT_EQ(editor.perform(nullptr), 0u);

    // Undoes the step with that handle and every step after it, here the notes 32 and 31, leaving
    // only note 30.
    EXPECT_TRUE(editor.undoThrough(shown));
    EXPECT_TRUE(dump(module) == before); // it and what came after, nothing before
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    // Gone from what undo reaches (undone, or never there): nothing happens.
    EXPECT_FALSE(editor.undoThrough(shown));
    EXPECT_FALSE(editor.undoThrough(0));
    editor.perform(noteEdit(module, 3, 33));
    // The new record discards the undone steps, and the handle does not match the new step.
    EXPECT_FALSE(editor.undoThrough(shown)); // a new step is not the old one
    EXPECT_EQ(editor.history().undoSteps(), 2u);
}

// In the first case the failing part is added last, so both notes are written before it throws and
// perform must take them back and record no step. In the second it is added first, so undo reverts
// both notes before reaching it, and the throw must leave the module as it was after perform.
TEST(CompoundEdit, APartThatFailsLeavesTheModuleAsItWas) {
    struct Case {
        const char* what;
        int failApply;
        int failRevert;
        bool undoFails;
    };
    for (const Case& c : {Case{"the first apply fails", 1, 0, false},
                          Case{"the undo fails, the redo works", 0, 1, true}}) {
        SCOPED_TRACE(c.what);
        ModuleEditor editor;
        const std::string before = dump(editor.liveModule());
        // The failing part comes last when applying, first when undoing (the
        // parts go back in the opposite order): the others ran before it.
        auto compound = std::make_unique<CompoundEdit>("Both");
        auto failing = std::make_unique<FailingPart>(c.failApply, c.failRevert);
        if (c.undoFails) compound->add(std::move(failing));
        compound->add(noteEdit(editor.liveModule(), 0, 37));
        compound->add(noteEdit(editor.liveModule(), 1, 38));
        if (!c.undoFails) compound->add(std::move(failing));
        if (!c.undoFails) {
            EXPECT_THROW(editor.perform(std::move(compound)), SX_Error_Misc);
            EXPECT_EQ(dump(editor.liveModule()), before); // the notes written first are gone
            EXPECT_FALSE(editor.canUndo());
            continue;
        }
        editor.perform(std::move(compound));
        const std::string after = dump(editor.liveModule());
        ASSERT_NE(after, before);
        EXPECT_THROW(editor.undo(), SX_Error_Misc);
        EXPECT_EQ(dump(editor.liveModule()), after); // the parts undone before it are back
    }
}

// Removing the only block throws an SX_Error_Notice carrying kLastBlockText and never returns an
// edit.
TEST(BlockListEdit, TheLastBlockIsRefusedWithAnErrorNotAStatusText) {
    ModuleEditor editor;
    try {
        (void)BlockListEdit::remove("Delete Block", editor.liveModule(), 0, 0);
        FAIL() << "the song's only block was given an edit";
    } catch (const SX_Error_Notice& refusal) {
        EXPECT_EQ(refusal.text(), BlockListEdit::kLastBlockText);
    }
}

} // namespace
} // namespace sx
