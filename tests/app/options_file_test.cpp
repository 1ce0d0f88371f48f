/*
 * Tests the text options file in both directions. formatOptionsFile turns an Options table into CR
 * LF lines between a "#Sonorix_options" header and "#End". readOptionsStream parses such text from
 * a MemoryByteSource back into a table, and Options::readFile and writeFile carry the same format
 * to and from disk. The read tests pin down number parsing, clamping, header and end markers,
 * splitting of long lines and change handlers. The disk fixture covers file permissions, kinds of
 * file that are refused, the size limit and the hand-over of programmable keys files.
 */
#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/options_file.h"
#include "app/options/plain_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sx {
namespace {

// Put in front of every read case so that the option lines after it are read at all, since lines
// before a header are ignored.
const std::string kHeader = "#Sonorix_options\r\n";

// Reads `text` into `table`; returns the error text, or "" when none.
std::string readText(Options& table, const std::string& text) {
    MemoryByteSource source(text);
    try {
        // The name "test.cfg" is only used in error texts, as the header test expects in its
        // message.
        readOptionsStream(table, source, "test.cfg");
    } catch (const SX_Error& error) {
        // Turning the exception into its text lets each test check success by comparing with ""
        // and see the message when a read fails.
        return error.text();
    }
    return {};
}

// Splits on CR LF only, so a bare LF stays inside a line. For "a\r\nb\r\n" it gives {"a", "b"} and
// start ends at 6, the text size. Any trailing piece without CR LF leaves start short of the size
// and fails the check below.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each step skips the two separator characters so the next search starts after them.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text does not end in CR LF";
    return out;
}

TEST(OptionsFileWrite, DefaultFileHasEverySavedRowInOrder) {
    Options table;
    const std::string text = formatOptionsFile(table);
    // The first LF sits one place after the first CR LF only when that LF is part of a CR LF pair.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    const auto written = lines(text);
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written.front(), "#Sonorix_options");
    EXPECT_EQ(written.back(), "#End");
    // Every row, minus the two position rows (nothing placed) and the three
    // toolbar states, plus header and end.
    std::size_t rows = 0;
    for (const auto& group : table.groups())
        rows += group->rows.size();
    EXPECT_EQ(written.size(), rows - 2 - 3 + 2);
    // The first written row is the first row of the first group, so rows are written in table
    // order.
    EXPECT_EQ(written[1], "Transpose: Out of Range Notes = 0x0");

    // Rows whose minimum is not negative come out in hex with 0x, such as 32768 as 0x8000. Filter
    // / Gain has a negative minimum, so it comes out as decimal "0". Text rows write their own
    // form: an empty directory is written as a pair of quotes, and the font is written as Default.
    for (const char* expected : {
             "Playback: Buffer Size = 0x8000",
             "Sample Editor: Filter / Gain = 0",
             "Synth Editor: Stretch / Stretch by = 0",
             "Display Options: Color/Background = 0xFFFFFF",
             "Sample Editor: Record / Duration = 0x186A0",
             "Misc Options: Default Module Directory = \"\"",
             "Display Options: Tracker Font = Default",
         })
        EXPECT_NE(std::find(written.begin(), written.end(), expected), written.end()) << expected;
    // rfind with position 0 is true only when the line starts with the text. The rows named Edit,
    // Spacing and Chord are not saved, and the position tables write no line while nothing is
    // placed.
    for (const char* absent :
         {"Edit = ", "Spacing = ", "Chord = ", "DialogPosition", "WindowPosition"})
        for (const std::string& line : written)
            EXPECT_NE(line.rfind(absent, 0), 0u) << line;
}

// Keyboard: Spacing Value has no range, so -2 is written as its 32-bit pattern 0xFFFFFFFE. Compand
// / Level keeps -1000 after clamping, so its minimum is at most -1000, and a negative minimum
// means the value is written in decimal.
TEST(OptionsFileWrite, NegativeValuesAreHexUnlessTheMinimumIsNegative) {
    Options table;
    table.set(optkey::KeyboardSpacingValue, -2);
    table.set(optkey::SampleEditorCompandLevel, -1000);
    const std::string text = formatOptionsFile(table);
    // Searching with CR LF on both sides matches a whole line, not part of a longer name.
    EXPECT_NE(text.find("\r\nKeyboard: Spacing Value = 0xFFFFFFFE\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSample Editor: Compand / Level = -1000\r\n"), std::string::npos);
}

