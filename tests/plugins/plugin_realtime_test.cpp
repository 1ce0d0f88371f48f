// The audio thread's contract with plugins in the song: a 64-track song
// with an insert chain on every group, a master chain and a plugin
// instrument on 8 tracks fills without allocating (the allocation guard)
// while another thread edits its plugins, with the lock-order checker on.
// Under the thread sanitizer the same run looks for races.

#include "plugin_fixture.h"

#include "../player/player_fixture.h"
#include "allocation_guard.h"
#include "busy_song.h"

#include "edit/module_editor.h"
#include "edit/plugin_edits.h"
#include "platform/audio/simulated_audio.h"
#include "platform/lock_order.h"
#include "player/device_glue.h"

#include <atomic>
#include <thread>

namespace sx::test {
namespace {

TEST(PluginRealtime, ABusySongWithPluginsFillsWithoutAllocatingWhilePluginsAreEdited) {
    SX_NEED_PLUGIN(kAmp);
    SX_NEED_PLUGIN(kSampler);
    const bool checks = platform::setLockChecks(true);
    privateLockFolder();
    platform::audio::SimulatedAudioSystem sim;
    platform::audio::AudioSystem* previous = platform::audio::setAudioSystem(&sim);
    ModuleEditor editor;
    Module& module = editor.liveModule();
    buildBusySong(module);
    addBusyPlugins(module);
    {
        Player player;
        player.setSettingsReader([] {
            PlayerSettings settings;
            settings.frequency = 2;
            return settings;
        });
        player.setCurrentModule(&module);
        PlaybackSettings playback;
        playback.priority = 0;
        playback.responsive = true;
        playback.fillSizeResponsive = 128;
        useDeviceOutput(player, playback);
        player.play({.module = &module});
        ASSERT_TRUE(player.pluginsRunning());

        std::atomic<bool> editing{true};
        std::thread edits([&] {
            const PluginPlace master = PluginPlace::master(0);
            const PluginPlace echo = PluginPlace::group(0, 1);
            for (int i = 0; i < 60; ++i) {
                editor.perform(makePluginControl(editor.module(), echo, 0, "gain",
                                                 static_cast<float>(-(i % 24))));
                editor.perform(makePluginBypass(editor.module(), master, 0, i % 2 == 0));
                if (i % 10 == 0)
                    editor.perform(makePluginInsert(editor.module(), master, 1, pluginOf(kAmp)));
                if (i % 10 == 5) editor.perform(makePluginRemove(editor.module(), master, 1));
                if (i % 7 == 0) editor.undo();
            }
            editing = false;
        });
        int ms = 0;
        while (editing.load() || ms < 400) {
            sim.advance(5); // the refills: fill runs here, under the guard
            ms += 5;
        }
        edits.join();
        player.stop();
        player.setCurrentModule(nullptr);
    }
    platform::audio::setAudioSystem(previous);
    platform::setLockChecks(checks);
    const auto played = sim.played();
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));
}

} // namespace
} // namespace sx::test
