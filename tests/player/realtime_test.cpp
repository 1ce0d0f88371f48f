// The audio thread's contract, tested rather than written in comments: fill
// allocates and frees nothing (the allocation guard of every test program
// aborts on the first allocation inside fill, with its stack), and the
// editor's thread and the audio thread take their locks in one order (the
// lock-order checker aborts on an inversion).

#include "player_fixture.h"

#include "allocation_guard.h"
#include "busy_song.h"
#include "random_edits.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "audio/mixer.h"
#include "edit/module_editor.h"
#include "midi/output/midi_output.h"
#include "model/change_notifier.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "platform/audio/simulated_audio.h"
#include "platform/lock_order.h"
#include "platform/midi/recording_midi.h"
#include "player/device_glue.h"
#include "player/player_midi.h"
#include "tracker_editing/note_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace sx {
namespace {

// ---------------------------------------------------------------- guard

// A mixer client that allocates in its tick, as a careless handler would.
class AllocatingClient final : public MixerClient {
public:
    void onTick() override { kept_.push_back(ticks_++); }
    void onOutputGone() override {}

private:
    std::vector<int> kept_;
    int ticks_ = 0;
};

TEST(AllocationGuardDeathTest, AnAllocationInsideFillEndsTheTestWithItsStack) {
    if (!test::allocationGuardActive()) GTEST_SKIP() << "the sanitizers replace the allocator";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AllocatingClient client;
    Mixer mixer(&client);
    EffectGroupSet groups;
    mixer.start(MixerSettings{}, TickTiming{}, groups);
    std::vector<std::int32_t> out(256);
    EXPECT_DEATH(mixer.fill(out), "allocation guard: operator new on the audio thread");
    mixer.stop();
}

// Under the sanitizers, whose allocator the guard cannot replace, the same
// run is the thread sanitizer's test of fill against edits.
TEST(AllocationGuard, A64TrackSongPlaysWhileAnotherThreadEditsWithoutAllocatingInFill) {
    test::privateLockFolder();
    platform::audio::SimulatedAudioSystem sim;
    platform::audio::AudioSystem* previous = platform::audio::setAudioSystem(&sim);
    platform::midi::RecordingMidiSystem midiSystem;
    midiSystem.setClock([&sim] { return sim.nowMs(); });

    ModuleEditor editor;
    Module& module = editor.liveModule();
    test::buildBusySong(module);
    test::addBackgroundNotes(module);
    {
        Player player;
        player.setSettingsReader([] {
            PlayerSettings settings;
            settings.frequency = 2; // 44100 Hz
            settings.smoothing = true;
            return settings;
        });
        MidiOutput midiOutput(midiSystem, sim);
        midiOutput.setGmWait(0);
        PlayerMidiOutput playerMidi(player, midiOutput);
        player.setMidi(&playerMidi);
        midiOutput.setMidiActive(true, &module);
        PlaybackSettings playback;
        playback.priority = 0;
        playback.responsive = true;
        playback.fillSizeResponsive = 128; // 128-frame regions: a fill per tick or so
        useDeviceOutput(player, playback);
        // The scopes are watched and read as the window reads them.
        const ScopeFeed::Watch scopes = player.scopes().watch();
        player.play({.module = &module});

        std::atomic<bool> editing{true};
        std::thread display([&] {
            std::vector<float> track(512), left(2048), right(2048);
            while (editing.load()) {
                for (int t = 0; t < 64; t += 7)
                    (void)player.scopes().readTrack(t, track);
                (void)player.scopes().readMaster(left, right);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::thread editor2([&] {
            test::RandomEdits edits(29, /*songEdits=*/false, /*blockShapes=*/false);
            for (int i = 0; i < 400; ++i) {
                edits.step(editor);
                // The track header's switches, as the main thread flips them.
                player.setTrackEnabled(i % 64, (i / 64) % 2 == 0);
                if (i % 3 == 0) editor.undo();
            }
            editing = false;
        });
        int ms = 0;
        while (editing.load() || ms < 1500) {
            sim.advance(5); // the refills: fill runs here, under the guard
            ms += 5;
        }
        editor2.join();
        display.join();
        EXPECT_GT(player.scopes().published(), 0U);
        player.stop();
        player.setMidi(nullptr);
        midiOutput.setMidiActive(false, nullptr);
    }
    platform::audio::setAudioSystem(previous);

    const auto played = sim.played();
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));
    EXPECT_FALSE(midiSystem.messages().empty()) << "the MIDI notes went out";
    EXPECT_TRUE(deliverPostedChanges()); // the tempo and pan changes were marked, not delivered
}

// The pool of background voices full: every new note gives up the quietest
// of them, on the audio thread, and the notes' filters run; none of it
// allocates.
TEST(AllocationGuard, AFullPoolOfBackgroundVoicesGivesUpItsQuietestWithoutAllocatingInFill) {
    // Under the sanitizers the test above already fills against edits.
    if (!test::allocationGuardActive()) GTEST_SKIP() << "the sanitizers replace the allocator";
    test::privateLockFolder();
    platform::audio::SimulatedAudioSystem sim;
    platform::audio::AudioSystem* previous = platform::audio::setAudioSystem(&sim);
    ModuleEditor editor;
    Module& module = editor.liveModule();
    test::buildBusySong(module);
    test::addBackgroundNotes(module);
    int fullMs = 0; // how long the pool was full
    {
        Player player;
        player.setSettingsReader([] {
            PlayerSettings settings;
            settings.frequency = 2; // 44100 Hz
            return settings;
        });
        PlaybackSettings playback;
        playback.priority = 0;
        playback.responsive = true;
        playback.fillSizeResponsive = 128;
        useDeviceOutput(player, playback);
        player.play({.module = &module});
        for (int ms = 0; ms < 3000; ms += 5) {
            sim.advance(5);
            const std::lock_guard lock(player.audioLock());
            if (player.mixer().backgroundVoicesPlaying() == Mixer::kBackgroundVoices) fullMs += 5;
        }
        player.stop();
    }
    platform::audio::setAudioSystem(previous);
    EXPECT_GT(fullMs, 500) << "the pool stayed full for half a second at least";
}

// ---------------------------------------------------------------- lock order

// The tracker view's NotePlayer: the program's player.
struct ProgramNotes final : NotePlayer {
    Player& player;
    Module& module;
    ProgramNotes(Player& p, Module& m) : player(p), module(m) {}
    void playNote(std::uint8_t note, int track, int slot) override {
        player.queueLiveNote(note, static_cast<std::uint32_t>(track),
                             static_cast<std::uint32_t>(slot));
    }
    void playLine(std::size_t block, int line) override {
        player.playLine(module, static_cast<std::uint32_t>(block), line);
    }
    [[nodiscard]] bool playingSong() const override { return player.isPlayingSong(); }
    void setTrackEnabled(int track, bool on) override { player.setTrackEnabled(track, on); }
    [[nodiscard]] bool trackEnabled(int track) const override { return player.trackEnabled(track); }
};

struct NoCommands final : TrackerCommands {
    bool run(TrackerCommand, int) override { return true; }
    [[nodiscard]] bool hasSelection() const override { return false; }
};

// "Advance With Sound" over an empty cell under an instrument with hold
// stops the track. It used to do so holding the song position and waiting
// for the audio lock, while fill held the audio lock and waited for the
// position: the window and the sound froze. With the checker on, taking
// the locks in that order at all ends the test.
TEST(LockOrderInUse, AdvanceWithSoundOverAHeldNoteWhileTheAudioThreadFills) {
    const bool checks = platform::setLockChecks(true);
    ModuleEditor editor;
    Module& module = editor.liveModule();
    module.setSampleData(0, test::loopingSample(0));
    module.instrument(0).setVolume(64);
    module.instrument(0).setHold(8);
    Block& block = *module.currentSong().block(0);
    block.resize(8, 4);
    for (int line = 0; line < 8; line += 2)
        block.note(line, 0) = NoteCell{37, 1}; // odd lines: empty cells under it
    Options options;
    options.set(optkey::KeyboardAdvanceWithSound, 1);

    Player player;
    player.play({.module = &module, .render = true});
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<std::int32_t> buffer(64);
        while (!done.load())
            player.fill(buffer);
    });
    ProgramNotes notes(player, module);
    NoCommands commands;
    NoteEntry entry(editor, options, notes, commands);
    for (int press = 0; press < 400; ++press)
        entry.keyDown({Key::Down, 0, 0, 0, {}, false});
    done = true;
    audio.join();

    // The stop is queued with the live notes: it needs no audio lock, and
    // it takes effect at the next tick (live notes only from here).
    player.stop();
    player.play({.module = &module, .startPlaying = false, .render = true});
    player.queueLiveNote(37, 0, 0);
    std::vector<std::int32_t> tick(2 * 2000);
    player.fill(tick);
    ASSERT_FALSE(player.mixer().voice(0).stopped());
    {
        auto position = module.currentSong().position().lock();
        player.playLine(module, 0, 1);
    }
    player.fill(tick);
    EXPECT_TRUE(player.mixer().voice(0).stopped());
    player.stop();
    platform::setLockChecks(checks);
}

} // namespace
} // namespace sx
