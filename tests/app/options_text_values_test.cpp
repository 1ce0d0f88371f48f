/*
 * Tests the options whose values are text rather than plain numbers. These are the dialog and
 * window position tables, the tracker font and the default directories. Each test writes them with
 * formatOptionsFile and reads them back through readOptionsStream, checking which forms are
 * accepted, clamped or ignored. The file also covers where the user options file is placed and how
 * startup reading and saving deal with missing or broken files. readText here does not catch
 * SX_Error, so a read that fails makes the test fail.
 */
#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/options_file.h"
#include "app/options/options_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace sx {
namespace {

void readText(Options& table, const std::string& lines) {
    const std::string text = "#Sonorix_options\r\n" + lines;
    MemoryByteSource source(text);
    readOptionsStream(table, source, "test.cfg");
}

bool hasLine(const Options& table, const std::string& line) {
    // Looks for a whole line bounded by CR LF, so a name that is only the start of a longer line
    // does not match.
    return formatOptionsFile(table).find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(DialogPositions, TableStartsUnplacedWithSizedDialogsMarked) {
    Options table;
    const auto& rows = table.dialogPositions().rows();
    EXPECT_EQ(rows.front().name, "About");
    EXPECT_EQ(rows.back().name, "Sample Editor Plugin");
    int sized = 0;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.placed());
        // No row starts placed, and each row's width equals its height. The widths add up to 8.
        EXPECT_EQ(row.width, row.height);
        sized += row.width;
    }
    EXPECT_EQ(sized, 8);
    // Lookup by name ignores case, so "song list" finds the dialog.
    EXPECT_EQ(table.dialogPositions().findByName("song list")->width, 1);
    EXPECT_EQ(table.dialogPositions().findByResource(1)->name, "About");
}

TEST(DialogPositions, PlacedDialogsRoundTripAndOthersWriteNothing) {
    Options table;
    auto& dialogs = table.dialogPositions();
    auto* tempo = dialogs.findByName("Tempo");
    tempo->x = -20;
    tempo->y = 30;
    // A dialog counts as placed only when both x and y are set, so this one writes no line.
    dialogs.findByName("About")->x = 5; // y unset: not written
    // The fields are name, x, y, width and height. Width and height stay 0 because Tempo's size
    // was never set.
    EXPECT_TRUE(hasLine(table, "DialogPosition = \"Tempo\",-20,30,0,0"));
    EXPECT_EQ(formatOptionsFile(table).find("\"About\""), std::string::npos);

    Options copy;
    readText(copy, formatOptionsFile(table));
    EXPECT_EQ(copy.dialogPositions().findByName("Tempo")->x, -20);
    EXPECT_EQ(copy.dialogPositions().findByName("Tempo")->y, 30);
    EXPECT_FALSE(copy.dialogPositions().findByName("About")->placed());
}

TEST(DialogPositions, ReadFormsAndMalformedLines) {
    Options table;
    // Accepted lines: a name in any case and a name without quotes. Ignored lines: only three
    // numbers, an unknown dialog, and a blank before the comma.
    readText(table, "DialogPosition = \"block list\",1,2,300,400\r\n" // any case
                    "DialogPosition = Tempo,3,4,0,0\r\n"              // unquoted
                    "DialogPosition = \"Transpose\",5,6,7\r\n"        // three numbers
                    "DialogPosition = \"Nope\",1,1,1,1\r\n"           // unknown dialog
                    "DialogPosition = \"Effects\" ,1,1,1,1\r\n"       // blank before comma
                    "DialogPosition = \"Annotation\",1,2,-5,70000\r\n");
    auto& d = table.dialogPositions();
    const auto* list = d.findByName("Block List");
    EXPECT_EQ(list->x, 1);
    EXPECT_EQ(list->height, 400);
    EXPECT_EQ(d.findByName("Tempo")->y, 4);
    EXPECT_FALSE(d.findByName("Transpose")->placed());
    EXPECT_FALSE(d.findByName("Effects")->placed());
    const auto* note = d.findByName("Annotation");
    // -5 rises to 0 and 70000 falls to 65535.
    EXPECT_EQ(note->width, 0); // sizes are kept within 0..65535
    EXPECT_EQ(note->height, 65535);
}

