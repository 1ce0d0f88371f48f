// The desktop program's decisions that need no window: the command line,
// status-bar forms, the discard question, saving, autosave, recent files
// and the command table.

#include "app/options/options.h"
#include "app/options/position_tables.h"
#include "cli/module_dump.h"
#include "edit/cell_edit.h"
#include "edit/module_editor.h"
#include "files/module_loader.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "recording_sink.h"
#include "shell/autosave.h"
#include "shell/command_line.h"
#include "shell/command_table.h"
#include "shell/discard_check.h"
#include "shell/instrument_info.h"
#include "shell/kept_places.h"
#include "shell/module_saving.h"
#include "shell/recent_files.h"
#include "shell/shell_texts.h"
#include "shell/status_forms.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace sx {
namespace {

namespace fs = std::filesystem;

// A unique directory made by mkdtemp, which fills the X's of the writable pattern array in place;
// the destructor removes it with everything written inside.
struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/sx-shell-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
};

// An undoable edit on the current song that puts note 25 with instrument 1 into the first cell of
// block 0; the tests use it to make the editor report a modification.
std::unique_ptr<EditOperation> noteEdit(const Module& module) {
    return makeCellEdit("Note", module, module.currentSongIndex(), 0, {0, 0, 1, 1, 0, 1},
                        [](CellGrid& cells) {
                            cells.note(0, 0) = NoteCell{25, 1};
                        });
}

// Only /home/me/song.srx exists for these cases. A word starting with '/' counts as a switch
// unless it names an existing file, and only the first other word is opened.
TEST(CommandLine, SkipsSwitchesAndOpensTheFirstOtherWord) {
    const auto exists = [](const std::string& path) { return path == "/home/me/song.srx"; };
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> opened;
    };
    // The first case shows that an absolute path which does not exist is skipped as a switch
    // rather than opened.
    const Case cases[] = {
        {{"/tmp/my song.srx", "/x"}, std::nullopt}, // /tmp/my song.srx does not exist
        {{"/x", "my song.srx", "other.srx"}, "my song.srx"},
        {{"/x", "/y"}, std::nullopt},
        {{"/home/me/song.srx"}, "/home/me/song.srx"}, // an absolute path that exists
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readCommandLine(c.words, exists).moduleToOpen, c.opened)
            << (c.words.empty() ? "" : c.words[0]);
    // Words handed over with their quotes still, as some launchers do.
    const std::vector<std::string> quoted = {"/x", "\"a b.mod\""};
    EXPECT_EQ(readCommandLine(quoted, exists).moduleToOpen, "a b.mod");
    // "--gallery" takes the next word as its directory, so "/tmp/shots" is neither opened nor
    // treated as a switch, and demo.srx is still opened.
    const std::vector<std::string> gallery = {"--gallery", "/tmp/shots", "demo.srx"};
    const CommandLine read = readCommandLine(gallery, exists);
    EXPECT_EQ(read.galleryDirectory, "/tmp/shots");
    EXPECT_EQ(read.moduleToOpen, "demo.srx");
}

TEST(StatusForms, EachPartFallsBackToShorterFormsAsItNarrows) {
    StatusValues values;
    values.song = 2, values.songs = 3;
    values.block = 4, values.blocks = 12, values.blockName = "Chorus";
    values.line = 7, values.lines = 64;
    // Forms come longest first; each shorter one drops words but keeps the block name.
    const auto block = statusForms(StatusPart::Block, values);
    EXPECT_EQ(block[0], "Block 004/012: Chorus");
    EXPECT_EQ(block[1], "Blk 004/012: Chorus");
    EXPECT_EQ(block[2], "B4/12: Chorus");
    EXPECT_EQ(block[3], "4/12: Chorus");
    EXPECT_EQ(statusForms(StatusPart::Song, values)[0], "Song 02/03");
    EXPECT_EQ(statusForms(StatusPart::Page, values)[1], "CmdPage 1/1");

    // Six pixels a character: the widths where each form first fits.
    const auto measure = [](std::string_view text) { return static_cast<int>(text.size()) * 6; };
    // With six pixels a character, the four song forms need 60, 36, 24 and 18 pixels.
    // chooseStatusForm picks the first form that fits, so 60 still takes form 0 and 59 drops to
    // form 1. Below 18 pixels it still returns the shortest form, never nothing.
    const auto song = statusForms(StatusPart::Song, values); // 10, 6, 4, 3 characters
    const std::pair<int, std::size_t> widths[] = {{200, 0}, {60, 0}, {59, 1}, {36, 1}, {35, 2},
                                                  {24, 2},  {23, 3}, {18, 3}, {1, 3}};
    for (const auto& [width, form] : widths)
        EXPECT_EQ(chooseStatusForm(song, width, measure), form) << width;
}