TEST(OptionsFileRoundTrip, WritingThenReadingReproducesEverySavedValue) {
    Options source;
    source.set(optkey::KeyboardSpacingValue, -2);
    // The largest 32-bit value; it must survive both the hex writing and the read.
    source.set(optkey::SampleEditorNewLength, 2147483647);
    source.set(optkey::DisplayColorBackground, 0x123456);
    source.set(optkey::SampleEditorAdjustDcLevel, -128);
    // ToolbarEdit is not saved, so the copy keeps its default of 0, as checked below.
    source.set(optkey::ToolbarEdit, 1); // not saved
    source.set(optkey::SampleEditorAddWorkspaceSamples, 5);
    source.dialogPositions().findByName("Tempo")->x = -5;
    source.dialogPositions().findByName("Tempo")->y = 7;
    // The blank inside the path checks that quoted text keeps its blanks on the way back.
    source.defaultDirectories().set(DefaultDirectories::Which::Instrument, "/home/u/inst ruments");
    source.trackerFont().set({false, "Fixedsys Excelsior", 9, -12});

    Options copy;
    ASSERT_EQ(readText(copy, formatOptionsFile(source)), "");
    // Comparing the two files checks every saved value at once, including the dialog position, the
    // directory and the font, which have no get by key.
    EXPECT_EQ(formatOptionsFile(copy), formatOptionsFile(source));
    EXPECT_EQ(copy.get(optkey::KeyboardSpacingValue), -2);
    EXPECT_EQ(copy.get(optkey::DisplayColorBackground), 0x123456);
    EXPECT_EQ(copy.get(optkey::ToolbarEdit), 0);

    // The file of defaults (options --defaults) reads back as itself.
    const Options defaults;
    Options back;
    // A table of defaults must read back without an error and write the same file again.
    ASSERT_EQ(readText(back, formatOptionsFile(defaults)), "");
    EXPECT_EQ(formatOptionsFile(back), formatOptionsFile(defaults));
}

// Each case: the option lines after the header, the key, the value read.
struct ReadCase {
    const char* what;
    std::string lines;
    std::uint32_t key;
    std::int32_t expected;
};

TEST(OptionsFileRead, NumbersAreParsedAndClamped) {
    // Buffer Size lies in 4096..1048576, so 100 becomes 4096 and 0x200000 (2097152) becomes
    // 1048576. In "-0x10" the minus and the 0 are read and parsing stops at the x, which gives 0.
    // 0xFFFFFFFF is taken as a 32-bit pattern and gives -1. Octaves and Spacing Value both default
    // to 2, so an expected 2 means the line was ignored. "# END" and "#ENDING" are comments.
    // "#End" in any case, alone or followed by a blank and more words, stops the read.
    const ReadCase cases[] = {
        {"clamped up", "Playback: Buffer Size = 100\r\n", optkey::PlaybackBufferSize, 4096},
        {"hex clamped down", "Playback: Buffer Size = 0x200000\r\n", optkey::PlaybackBufferSize,
         1048576},
        {"negative clamped", "Volume Echo: Distance = -3\r\n", optkey::VolumeEchoDistance, 1},
        {"minus then hex is 0", "Keyboard: Spacing Value = -0x10\r\n", optkey::KeyboardSpacingValue,
         0},
        {"upper-case X, lower-case digits", "Keyboard: Spacing Value = 0Xab\r\n",
         optkey::KeyboardSpacingValue, 0xAB},
        {"full 32-bit hex", "Keyboard: Spacing Value = 0xFFFFFFFF\r\n",
         optkey::KeyboardSpacingValue, -1},
        {"stops at a stray character", "Keyboard: Spacing Value = 12abc\r\n",
         optkey::KeyboardSpacingValue, 12},
        {"no digits give 0", "Keyboard: Spacing Value = many\r\n", optkey::KeyboardSpacingValue, 0},
        {"huge decimal saturates", "Keyboard: Spacing Value = 99999999999999\r\n",
         optkey::KeyboardSpacingValue, 2147483647},
        {"colour read back", "Display Options: Color/Background = 0xFFFFFF\r\n",
         optkey::DisplayColorBackground, 16777215},
        {"blanks around =", "Keyboard: Octaves \t =\t 5\r\n", optkey::KeyboardOctaves, 5},
        {"no blanks at all", "Keyboard: Octaves=4\n", optkey::KeyboardOctaves, 4},
        {"bare LF line ends", "Keyboard: Octaves = 3\nKeyboard: Spacing Value = 9\n",
         optkey::KeyboardSpacingValue, 9},
        {"name case matters", "keyboard: spacing value = 9\r\n", optkey::KeyboardSpacingValue, 2},
        {"leading blank is part of the name", " Keyboard: Octaves = 5\r\n", optkey::KeyboardOctaves,
         2},
        {"unknown names and lines without = ignored",
         "Keyboard: Nothing = 5\r\nKeyboard: Octaves 5\r\nKeyboard: Octaves = 6\r\n",
         optkey::KeyboardOctaves, 6},
        {"not-saved rows are still read", "Edit = 1\r\n", optkey::ToolbarEdit, 1},
        {"a former name", "Playback: DirectSound Device = 3\r\n", optkey::PlaybackOutputDevice, 3},
        {"last line without line end", "Keyboard: Octaves = 7", optkey::KeyboardOctaves, 7},
        {"comment lines", "#comment = 3\r\n# END\r\nKeyboard: Octaves = 8\r\n",
         optkey::KeyboardOctaves, 8},
        {"#ENDING is a comment", "#ENDING\r\nKeyboard: Octaves = 8\r\n", optkey::KeyboardOctaves,
         8},
        {"#end in any case stops", "#eNd\r\nKeyboard: Octaves = 8\r\n", optkey::KeyboardOctaves, 2},
        {"#END followed by words stops", "#END of file\r\nKeyboard: Octaves = 8\r\n",
         optkey::KeyboardOctaves, 2},
    };
    // A fresh table for each case, so an ignored line shows up as the default and no earlier case
    // can leak in.
    for (const ReadCase& c : cases) {
        Options table;
        EXPECT_EQ(readText(table, kHeader + c.lines), "") << c.what;
        EXPECT_EQ(table.get(c.key), c.expected) << c.what;
    }
}