TEST(WindowPositions, WrittenWhenPlacedOrMaximisedAndReadBack) {
    Options table;
    auto& windows = table.windowPositions();
    EXPECT_EQ(windows.rows().front().name, "Main");
    EXPECT_EQ(windows.findByNumber(WindowPositionTable::kMain)->name, "Main");
    EXPECT_EQ(windows.findByNumber(6)->name, "Instrument List");
    EXPECT_EQ(formatOptionsFile(table).find("WindowPosition"), std::string::npos);

    windows.findByName("Main")->maximised = true; // never placed: x and y written as 0
    auto* editor = windows.findByName("Sample Editor");
    editor->x = 10;
    editor->y = -4;
    editor->width = 640;
    editor->height = 480;
    // Window lines carry a sixth field for maximised. Being maximised alone is enough for the
    // window to be written.
    EXPECT_TRUE(hasLine(table, "WindowPosition = \"Main\",0,0,0,0,1"));
    EXPECT_TRUE(hasLine(table, "WindowPosition = \"Sample Editor\",10,-4,640,480,0"));

    Options copy;
    // The extra line has only four numbers, so it must leave Instrument Pool unplaced.
    readText(copy, formatOptionsFile(table) + "WindowPosition = \"Instrument Pool\",1,2,3,4\r\n");
    auto& back = copy.windowPositions();
    EXPECT_TRUE(back.findByName("main")->maximised);
    EXPECT_EQ(back.findByName("Sample Editor")->y, -4);
    EXPECT_EQ(back.findByName("Sample Editor")->width, 640);
    EXPECT_FALSE(back.findByName("Sample Editor")->maximised);
    EXPECT_FALSE(back.findByName("Instrument Pool")->placed()); // four numbers: ignored
}

TEST(TrackerFont, TextForms) {
    struct Case {
        const char* value;
        bool isDefault;
        const char* face;
        std::int32_t points, height;
    };
    // The form is face/points/height with optional surrounding quotes. A face of up to 32
    // characters is kept, and numbers may have a leading '+' or blank. A face of 33 characters, an
    // empty face, a missing or non-numeric number, or no slashes leave the font at its default.
    const Case cases[] = {
        {"Courier New/10/-13", false, "Courier New", 10, -13},
        {"\"Lucida Console/9/12\"", false, "Lucida Console", 9, 12}, // quotes stripped
        {"A/+1/ 2", false, "A", 1, 2},
        {"12345678901234567890123456789012/8/8", false, "12345678901234567890123456789012", 8, 8},
        {"123456789012345678901234567890123/8/8", true, "", 0, 0}, // face of 33: ignored
        {"/8/8", true, "", 0, 0},
        {"Courier/8", true, "", 0, 0},
        {"Courier/x/8", true, "", 0, 0},
        {"Courier", true, "", 0, 0},
    };
    for (const Case& c : cases) {
        Options table;
        readText(table, std::string("Display Options: Tracker Font = ") + c.value + "\r\n");
        const TrackerFontChoice& font = table.trackerFont().choice();
        EXPECT_EQ(font.isDefault, c.isDefault) << c.value;
        EXPECT_EQ(font.face, c.face) << c.value;
        EXPECT_EQ(font.points, c.points) << c.value;
        EXPECT_EQ(font.height, c.height) << c.value;
    }
}

TEST(TrackerFont, DefaultResetsOnlyWhenSpelledExactly) {
    Options table;
    int changes = 0;
    table.trackerFont().setListener([&] { ++changes; });
    table.trackerFont().set({false, "Terminal", 12, 16});
    EXPECT_TRUE(hasLine(table, "Display Options: Tracker Font = Terminal/12/16"));
    // Only "Default" with exactly that spelling resets the font. "default" has no slashes, so it
    // is ignored and Terminal stays.
    readText(table, "Display Options: Tracker Font = default\r\n");
    EXPECT_FALSE(table.trackerFont().choice().isDefault);
    readText(table, "Display Options: Tracker Font = Default\r\n");
    EXPECT_TRUE(table.trackerFont().choice().isDefault);
    EXPECT_TRUE(hasLine(table, "Display Options: Tracker Font = Default"));
    // Two changes: the set to Terminal and the reset by "Default". The ignored line calls no
    // listener.
    EXPECT_EQ(changes, 2);
}

