// The edits and rules under the song structure and instrument windows:
// effect groups, sequence changes, typed numbers, row texts and whole-slot
// edits.

#include "app/errors.h"
#include "edit/effect_group_edit.h"
#include "edit/module_editor.h"
#include "edit/slot_edits.h"
#include "edit/song_structure.h"
#include "model/engine_hooks.h"
#include "model/module.h"
#include "module_content.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

// Counts what the edits of a module ask of the engine, attached to the
// module as its player would be.
class OutputHooks final : public EngineHooks {
public:
    // The link is kept so the destructor detaches from the same engine link it attached to.
    explicit OutputHooks(const Module& module) : link_(module.engineLink()) {
        link_->attach(*this);
    }
    ~OutputHooks() override { link_->detach(*this); }
    int suspends = 0;
    int resumes = 0;
    // This becomes true if any suspendOutput call arrives while lockAudio calls outnumber
    // unlockAudio calls. The tests expect false: edits suspend output without holding the audio
    // lock.
    bool lockedWhileSuspending = false;
    // Nesting depth of lockAudio/unlockAudio pairs.
    int lockDepth = 0;
    void lockAudio() override { ++lockDepth; }
    void unlockAudio() override { --lockDepth; }
    // These notifications are accepted and not counted.
    void stopVoicesUsing(const void*, std::size_t) override {}
    void currentSongChanged(Song&) override {}
    void mixSettingsChanged(Song&) override {}
    void gmModeChanged(Song&, bool) override {}
    void midiRoutingChanged() override {}
    void suspendOutput() override {
        ++suspends;
        lockedWhileSuspending = lockedWhileSuspending || lockDepth > 0;
    }
    void resumeOutput() override { ++resumes; }

private:
    std::shared_ptr<EngineLink> link_;
};

// Setup: one group already exists before the append, since one append and one insert give three.
// Track 0 is in group 1 ("Drums") and track 1 is in group 0.
TEST(EffectGroupEdit, InsertRemoveAndUndoKeepTheTrackMapAndTheLiveFilters) {
    ModuleEditor editor;
    Module& module = editor.liveModule();
    OutputHooks hooks(module);
    EffectGroupSet& groups = module.currentSong().effectGroups();
    groups.append("Drums");
    groups.setTrackGroup(0, 1);
    groups.setTrackGroup(1, 0);
    const std::string start = test::moduleContent(module);

    editor.perform(makeEffectGroupInsert("Insert Group", module, 0, 1, "Pads"));
    ASSERT_EQ(groups.count(), 3u);
    EXPECT_EQ(groups.get(1)->name, "Pads");
    EXPECT_EQ(groups.trackGroup(0), 2); // the drums moved up with their group
    EXPECT_EQ(groups.selected(), 1u);
    // Each performed edit suspends and resumes output exactly once.
    EXPECT_EQ(hooks.suspends, 1);
    EXPECT_EQ(hooks.resumes, 1);
    EXPECT_FALSE(hooks.lockedWhileSuspending);

    // The player sweeps the drums' filter meanwhile; the edits keep it.
    groups.get(2)->setCutoff(1234);
    // Removing group 1 ("Pads") moves track 0 from group 2 back to 1. The cutoff set directly on
    // the live drums group survives at its new index 1.
    editor.perform(makeEffectGroupRemove("Remove Group", module, 0, 1));
    EXPECT_EQ(groups.count(), 2u);
    EXPECT_EQ(groups.trackGroup(0), 1);
    EXPECT_EQ(groups.get(1)->cutoff, 1234u);
    // Index 0 and index 9, which is past the count of two, both give no edit.
    EXPECT_EQ(makeEffectGroupRemove("Remove Group", module, 0, 0), nullptr);
    EXPECT_EQ(makeEffectGroupRemove("Remove Group", module, 0, 9), nullptr);

    // Undoing the removal brings "Pads" back at 1 and the drums back to 2, still with the cutoff
    // of 1234.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(groups.get(2)->cutoff, 1234u);
    // Undoing the insert leaves the original two groups, with the drums at index 1 keeping the
    // live cutoff.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(groups.count(), 2u);
    EXPECT_EQ(groups.get(1)->cutoff, 1234u);
    // The cutoff was set outside the editor, so undo never reverts it. It has to be reset before
    // the content can match the start.
    groups.get(1)->resetFilter();
    EXPECT_EQ(test::moduleContent(module), start);
    // Four pairs: insert, remove and the two undos.
    EXPECT_EQ(hooks.suspends, 4);
    EXPECT_EQ(hooks.resumes, 4);
}