// Whatever the total, including 0 and odd widths, the parts add up to it exactly; at 1000 pixels
// the first part is 110 and the fourth 260.
TEST(StatusForms, PartWidthsFollowTheirEdgesAndFillTheBar) {
    for (const int total : {0, 99, 630, 1921}) {
        const auto widths = statusPartWidths(total);
        int sum = 0;
        for (const int w : widths)
            sum += w;
        EXPECT_EQ(sum, total);
    }
    EXPECT_EQ(statusPartWidths(1000)[0], 110);
    EXPECT_EQ(statusPartWidths(1000)[3], 260);
}

// An empty block name is shown as "<unnamed>", and cursor line and track are counted from 1: track
// 2 reads 3. With the last argument false, the line reads 0 instead.
TEST(StatusForms, ValuesComeFromTheCurrentSongAndCursor) {
    Module module;
    module.currentSong().block(0)->setName("");
    StatusValues values = statusValues(module, {.track = 2, .page = 0}, true);
    EXPECT_EQ(values.blockName, "<unnamed>");
    EXPECT_EQ(values.line, 1); // line 0 counted from 1
    EXPECT_EQ(values.track, 3);
    EXPECT_EQ(values.songs, 1);
    EXPECT_EQ(statusValues(module, {}, false).line, 0);
}

// The sink records each message shown and replies with its preset answer. An unmodified editor is
// let go without a question. On Cancel nothing changes: the edit and the modified mark stay. On Ok
// the mark is cleared.
TEST(DiscardCheck, AsksOnlyWhenModifiedAndCancelKeepsModuleAndMark) {
    test::SinkScope scope;
    ModuleEditor editor;
    EXPECT_TRUE(confirmDiscard(editor));
    EXPECT_TRUE(scope.sink.shown.empty());

    editor.perform(noteEdit(editor.liveModule()));
    ASSERT_TRUE(editor.modified());
    scope.sink.answer = MessageResult::Cancel;
    EXPECT_FALSE(confirmDiscard(editor));
    ASSERT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.shown[0].text, kDiscardQuestion);
    EXPECT_EQ(scope.sink.shown[0].title, kMessageTitle);
    EXPECT_EQ(scope.sink.shown[0].buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(editor.modified());
    EXPECT_EQ(editor.liveModule().currentSong().block(0)->note(0, 0).note, 25);

    scope.sink.answer = MessageResult::Ok;
    EXPECT_TRUE(confirmDiscard(editor));
    EXPECT_FALSE(editor.modified());
    EXPECT_EQ(scope.sink.shown.size(), 2u);
}

// With two songs, saving only the current one writes a one-song file and leaves the editor
// modified. Saving the whole module writes both songs and clears the mark.
TEST(ModuleSaving, OneSongOfTwoKeepsTheMarkAndTheWholeModuleClearsIt) {
    TempDir dir;
    ModuleEditor editor;
    editor.liveModule().appendSong();
    editor.perform(noteEdit(editor.liveModule()));
    ASSERT_TRUE(editor.modified());

    const std::string one = (dir.path / "one.srx").string();
    saveEditedModule(editor, one, saveOptionsFor(SaveChoice::CurrentSong));
    EXPECT_TRUE(editor.modified());
    EXPECT_EQ(loadModuleFile(one).module->songCount(), 1u);

    const std::string whole = (dir.path / "whole.srx").string();
    saveEditedModule(editor, whole, saveOptionsFor(SaveChoice::WithoutSamples));
    EXPECT_FALSE(editor.modified());
    EXPECT_EQ(loadModuleFile(whole).module->songCount(), 2u);

    // The extension test ignores case, and a bare "srx" with no dot or name is not a module path.
    EXPECT_TRUE(isSonorixModulePath("/a/b/Song.SRX"));
    EXPECT_FALSE(isSonorixModulePath("/a/b/song.mod"));
    EXPECT_FALSE(isSonorixModulePath("srx"));
}