// Reading calls the handler for each matching line. A handler that throws OptFuncInvalidValue
// rejects the value but does not make the read fail: the read still returns "", and the row keeps
// the 1 from the first line.
TEST(OptionsFileRead, ReadingRunsTheChangeHandlerWhichMayReject) {
    Options table;
    int calls = 0;
    table.setHandler(optkey::MidiOldPort, [&](OptionEntry& row) {
        ++calls;
        if (row.value() > 1) throw OptFuncInvalidValue();
    });
    ASSERT_EQ(readText(table, kHeader + "MIDI Settings: Old Port = 1\r\n"
                                        "MIDI Settings: Old Port = 4\r\n"),
              "");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(table.get(optkey::MidiOldPort), 1);
}

TEST(OptionsFileRead, HeaderIsNeededAndRecognisedInAnyCase) {
    {
        Options table;
        // A file with only a header and an end reads cleanly and changes nothing.
        EXPECT_EQ(readText(table, "#Sonorix_options\r\n#End\r\n"), "");
        EXPECT_EQ(formatOptionsFile(table), formatOptionsFile(Options()));
    }
    {
        Options table;
        // The header is matched in any case and may have a blank and more words after it. Lines
        // above the header are skipped.
        EXPECT_EQ(readText(table, "Keyboard: Octaves = 5\r\n#SONORIX_OPTIONS trailing\r\n"
                                  "Keyboard: Spacing Value = 5\r\n"),
                  "");
        EXPECT_EQ(table.get(optkey::KeyboardOctaves), 2); // before the header: ignored
        EXPECT_EQ(table.get(optkey::KeyboardSpacingValue), 5);
    }
    // All four texts fail as invalid: there is no header, the header comes only after #End, the
    // text is empty, or the header runs on into other characters without a blank.
    for (const char* text :
         {"Keyboard: Octaves = 5\r\nPlayback: Smoothing = 1\r\n",
          "Keyboard: Octaves = 5\r\n#End\r\n#Sonorix_options\r\n", "", "#Sonorix_optionsX\r\n"}) {
        Options table;
        EXPECT_EQ(readText(table, text), "File \"test.cfg\" is not a valid Sonorix config file.")
            << text;
        // The line before the failure is not applied either, so a rejected file leaves the
        // defaults.
        EXPECT_EQ(table.get(optkey::KeyboardOctaves), 2);
    }
}

TEST(OptionsFileRead, LongLinesAreSplitAndTheCharacterAfter299Dropped) {
    // 299 characters that end in a valid option line, then one dropped
    // character, then a 100-character line that is itself an option line.
    const std::string option = "Keyboard: Octaves = 5";
    // The option line is 21 characters, so 278 '#' characters in front of it give a piece of
    // exactly 299.
    const std::string first = std::string(299 - option.size(), '#') + option;
    std::string second = "Keyboard: Spacing Value = 7";
    // "Keyboard: Spacing Value = 7" is 27 characters; 73 trailing blanks bring it to 100 and must
    // not spoil the value 7.
    second += std::string(100 - second.size(), ' ');
    {
        Options table;
        // The first character is replaced by '#' so the first 299-character piece is a comment.
        // The 'X' is the dropped 300th character, and the second line starts right after it.
        ASSERT_EQ(readText(table, kHeader + "#" + first.substr(1) + "X" + second + "\r\n"), "");
        EXPECT_EQ(table.get(optkey::KeyboardOctaves), 2); // the first piece is a comment
        EXPECT_EQ(table.get(optkey::KeyboardSpacingValue), 7);
    }
    {
        // A name longer than 280 characters is cut and matches nothing.
        Options table;
        // 281 + 21 = 302 characters, so this line is also longer than one 299-character piece.
        const std::string longName = std::string(281, 'x') + "Keyboard: Octaves = 5\r\n";
        ASSERT_EQ(readText(table, kHeader + longName), "");
        EXPECT_EQ(table.get(optkey::KeyboardOctaves), 2);
    }
}