TEST(EffectGroupEdit, OnlyNewDelayLinesReleaseTheOutputAndDraggedValuesAreOneStep) {
    ModuleEditor editor;
    Module& module = editor.liveModule();
    OutputHooks hooks(module);
    // Each call performs a one-group edit on group 0. Edits that share a non-empty key merge into
    // one undo step, as the drag below shows.
    const auto set = [&](const std::function<void(EffectGroup&)>& change, std::string key = {}) {
        editor.perform(makeEffectGroupEdit(
            "Effects", module, 0, [&](EffectGroupSet& groups) { change(*groups.get(0)); },
            std::move(key)));
    };
    struct Case {
        const char* what;
        std::function<void(EffectGroup&)> change;
        int suspends;
    };
    // Only turning echo on, changing the rate while echo is on, and turning echo off suspend
    // output. Switching from Normal to Cross and changing settings that are not echo do not.
    const Case cases[] = {
        {"depth", [](EffectGroup& g) { g.setEchoDepth(4); }, 0},
        {"rate without echo", [](EffectGroup& g) { g.setEchoRate(120); }, 0},
        {"echo on", [](EffectGroup& g) { g.setEchoType(EchoType::Normal); }, 1},
        {"rate with echo", [](EffectGroup& g) { g.setEchoRate(200); }, 1},
        {"normal to cross", [](EffectGroup& g) { g.setEchoType(EchoType::Cross); }, 0},
        {"echo off", [](EffectGroup& g) { g.setEchoType(EchoType::None); }, 1},
        {"separation", [](EffectGroup& g) { g.setStereoSeparation(-3); }, 0},
    };
    for (const Case& c : cases) {
        const int before = hooks.suspends;
        set(c.change);
        EXPECT_EQ(hooks.suspends - before, c.suspends) << c.what;
    }

    const std::size_t steps = editor.history().undoSteps();
    // Nine edits with the key "separation", for -4 to 4, stand for a drag.
    for (int separation = -4; separation <= 4; ++separation)
        set([separation](
                EffectGroup& g) { g.setStereoSeparation(static_cast<std::int8_t>(separation)); },
            "separation");
    // The whole drag counts as one undo step.
    EXPECT_EQ(editor.history().undoSteps(), steps + 1);
    ASSERT_TRUE(editor.undo());
    // Undo returns to -3, the value set before the drag began.
    EXPECT_EQ(module.currentSong().effectGroups().get(0)->stereoSeparation, -3);
    // A change of the number of groups is not a settings edit.
    EXPECT_EQ(makeEffectGroupEdit("Effects", module, 0,
                                  [](EffectGroupSet& groups) { groups.append("More"); }),
              nullptr);
}

// The typed number counts from 1 and is turned into a 0-based index clamped to 0..count-1. For
// example, 6 with a count of 5 gives index 4 and is flagged clamped; -7 gives 0 and is clamped.
TEST(SongStructure, TypedNumbersAreLimitedToTheList) {
    struct Case {
        std::int64_t typed;
        std::size_t count;
        std::uint32_t index;
        bool clamped;
    };
    const Case cases[] = {
        {1, 5, 0, false}, {5, 5, 4, false}, {0, 5, 0, true},
        {6, 5, 4, true},  {-7, 5, 0, true}, {99999, 1, 0, true},
    };
    for (const Case& c : cases) {
        const TypedIndex got = typedIndex(c.typed, c.count);
        EXPECT_EQ(got.index, c.index) << c.typed;
        EXPECT_EQ(got.clamped, c.clamped) << c.typed;
    }
}

TEST(SongStructure, SequenceInsertAndDeleteRenumberTheSections) {
    SequenceSet set;
    for (int i = 0; i < 3; ++i)
        set.sequences.append(std::make_unique<PlayingSequence>(
            std::vector<SequenceEntry>{SequenceEntry::block(static_cast<std::uint32_t>(i))}));
    // Sections hold sequence indices, and sequence 1 appears twice.
    set.sections = {0, 1, 2, 1};

    // The new sequence at 1 holds one block-0 entry. Sections at 1 or above shift up: {0,1,2,1}
    // becomes {0,2,3,2}.
    insertPlayingSequence(set, 1);
    EXPECT_EQ(set.sequences.count(), 4u);
    EXPECT_EQ(set.sequences.get(1)->entries(), std::vector{SequenceEntry::block(0)});
    EXPECT_EQ(set.sections, (SectionSequence{0, 2, 3, 2}));

    // Deleting index 2 lowers 3 to 2. Sections that pointed at the deleted index keep 2, which now
    // names the next sequence.
    EXPECT_TRUE(deletePlayingSequence(set, 2));
    EXPECT_EQ(set.sections, (SectionSequence{0, 2, 2, 2}));
    // With three sequences, index 2 is the last one, so entries pointing at it drop to 1.
    EXPECT_TRUE(deletePlayingSequence(set, 2)); // the last one: entries stay below the count
    EXPECT_EQ(set.sections, (SectionSequence{0, 1, 1, 1}));
    EXPECT_TRUE(deletePlayingSequence(set, 0));
    // The one remaining sequence cannot be deleted.
    EXPECT_FALSE(deletePlayingSequence(set, 0));
    EXPECT_EQ(set.sections, (SectionSequence{0, 0, 0, 0}));

    // Positions around an inserted or deleted entry.
    EXPECT_EQ(indexAfterInsert(3, 3), 4u);
    // A position before the insert point keeps its index; a position at or after it moves up, as 3
    // at 3 gives 4.
    EXPECT_EQ(indexAfterInsert(3, 4), 3u);
    // Positions after the deleted one move down; the deleted position itself keeps 3.
    EXPECT_EQ(indexAfterDelete(3, 2), 2u);
    EXPECT_EQ(indexAfterDelete(3, 3), 3u);
}