TEST(Autosave, WritesACopyThatALaterStartFindsOnlyWhenItsProcessIsGone) {
    TempDir dir;
    // An absolute state directory gets "sonorix" appended. A relative one is ignored in favour of
    // ~/.local/state/sonorix, and with neither value the result is empty.
    EXPECT_EQ(autosaveDirectory("/state", "/home/me"), fs::path("/state/sonorix"));
    EXPECT_EQ(autosaveDirectory("relative", "/home/me"), fs::path("/home/me/.local/state/sonorix"));
    EXPECT_TRUE(autosaveDirectory(nullptr, nullptr).empty());

    const fs::path folder = dir.path / "state" / "sonorix"; // made by the first write
    ModuleEditor editor;
    editor.perform(noteEdit(editor.liveModule()));
    // The process id goes into the file name (autosave-4242.srx). The leftOver predicate tells
    // whether an id is still running, so only copies whose process is gone are offered.
    const Autosave mine(folder, 4242);
    mine.write(editor.liveModule());
    ASSERT_TRUE(fs::exists(mine.file()));
    EXPECT_EQ(mine.file().filename(), "autosave-4242.srx");
    // Foreign names are never offered.
    std::ofstream(folder / "autosave-x.srx") << "x";
    std::ofstream(folder / "notes.txt") << "x";

    // While 4242 counts as running, nothing is left over; once it does not, only its file is
    // found, not the foreign names.
    EXPECT_TRUE(Autosave::leftOver(folder, [](long) { return true; }).empty());
    const auto left = Autosave::leftOver(folder, [](long id) { return id != 4242; });
    ASSERT_EQ(left.size(), 1u);
    const LoadedModule recovered = loadModuleFile(left[0].string());
    // The recovered copy must match the edited module in every dumped detail.
    EXPECT_EQ(dumpModule(*recovered.module), dumpModule(editor.liveModule()));

    mine.discard();
    EXPECT_FALSE(fs::exists(mine.file()));
    EXPECT_TRUE(Autosave::processRunning(static_cast<long>(::getpid())));
}

TEST(RecentFiles, NewestFirstWithoutDuplicatesAndKeptAcrossRuns) {
    TempDir dir;
    const fs::path file = dir.path / "state" / "recent-files";
    // Ten distinct paths overflow the list. Re-adding 5.srx moves it to the front without a second
    // entry, and the empty and two-line paths are refused.
    RecentFiles recent(file);
    for (int i = 0; i < 10; ++i)
        recent.add("/music/" + std::to_string(i) + ".srx");
    recent.add("/music/5.srx");
    recent.add("");
    recent.add("/music/two\nlines.srx"); // could not be read back as one
    ASSERT_EQ(recent.files().size(), RecentFiles::kMaxFiles);
    EXPECT_EQ(recent.files()[0], "/music/5.srx");
    EXPECT_EQ(recent.files()[1], "/music/9.srx");
    EXPECT_EQ(std::count(recent.files().begin(), recent.files().end(), "/music/5.srx"), 1);

    // A second instance reading the same file sees the same list, and remove writes the file at
    // once, because a third instance no longer sees 9.srx.
    RecentFiles next(file);
    next.load();
    EXPECT_EQ(next.files(), recent.files());
    next.remove("/music/9.srx");
    RecentFiles third(file);
    third.load();
    EXPECT_EQ(third.files().size(), RecentFiles::kMaxFiles - 1);
    EXPECT_EQ(third.files()[1], "/music/8.srx");

    // A list file that does not exist loads as empty.
    RecentFiles missing(dir.path / "nothing-here");
    missing.load();
    EXPECT_TRUE(missing.files().empty());
}

