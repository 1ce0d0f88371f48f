#include "edit/module_editor.h"

#include "cli/module_dump.h"
#include "edit/cell_edit.h"
#include "edit/value_edit.h"
#include "model/change_notifier.h"
#include "model/module.h"
#include "random_edits.h"

#include <gtest/gtest.h>

#include <thread>

namespace sx {
namespace {

std::string dump(const Module& module) {
    return dumpModule(module).dump();
}

std::unique_ptr<EditOperation> noteEdit(const Module& module, int line, std::uint8_t note) {
    return makeCellEdit("Note", module, 0, 0, {line, 0, 1, 1, 0, 1}, [&](CellGrid& cells) {
        cells.note(0, 0) = NoteCell{note, 1};
    });
}

// Records what reaches the windows.
struct Observer final : ChangeObserver {
    std::vector<ChangeEvent> sent;
    Observer() { setChangeObserver(this); }
    ~Observer() override { setChangeObserver(nullptr); }
    void changed(const ChangeEvent& change) override { sent.push_back(change); }
    void posted(const ChangeEvent&) override {}
    [[nodiscard]] int count(ModelChange what) const {
        return static_cast<int>(std::count_if(
            sent.begin(), sent.end(), [&](const ChangeEvent& e) { return e.what == what; }));
    }
};

TEST(ModuleEditor, RandomEditsUndoToTheStartAndRedoToTheEnd) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        ModuleEditor editor;
        const std::string start = dump(editor.module());
        test::RandomEdits edits(seed);
        for (int i = 0; i < 300; ++i)
            edits.step(editor);
        const std::string end = dump(editor.module());
        ASSERT_NE(start, end);
        const std::size_t steps = editor.history().undoSteps();
        ASSERT_GT(steps, 200u) << "most random edits should change something";

        while (editor.undo()) {
        }
        EXPECT_TRUE(dump(editor.module()) == start) << "undo, seed " << seed;
        EXPECT_FALSE(editor.modified());
        while (editor.redo()) {
        }
        EXPECT_TRUE(dump(editor.module()) == end) << "redo, seed " << seed;
        EXPECT_EQ(editor.history().undoSteps(), steps);
    }
}

TEST(ModuleEditor, OneOperationIsOneStepWithOneDeliveryAfterItsLocks) {
    ModuleEditor editor;
    Observer observer;
    editor.perform(
        makeCellEdit("Paste", editor.module(), 0, 0, {2, 1, 3, 2, 0, 1}, [](CellGrid& cells) {
            for (int line = 0; line < 3; ++line)
                cells.note(line, 1) = NoteCell{37, 1};
        }));
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    EXPECT_EQ(editor.undoName(), "Paste");
    ASSERT_EQ(observer.count(ModelChange::Cells), 1);
    EXPECT_EQ(observer.sent.front(), (ChangeEvent{ModelChange::Cells, 0, {2, 1, 3, 2}}));
    EXPECT_EQ(observer.count(ModelChange::Modified), 1);
    EXPECT_EQ(observer.count(ModelChange::History), 1);
    // Nothing to change: no step, no notification.
    observer.sent.clear();
    editor.perform(
        makeCellEdit("Note", editor.module(), 0, 0, {2, 2, 1, 1, 0, 1}, [](CellGrid& cells) {
            cells.note(0, 0) = NoteCell{37, 1};
        }));
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    EXPECT_TRUE(observer.sent.empty());
}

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
        {"selecting an instrument", [](ModuleEditor& e) { e.module().selectInstrument(4); }, false},
        {"a tempo command while playing",
         [](ModuleEditor& e) { e.module().currentSong().setTempo(200); }, false},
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
    editor.perform(noteEdit(editor.module(), 0, 40));
    editor.perform(noteEdit(editor.module(), 1, 41));
    editor.markSaved();
    EXPECT_FALSE(editor.modified());
    editor.undo();
    EXPECT_TRUE(editor.modified()) << "one step before the save";
    editor.redo();
    EXPECT_FALSE(editor.modified()) << "back at the saved state";
    editor.perform(noteEdit(editor.module(), 2, 42));
    editor.undo();
    EXPECT_FALSE(editor.modified());

    // Undo past the save, then a new edit: the saved state is gone for good.
    editor.undo();
    editor.perform(noteEdit(editor.module(), 3, 43));
    EXPECT_TRUE(editor.modified());
    editor.undo();
    EXPECT_TRUE(editor.modified());

    // A change that cannot be undone keeps the mark until the next save.
    editor.markSaved();
    editor.markModified();
    EXPECT_TRUE(editor.modified());
    editor.markSaved();
    EXPECT_FALSE(editor.modified());

    // A new module is unmodified, with no history.
    editor.perform(noteEdit(editor.module(), 0, 50));
    auto old = editor.replaceModule(nullptr);
    EXPECT_FALSE(editor.modified());
    EXPECT_FALSE(editor.canUndo());
    EXPECT_GT(observer.count(ModelChange::Modified), 4);
}

TEST(ModuleEditor, SlidersDraggedThroughManyValuesAreOneStep) {
    ModuleEditor editor;
    const auto setTempo = [](Module& m, const int& v) { m.currentSong().setTempo(v); };
    for (int tempo = 100; tempo <= 150; ++tempo)
        editor.perform(makeValueEdit<int>("Tempo", setTempo, editor.module().currentSong().tempo(),
                                          tempo, "song tempo"));
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    editor.undo();
    EXPECT_EQ(editor.module().currentSong().tempo(), 125);
}

} // namespace
} // namespace sx
