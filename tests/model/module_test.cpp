/*
 * Checks Module's song list and current-song index, and the finding, kinds and squeezing of
 * instrument slots. It also checks ModuleVisitor's walks over blocks, which changes reach an
 * attached EngineHooks player, and how change events reach a ChangeObserver. RecordingHooks counts
 * each hook call, so a test can compare the locks, stops and notifications a sequence of edits
 * caused. The change tests install a global observer with setChangeObserver and set it back to
 * null before finishing.
 */
#include "model/change_notifier.h"
#include "model/engine_hooks.h"
#include "model/module.h"
#include "model/module_visitor.h"
#include "model/synth_sound.h"
#include "platform/main_thread.h"
#include "recording_sink.h"

#include "platform/realtime_scope.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace sx {
namespace {

// Mono 8-bit sample data of the given length; the arguments are length, stereo and sixteen-bit,
// and the data is enough to mark a slot as used.
std::unique_ptr<SampleData> sample(std::uint32_t frames = 100) {
    return std::make_unique<SampleData>(frames, false, false);
}

TEST(ModuleSongs, DeletionAndCurrentSongRules) {
    Module module;
    // A new module starts with one song, so two appends give three and index 2 is the last.
    module.appendSong();
    module.appendSong();
    module.song(2)->setName("third");
    module.setCurrentSong(2);
    EXPECT_NE(module.releaseSong(0), nullptr); // before the current song: the index follows it
    EXPECT_EQ(module.currentSongIndex(), 1u);
    EXPECT_EQ(module.currentSong().name(), "third");
    EXPECT_NE(module.releaseSong(1), nullptr); // the current song itself: the index is clamped
    EXPECT_EQ(module.currentSongIndex(), 0u);
    // The last remaining song cannot be released: nullptr comes back and the count stays one.
    EXPECT_EQ(module.releaseSong(0), nullptr);
    EXPECT_EQ(module.songCount(), 1u);

    module.putSong(std::make_unique<Song>(), 0); // at the current index: it moves up
    EXPECT_EQ(module.currentSongIndex(), 1u);
    // An index past the end is ignored.
    module.setCurrentSong(99);
    EXPECT_EQ(module.currentSongIndex(), 1u);

    Module empty(false);
    // In an empty module the song goes in as the only one, at index 0, whatever index is asked.
    empty.putSong(std::make_unique<Song>(), 5);
    EXPECT_EQ(empty.currentSongIndex(), 0u);
    EXPECT_EQ(empty.songCount(), 1u);
}

TEST(ModuleSlots, FreeAndUsedSlotSelection) {
    Module module;
    module.setSampleData(0, sample());
    module.setSampleData(1, sample());
    module.instrument(3).setMidiChannel(2);
    module.selectInstrument(1);
    // The search moves from the current slot to the nearest unused one in that direction, here
    // slot 2.
    module.selectNextFree();
    EXPECT_EQ(module.currentInstrument(), 2);
    module.selectInstrument(1);
    module.selectPreviousFree(); // slot 0 is used: nothing found
    EXPECT_EQ(module.currentInstrument(), 1);
    // Slot 3 is used only through its MIDI channel, and it is the highest used slot.
    module.selectHighestUsed();
    EXPECT_EQ(module.currentInstrument(), 3);
    EXPECT_EQ(module.kind(3), InstrumentKind::Midi);
    EXPECT_EQ(module.kind(0), InstrumentKind::Sample);
    EXPECT_EQ(module.kind(2), InstrumentKind::Empty);
    // A SynthSound with no length is a pure synth; once given sample frames, it counts as Hybrid.
    module.setSampleData(4, std::make_unique<SynthSound>());
    EXPECT_EQ(module.kind(4), InstrumentKind::Synth);
    auto hybrid = std::make_unique<SynthSound>();
    hybrid->setLength(10);
    module.setSampleData(5, std::move(hybrid));
    EXPECT_EQ(module.kind(5), InstrumentKind::Hybrid);
}

TEST(ModuleSlots, SqueezeMovesUsedSlotsDownAndRenumbersNotes) {
    Module module;
    Block& block = *module.currentSong().block(0);
    block.note(0, 0) = {13, 2};
    block.note(1, 0) = {14, 6};
    block.note(2, 1) = {15, 10};
    module.instrument(5).setName("six");
    module.setSampleData(9, sample(42));
    // Notes 2, 6 and 10 end as 2, 3 and 4, while slot 5's name lands in slot 2 and slot 9's data
    // in slot 3. A note's number is thus its slot plus one, and the slot a note refers to counts
    // as used.
    module.squeezeInstruments();
    EXPECT_EQ(block.note(0, 0).instrument, 2);
    EXPECT_EQ(block.note(1, 0).instrument, 3);
    EXPECT_EQ(block.note(2, 1).instrument, 4);
    EXPECT_EQ(module.instrument(2).name(), "six");
    EXPECT_EQ(module.instrument(2).slot(), 2u);
    ASSERT_NE(module.sampleData(3), nullptr);
    EXPECT_EQ(module.sampleData(3)->length(), 42u);
    EXPECT_EQ(module.sampleData(9), nullptr);
    EXPECT_EQ(module.instrument(5).name(), "");
    EXPECT_FALSE(module.slotInUse(0)); // slot 0 is never a target
}

TEST(ModuleVisitor, CurrentInstrumentFollowsEachTrackAndRectanglesClip) {
    struct Recorder final : ModuleVisitor {
        std::vector<int> seen;
        int cells = 0;
        void onNote(NoteCell&) override { seen.push_back(currentInstrument); }
        void onCell(NoteCell&, CommandCell&) override { ++cells; }
    };
    Block block(3, 2, 2);
    block.note(1, 0).instrument = 4;
    block.note(0, 1).instrument = 7;
    Recorder recorder;
    recorder.walkBlock(block);
    // The walk goes track by track: track 0 gives 0, 4, 4 and track 1 gives 7 three times. onCell
    // runs once per line, track and page: 3 * 2 * 2 = 12.
    EXPECT_EQ(recorder.seen, (std::vector<int>{0, 4, 4, 7, 7, 7}));
    EXPECT_EQ(recorder.cells, 12);
    Recorder clipped;
    clipped.walkRectangle(block, 1, 1, 10, 10);
    EXPECT_EQ(clipped.seen, (std::vector<int>{0, 0}));
}

// Records what the engine is told, as the player will be.
class RecordingHooks final : public EngineHooks {
public:
    int locks = 0;
    int unlocks = 0;
    std::vector<const void*> stopped;
    int songChanges = 0;
    int mixChanges = 0;
    std::vector<bool> gm;
    int routing = 0;
    void lockAudio() override { ++locks; }
    void unlockAudio() override { ++unlocks; }
    void stopVoicesUsing(const void* begin, std::size_t) override { stopped.push_back(begin); }
    void currentSongChanged(Song&) override { ++songChanges; }
    void mixSettingsChanged(Song&) override { ++mixChanges; }
    void gmModeChanged(Song&, bool on) override { gm.push_back(on); }
    void midiRoutingChanged() override { ++routing; }
};

TEST(EngineHooks, ReplacedSampleMemoryStopsItsVoicesUnderTheLock) {
    RecordingHooks hooks;
    {
        Module module;
        module.engineLink()->attach(hooks);
        module.setSampleData(0, sample());
        const void* old = module.sampleData(0)->channelData(0);
        // Replacing the data reports the old buffer's address, so voices reading it stop before it
        // goes.
        module.setSampleData(0, sample());
        ASSERT_EQ(hooks.stopped.size(), 1u);
        EXPECT_EQ(hooks.stopped[0], old);
        const void* before = module.sampleData(0)->channelData(0);
        // Resizing replaces the buffer, so the address from before the change is reported too.
        module.sampleData(0)->setLength(200);
        EXPECT_EQ(hooks.stopped.back(), before);
        // Each of these reaches its own hook once: the song switch, GM mode on, the free-panning
        // mix setting, and MIDI routing through a channel change.
        module.setCurrentSong(0);
        module.currentSong().setFlag(songflag::GmCompatible, true);
        module.currentSong().setFlag(songflag::FreePanning, true);
        module.instrument(2).setMidiChannel(1);
    }
    // Every lock taken was released again.
    EXPECT_EQ(hooks.locks, hooks.unlocks);
    EXPECT_GT(hooks.locks, 0);
    EXPECT_EQ(hooks.songChanges, 1);
    EXPECT_EQ(hooks.gm, std::vector<bool>{true});
    EXPECT_EQ(hooks.mixChanges, 1);
    EXPECT_EQ(hooks.routing, 1);
}

TEST(EngineHooks, OnlyTheChangesOfTheModuleAPlayerIsAttachedToReachIt) {
    RecordingHooks hooks;
    Module module;
    module.setSampleData(0, sample());
    module.appendSong();
    module.engineLink()->attach(hooks);
    {
        // A copy (a recording's, the leveling's) is a module no player
        // plays, as is one being loaded.
        const std::unique_ptr<Module> copy = module.copy();
        copy->setCurrentSong(1);
        copy->setSampleData(0, sample());
        copy->sampleData(0)->setLength(10);
        copy->currentSong().setFlag(songflag::GmCompatible, true);
        copy->currentSong().setVolumeAdjust(50);
        copy->currentSong().appendBlock(std::make_unique<Block>(4, 4));
        copy->instrument(2).setMidiChannel(1);
        (void)copy->releaseSong(0);
        // Copies of the module's parts are standalone.
        Instrument record = module.instrument(3);
        record.setMidiChannel(4);
        const std::unique_ptr<SampleData> data = module.sampleData(0)->clone();
        data->setLength(20);
        const std::unique_ptr<Song> song = module.currentSong().copy();
        song->setFlag(songflag::FreePanning, true);
    }
    // No edit on the copy or on the standalone parts reached the hooks, not even a lock.
    EXPECT_EQ(hooks.locks, 0);
    EXPECT_TRUE(hooks.stopped.empty());
    EXPECT_EQ(hooks.songChanges, 0);
    EXPECT_EQ(hooks.mixChanges, 0);
    EXPECT_TRUE(hooks.gm.empty());
    EXPECT_EQ(hooks.routing, 0);

    // Data taken out of the module (into an undo step) keeps the module's
    // link: voices may play it until it is freed.
    std::unique_ptr<SampleData> taken = module.exchangeSampleData(0, nullptr);
    // The stop comes when the taken data is freed, not when it is exchanged, and it names the
    // buffer address read before.
    const void* memory = taken->channelData(0);
    taken.reset();
    EXPECT_EQ(hooks.stopped, std::vector<const void*>{memory});
    EXPECT_EQ(hooks.locks, hooks.unlocks);

    // Once the player lets go, the module's changes no longer reach it.
    module.engineLink()->detach(hooks);
    module.setCurrentSong(1);
    EXPECT_EQ(hooks.songChanges, 0);
}

TEST(ChangeNotifier, SentOnTheMainThreadAndMarkedForItByOthers) {
    struct Recorder final : ChangeObserver {
        std::vector<std::pair<ModelChange, int>> sent;
        void changed(const ChangeEvent& change) override {
            sent.emplace_back(change.what, change.index);
        }
    } recorder;
    // Changes made on the main thread outside a fill reach the observer at once, as the track 5
    // volume does.
    setChangeObserver(&recorder);
    Song song;
    song.setTrackVolume(5, 30);
    // Another thread's changes (each as often as a tick would make them) and
    // one made inside a fill on this thread wait for the main thread.
    std::thread([&] {
        for (int i = 0; i < 100; ++i) {
            song.setTrackPan(6, -10);
            song.setTempo(100 + i);
        }
    }).join();
    {
        // RealtimeScope marks this thread as inside an audio fill, so even a main-thread change is
        // posted rather than sent.
        const platform::RealtimeScope fill;
        song.setTrackPan(63, 3);
    }
    EXPECT_EQ(recorder.sent,
              (std::vector<std::pair<ModelChange, int>>{{ModelChange::TrackDisplay, 5}}));
    // deliverPostedChanges returns true when it sent something.
    EXPECT_TRUE(deliverPostedChanges());
    setChangeObserver(nullptr);
    EXPECT_EQ(recorder.sent,
              (std::vector<std::pair<ModelChange, int>>{{ModelChange::TrackDisplay, 5},
                                                        {ModelChange::SongSettings, -1},
                                                        {ModelChange::TrackDisplay, 6},
                                                        {ModelChange::TrackDisplay, 63}}));
    EXPECT_FALSE(deliverPostedChanges()); // each once
}

TEST(ChangeNotifier, BatchDeliversEachChangeOnceWhenTheOutermostBatchCloses) {
    struct Recorder final : ChangeObserver {
        std::vector<ChangeEvent> sent;
        void changed(const ChangeEvent& change) override { sent.push_back(change); }
    } recorder;
    setChangeObserver(&recorder);
    {
        ChangeBatch outer;
        notifyCells(2, {4, 1, 2, 1});
        {
            ChangeBatch inner;
            notifyChange(ModelChange::BlockList);
            notifyCells(2, {10, 3, 1, 2});
            notifyCells(5, {0, 0, 1, 1});
        }
        notifyChange(ModelChange::BlockList);
        EXPECT_TRUE(recorder.sent.empty()); // nothing before the outermost batch closes
    }
    setChangeObserver(nullptr);
    // Cells for block 2 merge into one bounding rectangle: {4, 1, 2, 1} covers 4..5 and 1..1, and
    // {10, 3, 1, 2} covers 10..10 and 3..4. Together they cover 4..10 and 1..4, giving {4, 1, 7,
    // 4}. The repeated BlockList is sent once, and block 5's cells stay a separate event.
    EXPECT_EQ(recorder.sent, (std::vector<ChangeEvent>{
                                 {ModelChange::Cells, 2, {4, 1, 7, 4}},
                                 {ModelChange::BlockList, -1, {}},
                                 {ModelChange::Cells, 5, {0, 0, 1, 1}},
                             }));
}

} // namespace
} // namespace sx