TEST(KeptPlaces, PlacesComeBackUnlessTheSettingsAreNewer) {
    TempDir dir;
    const fs::path file = dir.path / "state" / "window-places";
    const fs::path settings = dir.path / "Sonorix.cfg";
    // The main window's place, its maximised state and a dialog's place, including a negative y,
    // are kept and read back by a later run. A dialog that was never placed stays unplaced.
    Options left;
    WindowPositionEntry* main = left.windowPositions().findByNumber(WindowPositionTable::kMain);
    *main = WindowPositionEntry{main->name, main->number, 100, 50, 1200, 800, true};
    left.dialogPositions().findByName("Block List")->x = 30;
    left.dialogPositions().findByName("Block List")->y = -40;
    KeptPlaces(file).save(left);

    Options next; // a new run without a settings file
    ASSERT_TRUE(KeptPlaces(file).restore(next, settings));
    const WindowPositionEntry* back =
        next.windowPositions().findByNumber(WindowPositionTable::kMain);
    EXPECT_EQ(back->x, 100);
    EXPECT_EQ(back->y, 50);
    EXPECT_EQ(back->width, 1200);
    EXPECT_EQ(back->height, 800);
    EXPECT_TRUE(back->maximised);
    EXPECT_EQ(next.dialogPositions().findByName("Block List")->y, -40);
    EXPECT_FALSE(next.dialogPositions().findByName("Transpose")->placed());

    // Settings written after the places were kept win.
    std::ofstream(settings) << "";
    // The settings file's time is set explicitly five seconds after the kept file's, so it is
    // certainly newer. restore then refuses and leaves the window unplaced.
    fs::last_write_time(settings, fs::last_write_time(file) + std::chrono::seconds(5));
    Options third;
    EXPECT_FALSE(KeptPlaces(file).restore(third, settings));
    EXPECT_FALSE(third.windowPositions().findByNumber(WindowPositionTable::kMain)->placed());
    // Nothing kept, nothing read.
    EXPECT_FALSE(KeptPlaces(dir.path / "none").restore(third, dir.path / "none.cfg"));
}

// Command ids are unique, and each command has text. Plain commands need status-bar help, while a
// toolbar alias must point straight at a plain command, never at another alias.
TEST(CommandTable, MenusAndToolbarNameOnlyKnownCommandsOnce) {
    std::set<CommandId> ids;
    for (const CommandInfo& info : mainWindowCommands()) {
        EXPECT_TRUE(ids.insert(info.id).second) << info.id;
        EXPECT_FALSE(info.text.empty()) << info.id;
        // Every menu command explains itself on the status bar; toolbar
        // buttons that stand for a menu command borrow its text.
        if (info.sameAs == 0) {
            EXPECT_FALSE(info.help.empty()) << info.id;
        } else {
            EXPECT_EQ(findCommand(info.sameAs)->sameAs, 0u) << info.id;
        }
    }
    std::set<CommandId> inMenus;
    for (const MenuSpec& menu : menuLayout()) {
        // Submenu begins and ends must nest: the depth may never go negative within a menu and
        // must be back to zero at its end.
        int depth = 0;
        for (const MenuItem& item : menu.items) {
            if (item.kind == MenuItemKind::SubmenuBegin) ++depth;
            if (item.kind == MenuItemKind::SubmenuEnd) --depth;
            ASSERT_GE(depth, 0) << menu.title;
            if (item.kind != MenuItemKind::Command) continue;
            EXPECT_NE(findCommand(item.id), nullptr) << item.id;
            // A command may appear in only one place across all menus, not just within one.
            EXPECT_TRUE(inMenus.insert(item.id).second) << "twice in the menus: " << item.id;
        }
        EXPECT_EQ(depth, 0) << menu.title;
    }
    // Toolbar entries with id 0 are skipped. Every other button needs a tooltip, and an alias's
    // command must be reachable from a menu.
    for (const CommandId id : toolbarLayout()) {
        if (id == 0) continue;
        const CommandInfo* info = findCommand(id);
        ASSERT_NE(info, nullptr) << id;
        EXPECT_FALSE(info->toolTip.empty()) << id;
        EXPECT_TRUE(info->sameAs == 0 || inMenus.contains(info->sameAs)) << id;
    }
    // Every command that is neither in a menu nor on the toolbar would be
    // unreachable.
    std::set<CommandId> onToolbar(toolbarLayout().begin(), toolbarLayout().end());
    // A command found neither in a menu nor on the toolbar fails here.
    for (const CommandInfo& info : mainWindowCommands())
        EXPECT_TRUE(inMenus.contains(info.id) || onToolbar.contains(info.id)) << info.id;
}