// Gives each test its own empty folder under the temp directory, named by process id and test
// name, so runs and tests do not share files. SetUp clears any leftovers first.
class OptionsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("sx_options_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static void put(const std::string& file, const std::string& bytes) {
        // Binary mode writes the bytes unchanged, so CR LF and zero bytes reach the file exactly
        // as given.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs any callable and returns the SX_Error text it throws, or "" when nothing is thrown.
    // Other exceptions pass through.
    static std::string errorOf(auto&& action) {
        try {
            action();
        } catch (const SX_Error& error) {
            return error.text();
        }
        return {};
    }
    std::filesystem::path dir_;
};

TEST_F(OptionsFileOnDisk, WriteReplacesTheFileKeepingItsPermissions) {
    const std::string file = path("Sonorix.cfg");
    put(file, "old contents");
    ::chmod(file.c_str(), 0640);
    Options table;
    table.set(optkey::KeyboardOctaves, 6);
    table.writeFile(file);
    EXPECT_EQ(get(file), formatOptionsFile(table));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A single entry in the folder means writing left no extra file beside the options file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1); // no temp left

    Options back;
    back.readFile(file);
    EXPECT_EQ(back.get(optkey::KeyboardOctaves), 6);
}

TEST_F(OptionsFileOnDisk, FileErrorsCarryTheFileName) {
    Options table;
    const std::string missing = path("missing.cfg");
    // Both a missing file to read and a folder that does not exist for writing give the same
    // message with the full path.
    EXPECT_EQ(errorOf([&] { table.readFile(missing); }), "Can't open file \"" + missing + "\".");
    const std::string nowhere = path("no/such/dir/Sonorix.cfg");
    EXPECT_EQ(errorOf([&] { table.writeFile(nowhere); }), "Can't open file \"" + nowhere + "\".");
    // Only regular files are read: a folder, a device or a FIFO that no one
    // writes to is refused at once.
    const std::string fifo = path("fifo.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never ends and opening a FIFO with no writer would wait, so these files must be
    // refused before any reading starts.
    for (const std::string& other : {dir_.string(), std::string("/dev/zero"), fifo})
        EXPECT_EQ(errorOf([&] { table.readFile(other); }), "Can't open file \"" + other + "\".");
    const std::string notConfig = path("notes.txt");
    put(notConfig, "hello\n");
    EXPECT_EQ(errorOf([&] { table.readFile(notConfig); }),
              "File \"" + notConfig + "\" is not a valid Sonorix config file.");
}

TEST_F(OptionsFileOnDisk, OnlyTheFirstMegabyteIsRead) {
    // A setting past the first MiB is never reached, however the file goes on.
    const std::string file = path("huge.cfg");
    std::string text = "#Sonorix_options\nKeyboard: Octaves = 5\n";
    // kMaxBytes line breaks after the first two lines push the second setting past the limit. The
    // read still raises no error, since an exception here would fail the test.
    text.append(PlainFileReader::kMaxBytes, '\n');
    text += "Keyboard: Octaves = 7\n";
    put(file, text);
    Options table;
    table.readFile(file);
    EXPECT_EQ(table.get(optkey::KeyboardOctaves), 5);
}

TEST_F(OptionsFileOnDisk, ProgrammableKeysFilesAreHandedOver) {
    const std::string keys = path("ProgKeys.cfg");
    // "SXK1" followed by four zero bytes. The length 8 is given because the literal's zeros would
    // otherwise end the string.
    put(keys, std::string("SXK1\0\0\0\0", 8));
    Options table;
    // With no programmable keys reader set, such a file is just an invalid options file.
    EXPECT_EQ(errorOf([&] { table.readFile(keys); }),
              "File \"" + keys + "\" is not a valid Sonorix config file.");
    std::string handed;
    table.setProgrammableKeysReader([&](const std::string& p) { handed = p; });
    // Once a reader is set, the path goes to it and readFile reports no error.
    EXPECT_EQ(errorOf([&] { table.readFile(keys); }), "");
    EXPECT_EQ(handed, keys);

    // A file that merely starts like one is read as options from its start.
    const std::string options = path("short.cfg");
    put(options, "#Sonorix_options\nKeyboard: Octaves = 4\n");
    handed.clear();
    table.readFile(options);
    // A real options file must not reach the keys reader.
    EXPECT_EQ(handed, "");
    EXPECT_EQ(table.get(optkey::KeyboardOctaves), 4);
}

} // namespace
} // namespace sx