TEST(DefaultDirectories, QuotedPathsAndEmptyTexts) {
    using Which = DefaultDirectories::Which;
    Options table;
    std::vector<Which> changed;
    table.defaultDirectories().setListener([&](Which which) { changed.push_back(which); });
    // Surrounding quotes are removed, while a lone quote inside an unquoted path is kept. The
    // empty quoted value on the last line leaves the Module directory unchanged and calls no
    // listener, so only two changes are recorded.
    readText(table, "Misc Options: Default Module Directory = \"/music/mods\"\r\n"
                    "Misc Options: Default Instrument Directory = /samples \"raw\r\n"
                    "Misc Options: Default Module Directory = \"\"\r\n");
    EXPECT_EQ(table.defaultDirectories().get(Which::Module), "/music/mods");
    EXPECT_EQ(table.defaultDirectories().get(Which::Instrument), "/samples \"raw");
    EXPECT_EQ(changed, (std::vector<Which>{Which::Module, Which::Instrument}));
    EXPECT_TRUE(hasLine(table, "Misc Options: Default Module Directory = \"/music/mods\""));
}

TEST(TextValues, ValuesThatCannotBeReadBackAreWrittenEmpty) {
    using Which = DefaultDirectories::Which;
    Options table;
    // A folder name with a line break, or one too long for a line, would read
    // back as another option.
    table.defaultDirectories().set(Which::Module, "/tmp/x\nKeyboard: Octaves = 5");
    table.defaultDirectories().set(Which::Instrument,
                                   "/" + std::string(260, 'a') + "Keyboard: Octaves = 5");
    // A CR inside the face would also break the line, so the font is written empty as well.
    table.trackerFont().set({false, "Bad\rFace", 1, 2});
    const std::string text = formatOptionsFile(table);
    EXPECT_TRUE(hasLine(table, "Misc Options: Default Module Directory = "));
    EXPECT_TRUE(hasLine(table, "Misc Options: Default Instrument Directory = "));
    EXPECT_TRUE(hasLine(table, "Display Options: Tracker Font = "));

    Options copy;
    readText(copy, text);
    // Reading the file back finds no stray Octaves line, so the row stays at its default 2.
    EXPECT_EQ(copy.get(optkey::KeyboardOctaves), 2);
    EXPECT_EQ(copy.defaultDirectories().get(Which::Module), "");
    EXPECT_TRUE(copy.trackerFont().choice().isDefault);

    // The longest folder that fits is kept whole.
    const std::string longest = "/" + std::string(299 - 44, 'b');
    table.defaultDirectories().set(Which::Module, longest);
    const std::string fits = formatOptionsFile(table);
    readText(copy, fits);
    EXPECT_EQ(copy.defaultDirectories().get(Which::Module), longest);
}

TEST(OptionsLocation, UserFileFollowsTheXdgRules) {
    // An absolute XDG_CONFIG_HOME is used as given. An unset, empty or relative one falls back to
    // .config under the home folder. Without either, only the bare file name is left.
    EXPECT_EQ(userOptionsFilePath("/xdg", "/home/u"), "/xdg/sonorix/Sonorix.cfg");
    EXPECT_EQ(userOptionsFilePath(nullptr, "/home/u"), "/home/u/.config/sonorix/Sonorix.cfg");
    EXPECT_EQ(userOptionsFilePath("", "/home/u"), "/home/u/.config/sonorix/Sonorix.cfg");
    EXPECT_EQ(userOptionsFilePath("relative", "/home/u"), "/home/u/.config/sonorix/Sonorix.cfg");
    EXPECT_EQ(userOptionsFilePath(nullptr, nullptr), "Sonorix.cfg");
}

TEST(OptionsLocation, SaveSettingsCreatesTheFolderAndStartupSwallowsErrors) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("sx_options_location_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto file = dir / "sonorix" / "Sonorix.cfg";
    Options table;
    // A missing file makes readStartupOptions return false instead of throwing.
    EXPECT_FALSE(readStartupOptions(table, file)); // not there yet
    table.set(optkey::KeyboardOctaves, 7);
    // saveSettings must create the missing sonorix folder before writing.
    saveSettings(table, file);
    Options back;
    EXPECT_TRUE(readStartupOptions(back, file));
    EXPECT_EQ(back.get(optkey::KeyboardOctaves), 7);

    // Overwriting the file without a header makes it invalid, and startup reading reports that
    // with false rather than an error.
    std::ofstream(file, std::ios::binary) << "Keyboard: Octaves = 3\n"; // no header
    Options broken;
    EXPECT_FALSE(readStartupOptions(broken, file));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sx