// The letter after '&' opens an item with one key press only where no other
// item of the same menu (or submenu) has it.
TEST(CommandTable, EachMenusItemsHaveLettersOfTheirOwn) {
    // Returns the lowercased character after the first '&', so 'F' and 'f' clash; returns '\0'
    // when there is no '&' or it ends the text.
    const auto letter = [](std::string_view text) {
        const std::size_t at = text.find('&');
        return at == std::string_view::npos || at + 1 >= text.size()
                   ? '\0'
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
    };
    for (const MenuSpec& menu : menuLayout()) {
        // One map per open menu level: a submenu's own letter goes into its parent's level before
        // the new level is pushed, and the level is dropped at the submenu's end.
        std::vector<std::map<char, std::string_view>> levels(1);
        for (const MenuItem& item : menu.items) {
            std::string_view text;
            if (item.kind == MenuItemKind::Command) text = findCommand(item.id)->text;
            if (item.kind == MenuItemKind::SubmenuBegin) text = item.title;
            if (const char key = letter(text); key != '\0') {
                const auto [at, added] = levels.back().emplace(key, text);
                EXPECT_TRUE(added) << menu.title << ": " << text << " and " << at->second;
            }
            if (item.kind == MenuItemKind::SubmenuBegin) levels.emplace_back();
            if (item.kind == MenuItemKind::SubmenuEnd) levels.pop_back();
        }
    }
}

TEST(ShellTexts, TitleAndInstrumentBoxFollowTheModule) {
    Module module;
    module.currentSong().setName("Tune");
    EXPECT_EQ(windowTitle(&module), "Tune - Sonorix V" + shortVersionText());
    EXPECT_EQ(windowTitle(nullptr), "<no song loaded> - Sonorix V" + shortVersionText());
    // Exactly three characters follow the first '.' of the short version.
    EXPECT_EQ(shortVersionText().size(), shortVersionText().find('.') + 4); // three digits

    // Slots are shown counted from 1 in two-digit uppercase hex: slot 9 reads 0A and slot 62 reads
    // 3F. An empty slot is "<empty>", and a sample with no name is "<unnamed>".
    EXPECT_EQ(instrumentBoxText(module, 0), "01: <empty>");
    module.setSampleData(9, std::make_unique<SampleData>(16, false, true));
    EXPECT_EQ(instrumentBoxText(module, 9), "0A: <unnamed>");
    module.instrument(62).setName("Bass");
    EXPECT_EQ(instrumentBoxText(module, 62), "3F: Bass");
}

TEST(ShellTexts, SaveAsProposesAFileNameFromTheSongName) {
    // Folder separators, colons and wildcards become '_', and surrounding spaces and dots are
    // trimmed. The placeholder, an empty name or a name of only slashes gives Untitled.srx.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<unnamed>", "Untitled.srx"}, // a new song's placeholder
        {"", "Untitled.srx"},          // no name at all
        {"Space Debris", "Space Debris.srx"},
        {"AC/DC: Live?", "AC_DC_ Live_.srx"}, // no folder, no wildcard
        {" .hidden. ", "hidden.srx"},         // no hidden file, no trailing dot
        {"///", "Untitled.srx"},
    };
    for (const auto& [song, file] : cases)
        EXPECT_EQ(proposedModuleFileName(song), file) << song;
}

} // namespace
} // namespace sx

namespace sx {
namespace {

TEST(InstrumentInfo, OneLinePerKindOfSlot) {
    Module module;
    module.setSampleData(0, std::make_unique<SampleData>(300, true, true));
    module.setSampleData(1, std::make_unique<SampleData>(12, false, false));
    module.instrument(2).setMidiChannel(10);
    module.instrument(2).setMidiPreset(5);
    module.instrument(2).setMidiBank(2);
    // Sample slots show layout and length. A slot with MIDI settings shows channel 10 and bank 2
    // with preset 5 padded to three digits. An empty or out-of-range slot gives empty text.
    EXPECT_EQ(instrumentInfoText(module, 0, 0), "Stereo 16-bit L: 300");
    EXPECT_EQ(instrumentInfoText(module, 1, 0), "Mono 8-bit L: 12");
    EXPECT_EQ(instrumentInfoText(module, 2, 1), "MIDI D2 C10 P2/005");
    EXPECT_EQ(instrumentInfoText(module, 3, 0), "");
    EXPECT_EQ(instrumentInfoText(module, 99, 0), "");
}

} // namespace
} // namespace sx