// Row numbers and the block numbers inside rows count from 1 and are padded to four digits, and a
// go-to target of 0 shows as 1. Song rows use two digits.
TEST(SongStructure, RowsCountFromOne) {
    Module module;
    Song& song = module.currentSong();
    // The new block lands at index 1, so it shows as 0002.
    song.appendBlock(std::make_unique<Block>(16, 4)).setName("Verse");
    song.setName("Tune");
    PlayingSequence& sequence = *song.playingSequence(0);
    sequence.entries() = {SequenceEntry::block(1), SequenceEntry::block(0),
                          SequenceEntry::gotoPosition(0), SequenceEntry::stop()};
    sequence.setName("Main");
    EXPECT_EQ(sequenceEntryRow(song, sequence, 0), "0001: 0002 Verse");
    EXPECT_EQ(sequenceEntryRow(song, sequence, 1), "0002: 0001");
    EXPECT_EQ(sequenceEntryRow(song, sequence, 2), "0003: Go to position: 1");
    EXPECT_EQ(sequenceEntryRow(song, sequence, 3), "0004: Stop playing");
    EXPECT_EQ(sectionRow(song, 0), "0001: 0001 Main");
    EXPECT_EQ(blockRow(song, 1), "0002: Verse");
    EXPECT_EQ(songRow(module, 0), "01: Tune");
    // A 0-based position of 2 out of 5 reads "3/5".
    EXPECT_EQ(sequenceCounter(2, 5), "3/5");
}

TEST(SlotEdits, LoadsReplaceTheSlotAsOneStepAndFailuresChangeNothing) {
    ModuleEditor editor;
    Module& module = editor.liveModule();
    module.setSampleData(3, std::make_unique<SampleData>(100, false, true));
    module.instrument(3).setName("old");
    module.instrument(3).setVolume(40);
    const std::string start = test::moduleContent(module);

    // The failing loader changes the scratch module before throwing. The live module stays
    // unchanged and no undo step is left, so loads work on a scratch copy.
    const auto failing = [](Module& scratch, int slot) {
        scratch.setSampleData(slot, std::make_unique<SampleData>(10, false, false));
        throw SX_Error_File("Not a sample file.");
    };
    EXPECT_THROW(editor.perform(makeSlotLoadEdit("Load Instrument", module, 3, failing)),
                 SX_Error_File);
    EXPECT_EQ(test::moduleContent(module), start);
    EXPECT_FALSE(editor.canUndo());

    // A loader that keeps settings sees the slot's own record.
    editor.perform(makeSlotLoadEdit("Load Instrument", module, 3, [](Module& scratch, int slot) {
        // The scratch module starts from the slot's current record.
        EXPECT_EQ(scratch.instrument(slot).name(), "old");
        scratch.setSampleData(slot, std::make_unique<SampleData>(20, true, false));
        scratch.instrument(slot).setName("new");
    }));
    EXPECT_EQ(module.sampleData(3)->length(), 20u);
    EXPECT_EQ(module.instrument(3).name(), "new");
    // The volume was not touched by the loader, so the old 40 carries over.
    EXPECT_EQ(module.instrument(3).volume(), 40u);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(test::moduleContent(module), start);
}

// Slots 0, 1 and 2 hold samples, and slot 5 is in use only through its MIDI channel. Note
// instrument numbers count from 1, so instrument 1 is slot 0.
TEST(SlotEdits, UnusedSlotsLeaveOutTheSongAboutToGo) {
    ModuleEditor editor;
    Module& module = editor.liveModule();
    for (const int slot : {0, 1, 2})
        module.setSampleData(slot, std::make_unique<SampleData>(8, false, false));
    module.instrument(5).setMidiChannel(2);
    module.currentSong().block(0)->note(0, 0) = {13, 1}; // slot 0
    Song& second = module.appendSong();
    second.block(0)->note(0, 0) = {13, 2}; // slot 1

    // Without a song argument, both songs count, so only slots 2 and 5 are unused.
    EXPECT_EQ(unusedSlots(module), (std::vector<int>{2, 5}));
    // Leaving out song 1 frees slot 1, which only that song plays.
    EXPECT_EQ(unusedSlots(module, 1), (std::vector<int>{1, 2, 5}));
    const std::string start = test::moduleContent(module);
    const auto unused = unusedSlots(module, 1);
    editor.perform(makeClearSlotsEdit("Discard", module, unused));
    EXPECT_FALSE(module.slotInUse(1));
    EXPECT_FALSE(module.slotInUse(5));
    EXPECT_TRUE(module.slotInUse(0));
    // Once cleared, the same slots give no edit.
    EXPECT_EQ(makeClearSlotsEdit("Discard", module, unused), nullptr); // nothing left to clear
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(test::moduleContent(module), start);
}

} // namespace
} // namespace sx
