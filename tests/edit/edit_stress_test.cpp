// The player mixes on its own thread while the editing thread changes the
// module through the edit layer: every kind of edit, thousands of times.
// Run under the thread and address sanitizers, this is where a missing lock
// or a buffer freed under the mixer shows.

#include "edit/module_editor.h"
#include "model/module.h"
#include "player/player.h"
#include "random_edits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sx {
namespace {

TEST(EditStress, EditsWhileThePlayerMixesOnItsOwnThread) {
    Player player;
    player.setSettingsReader([] {
        PlayerSettings settings;
        settings.frequency = 0; // 11025 Hz: many ticks per second of mixing
        settings.smoothing = true;
        return settings;
    });
    ModuleEditor editor;
    Module& module = editor.liveModule();
    // Notes on every line and track, naming slots 1..8, so that edits meet
    // sounding voices.
    for (int line = 0; line < 64; ++line)
        for (int track = 0; track < 4; ++track)
            module.currentSong().block(0)->note(line, track) = NoteCell{
                std::uint8_t(25 + (line + track) % 24), std::uint8_t(1 + (line + track) % 8)};
    module.currentSong().setTicksPerLine(1);
    player.play({.module = &module, .render = true});

    std::atomic<bool> done{false};
    std::atomic<long> fills{0};
    std::thread mixer([&] {
        std::vector<std::int32_t> buffer(2 * 256);
        while (!done.load()) {
            player.fill(buffer);
            fills.fetch_add(1);
        }
    });

    test::RandomEdits edits(42, /*songEdits=*/false);
    std::array<int, static_cast<std::size_t>(test::RandomEdits::Kind::Count) + 1> tried{};
    for (int i = 0; i < 3000; ++i) {
        ++tried[static_cast<std::size_t>(edits.step(editor))];
        if (i % 3 == 0) editor.undo();
        if (i % 7 == 0) editor.redo();
    }
    done = true;
    mixer.join();
    player.stop();

    EXPECT_GT(fills.load(), 100) << "the mixer ran alongside the edits";
    for (std::size_t kind = 0; kind + 1 < tried.size(); ++kind)
        EXPECT_GT(tried[kind], 50) << "edit kind " << kind;
}

TEST(EditStress, SongListEditsStopThePlayerBeforeTheSongGoes) {
    Player player;
    ModuleEditor editor;
    Module& module = editor.liveModule();
    module.currentSong().block(0)->note(0, 0) = NoteCell{37, 1};
    player.play({.module = &module, .render = true});
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<std::int32_t> buffer(2 * 128);
        while (!done.load())
            player.fill(buffer);
    });
    test::RandomEdits edits(7);
    for (int i = 0; i < 500; ++i) {
        edits.step(editor);
        if (i % 5 == 0) editor.undo();
    }
    done = true;
    mixer.join();
    while (editor.undo()) {
    }
    EXPECT_EQ(module.songCount(), 1u);
}

} // namespace
} // namespace sx
