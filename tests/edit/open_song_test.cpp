/*
 * Tests openSongInto, which loads a saved file and puts its first song in place of the module's
 * current song as one undoable step. Instrument slots the module leaves empty take the file's
 * instruments; taken slots keep the module's own, and a differing slot produces a warning naming
 * its instrument number. A file that fails to load leaves the module, the modified mark and
 * playback as they were, while a successful load stops the player first.
 */
#include "edit/open_song.h"

#include "app/errors.h"
#include "cli/module_dump.h"
#include "edit/module_editor.h"
#include "files/module_saver.h"
#include "model/module.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace sx {
namespace {

// 32 frames, each holding the same value on channel 0, so reading any frame shows which sample
// landed in a slot.
std::unique_ptr<SampleData> constantSample(std::int16_t value) {
    auto data = std::make_unique<SampleData>(32, false, true);
    for (std::uint32_t f = 0; f < 32; ++f)
        data->setValue(f, 0, value);
    return data;
}

void fillSlot(Module& module, int slot, std::int16_t value, std::string_view name) {
    module.setSampleData(slot, constantSample(value));
    module.instrument(slot).setName(name);
    module.instrument(slot).setVolume(64);
}

TEST(OpenSong, TheFilesFirstSongReplacesTheCurrentOneAndFillsOnlyFreeSlots) {
    // The file: its song names slots 1..3 (instrument numbers 1..3).
    Module file;
    fillSlot(file, 0, 1000, "only in the file");
    fillSlot(file, 1, 2000, "the same in both");
    fillSlot(file, 2, 3000, "the file's version");
    // Line n of block 0 plays instrument number n + 1, so the song uses slots 0 to 2.
    Block& cells = *file.currentSong().block(0);
    for (int slot = 0; slot < 3; ++slot)
        cells.note(slot, 0) = NoteCell{37, std::uint8_t(slot + 1)};
    file.currentSong().setName("from the file");
    // The process id in the name keeps parallel test runs apart.
    const auto path = std::filesystem::temp_directory_path() /
                      ("sonorix-open-song-" + std::to_string(::getpid()) + ".srx");
    saveModuleFile(file, path.string(), {.skipOverwriteCheck = true});

    ModuleEditor editor;
    Module& module = editor.liveModule();
    // Slot 1 matches the file's, slot 2 differs and slot 0 stays empty, one case for each rule.
    fillSlot(module, 1, 2000, "the same in both");
    fillSlot(module, 2, 4000, "the module's version");
    module.appendSong().setName("second song");
    const std::string before = dumpModule(module).dump();

    // The file is removed right after loading, so the checks below run on the module alone.
    const WarningList warnings = openSongInto(editor, path.string());
    std::filesystem::remove(path);

    EXPECT_EQ(module.currentSong().name(), "from the file");
    EXPECT_EQ(module.currentSong().block(0)->note(2, 0), (NoteCell{37, 3}));
    EXPECT_EQ(module.songCount(), 2u);
    EXPECT_EQ(module.song(1)->name(), "second song");
    // A free slot takes the file's instrument; taken slots keep ours.
    ASSERT_NE(module.sampleData(0), nullptr);
    EXPECT_EQ(module.sampleData(0)->value(5, 0), 1000);
    EXPECT_EQ(module.instrument(0).name(), "only in the file");
    EXPECT_EQ(module.sampleData(2)->value(5, 0), 4000);
    EXPECT_EQ(module.instrument(2).name(), "the module's version");
    // One warning names the one slot that differs, by its instrument number.
    ASSERT_EQ(warnings.items().size(), 1u);
    // Slot 2 is instrument number 3, hence "03".
    EXPECT_NE(warnings.items()[0].find("slots 03."), std::string::npos) << warnings.items()[0];

    EXPECT_TRUE(editor.modified());
    EXPECT_EQ(editor.history().undoSteps(), 1u);
    editor.undo();
    // One undo restores the whole module, the current song, the second song and the filled slot 0
    // included.
    EXPECT_TRUE(dumpModule(module).dump() == before) << "undo did not restore the module";
}

TEST(OpenSong, AFileThatCannotBeReadChangesNothing) {
    ModuleEditor editor;
    const std::string before = dumpModule(editor.liveModule()).dump();
    // The path cannot exist, so the load throws SX_Error before anything in the editor is touched.
    EXPECT_THROW(openSongInto(editor, "/nonexistent/song.srx"), SX_Error);
    EXPECT_TRUE(dumpModule(editor.liveModule()).dump() == before);
    EXPECT_FALSE(editor.modified());
}

TEST(OpenSong, PlaybackStopsOnlyWhenTheSongReplacesWhatPlays) {
    Module file;
    fillSlot(file, 0, 1000, "from the file");
    file.appendSong().setName("second");
    const auto path = std::filesystem::temp_directory_path() /
                      ("sonorix-open-song-" + std::to_string(::getpid()) + ".srx");
    saveModuleFile(file, path.string(), {.skipOverwriteCheck = true});
    const auto size = std::filesystem::file_size(path);
    const auto broken = path.string() + ".broken";
    std::filesystem::copy_file(path, broken, std::filesystem::copy_options::overwrite_existing);
    // Cutting the last 40 bytes makes the load fail partway through the file.
    std::filesystem::resize_file(broken, size - 40); // the slots' data is cut short

    ModuleEditor editor;
    Player player; // attached to the module it plays
    player.play({.module = &editor.liveModule(), .render = true});
    // The loader made songs current in the module it was building before
    // the file broke off: the module that plays is untouched.
    EXPECT_THROW(openSongInto(editor, broken), SX_Error);
    EXPECT_TRUE(player.playing());
    EXPECT_FALSE(editor.modified());
    // A song that loads replaces the one that plays: playing ends first.
    openSongInto(editor, path.string());
    EXPECT_FALSE(player.soundActive());
    // The file's first song was never named, and it is the one that becomes current.
    EXPECT_EQ(editor.module().currentSong().name(), "<unnamed>");
    std::filesystem::remove(path);
    std::filesystem::remove(broken);
}

} // namespace
} // namespace sx
