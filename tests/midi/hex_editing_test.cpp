/*
 * Tests the hex editor for a stored MIDI message. HexFixture puts one message into a song of a
 * ModuleEditor. The HexEditor turns digits, deletes and pastes into edit operations against the
 * module, and the editor performs them so undo and redo can be checked. The HexEditor keeps the
 * caret, digit, selection and insert mode itself, and each call passes it the message length or
 * the module it acts on. Other tests cover parsing hex text, caret motions over a fixed length and
 * row width, and mapping a click's row and column in the dump to a byte and digit.
 */
#include "midi/messages/hex_editing.h"

#include "edit/module_editor.h"
#include "model/midi_message.h"
#include "model/module.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A song with one message, shown in a hex editor.
struct HexFixture {
    // The editor owns the module that holds the message; every edit goes through its perform, undo
    // and redo.
    ModuleEditor editor;
    HexEditor hex;
    // The message is appended to the current song, and the hex editor is aimed at it as {0, 0}:
    // song 0, message 0. bytes() reads through the same reference.
    explicit HexFixture(const Bytes& bytes) {
        auto message = std::make_unique<MidiMessage>();
        message->assign(bytes);
        editor.liveModule().currentSong().appendMidiMessage(std::move(message));
        hex.setMessage({0, 0});
    }
    // Looks the message up in the module each time, so it shows the bytes after whatever the
    // editor has done or undone.
    const Bytes& bytes() const { return findMessage(editor.module(), {0, 0})->data(); }
    std::uint32_t length() const { return static_cast<std::uint32_t>(bytes().size()); }
    // Each character is performed as its own edit. '0'-'9' and upper-case 'A'-'F' map to their
    // values: 'A' gives 10.
    void type(std::string_view digits) {
        for (const char c : digits)
            editor.perform(hex.typeDigit(editor.module(), c <= '9' ? c - '0' : c - 'A' + 10));
    }
    // Puts the caret on a byte and a digit, where 0 is the high digit and 1 the low one, without
    // selecting. The length lets the editor keep the caret within the message or on the place just
    // past it.
    void to(std::uint32_t byte, int digit = 0) { hex.moveTo({byte, digit}, false, length()); }
};

TEST(HexEditing, DigitsOverwriteOrInsertAndARunIsOneUndoStep) {
    struct Case {
        const char* name;
        bool insert;
        std::uint32_t at;
        const char* digits;
        Bytes after;
        // The byte the caret ends on. After a single digit typed, it stays on that byte at its low
        // digit.
        std::uint32_t caret;
        std::size_t steps = 1;
    };
    const Bytes original = {0xF0, 0x41, 0x10, 0xF7};
    // In insert mode a high digit adds a new byte whose low digit is zero. For example, "9" at
    // byte 0 gives 0x90 before the old first byte, and the caret stays on byte 0.
    const Case cases[] = {
        {"overwrite one byte", false, 1, "7F", {0xF0, 0x7F, 0x10, 0xF7}, 2},
        {"overwrite the high digit only", false, 1, "7", {0xF0, 0x71, 0x10, 0xF7}, 1},
        // Writing over the last byte, then appending: two steps.
        {"overwrite on past the end", false, 3, "0011", {0xF0, 0x41, 0x10, 0x00, 0x11}, 5, 2},
        {"insert two bytes", true, 1, "1234", {0xF0, 0x12, 0x34, 0x41, 0x10, 0xF7}, 3},
        {"insert a half byte", true, 0, "9", {0x90, 0xF0, 0x41, 0x10, 0xF7}, 0},
        {"append in insert mode", true, 4, "7E", {0xF0, 0x41, 0x10, 0xF7, 0x7E}, 5},
    };
    for (const Case& c : cases) {
        HexFixture f(original);
        f.hex.setInsertMode(c.insert);
        f.to(c.at);
        f.type(c.digits);
        EXPECT_EQ(f.bytes(), c.after) << c.name;
        EXPECT_EQ(f.hex.caret(), c.caret) << c.name;
        EXPECT_EQ(f.editor.history().undoSteps(), c.steps) << c.name;
        // Undoing exactly the counted steps must restore the original, which shows that no digit
        // was left outside them.
        for (std::size_t step = 0; step < c.steps; ++step)
            f.editor.undo();
        EXPECT_EQ(f.bytes(), original) << c.name;
        for (std::size_t step = 0; step < c.steps; ++step)
            f.editor.redo();
        EXPECT_EQ(f.bytes(), c.after) << c.name;
    }
    // Moving the caret between digits starts another step.
    HexFixture f(original);
    f.to(0);
    f.type("00");
    // Moving to byte 2 between the two runs ends the first undo step.
    f.to(2);
    f.type("22");
    EXPECT_EQ(f.bytes(), (Bytes{0x00, 0x41, 0x22, 0xF7}));
    EXPECT_EQ(f.editor.history().undoSteps(), 2u);
    // One undo takes back only the second run, 0x22 in byte 2, and leaves 0x00 in byte 0.
    f.editor.undo();
    EXPECT_EQ(f.bytes(), (Bytes{0x00, 0x41, 0x10, 0xF7}));
}

TEST(HexEditing, DeleteBackspaceAndTheSelection) {
    const Bytes original = {0xF0, 0x41, 0x10, 0x42, 0xF7};
    HexFixture f(original);
    f.to(1);
    f.editor.perform(f.hex.deleteForward(f.editor.module()));
    f.editor.perform(f.hex.deleteForward(f.editor.module())); // held down: one step
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x42, 0xF7}));
    EXPECT_EQ(f.hex.caret(), 1u);
    EXPECT_EQ(f.editor.history().undoSteps(), 1u);
    f.to(3); // past the end
    // The caret is at 3, which is the length after the deletes, so Backspace removes the last byte
    // and leaves the caret at the new end, 2.
    f.editor.perform(f.hex.deleteBackward(f.editor.module()));
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x42}));
    EXPECT_EQ(f.hex.caret(), 2u);
    // Backspace on a low digit takes the byte under the caret (a digit
    // typed in insert mode goes again).
    f.hex.setInsertMode(true);
    f.to(1);
    // In insert mode '3' adds byte 0x30 at 1 and leaves the caret on its low digit. This is the
    // situation the comment above describes.
    f.type("3");
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x30, 0x42}));
    f.editor.perform(f.hex.deleteBackward(f.editor.module()));
    EXPECT_EQ(f.bytes(), (Bytes{0xF0, 0x42}));
    EXPECT_EQ(f.hex.caret(), 1u);

    // A selection made with Shift goes whole; the last byte never does.
    HexFixture g(original);
    g.to(1);
    // Shift+Right steps one digit at a time, from byte 1 digit 0 to digit 1, then to byte 2 digit
    // 0. The selection covers bytes 1 and 2, which is the range {1, 3} with its end excluded.
    g.hex.move(HexMotion::Right, true, g.length(), 16);
    g.hex.move(HexMotion::Right, true, g.length(), 16);
    ASSERT_EQ(g.hex.selection(), (HexEditor::Range{1, 3}));
    // Copy text is the selected bytes as upper-case hex, separated by single spaces.
    EXPECT_EQ(g.hex.copyText(g.editor.module()), "41 10");
    g.editor.perform(g.hex.deleteBackward(g.editor.module()));
    EXPECT_EQ(g.bytes(), (Bytes{0xF0, 0x42, 0xF7}));
    // The delete also clears the selection.
    EXPECT_FALSE(g.hex.selection());
    g.hex.selectAll(g.length());
    EXPECT_EQ(g.hex.deleteForward(g.editor.module()), nullptr);
    // deleteForward makes no edit, and refusal() holds the text to show. The bytes stay as they
    // were.
    EXPECT_EQ(g.hex.refusal(), kKeepOneByteText);
    EXPECT_EQ(g.bytes(), (Bytes{0xF0, 0x42, 0xF7}));
    // A drag selects the bytes under both ends, whichever way it goes.
    g.to(2);
    // Dragging back from byte 2 to byte 0's low digit gives {0, 3}: byte 2, under the start of the
    // drag, is included.
    g.hex.moveTo({0, 1}, true, g.length());
    EXPECT_EQ(g.hex.selection(), (HexEditor::Range{0, 3}));
}

// With a click, overwrite mode replaces bytes from the caret and grows the message where the paste
// runs past the end, while insert mode puts the bytes in before the caret. With a selection, only
// the selected bytes are replaced. In each case the caret lands after the pasted bytes.
TEST(HexEditing, PasteGoesWhereTheModeAndSelectionSay) {
    const Bytes original = {0xF0, 0x41, 0x10, 0xF7};
    const Bytes pasted = {0x01, 0x02, 0x03};
    struct Case {
        const char* name;
        bool insert;
        std::uint32_t from, to; // selection by a drag from..to; equal: a click
        Bytes after;
        std::uint32_t caret;
    };
    const Case cases[] = {
        {"overwrite", false, 1, 1, {0xF0, 0x01, 0x02, 0x03}, 4},
        {"overwrite growing", false, 3, 3, {0xF0, 0x41, 0x10, 0x01, 0x02, 0x03}, 6},
        {"insert", true, 1, 1, {0xF0, 0x01, 0x02, 0x03, 0x41, 0x10, 0xF7}, 4},
        {"over a selection", false, 1, 2, {0xF0, 0x01, 0x02, 0x03, 0xF7}, 4},
    };
    for (const Case& c : cases) {
        HexFixture f(original);
        f.hex.setInsertMode(c.insert);
        f.to(c.from);
        // A drag from byte 1 to byte 2 selects {1, 3}, so three pasted bytes replace two and the
        // message grows by one.
        if (c.to != c.from) f.hex.moveTo({c.to, 0}, true, f.length());
        f.editor.perform(f.hex.paste(f.editor.module(), pasted));
        EXPECT_EQ(f.bytes(), c.after) << c.name;
        EXPECT_EQ(f.hex.caret(), c.caret) << c.name;
        EXPECT_EQ(f.editor.undoName(), "Paste Bytes") << c.name;
    }
    HexFixture f(original);
    // Pasting no bytes makes no edit and leaves kNoHexBytesText as the refusal.
    EXPECT_EQ(f.hex.paste(f.editor.module(), {}), nullptr);
    EXPECT_EQ(f.hex.refusal(), kNoHexBytesText);
}

// Blanks, commas, semicolons and line ends may separate bytes. A byte may carry 0x, $ or h marks,
// and a group of one digit is one byte. An unbroken run of digits is read in pairs. An odd run, a
// bad digit, or a mark without digits gives nullopt, while blank text gives an empty list rather
// than failure.
TEST(HexEditing, HexTextReadsTheUsualWritings) {
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"F0 41 10 F7", Bytes{0xF0, 0x41, 0x10, 0xF7}},
        {"f0,7e;7f\n09 01\r\nf7", Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"0xF0 $43 10h", Bytes{0xF0, 0x43, 0x10}},
        {"F04110F7", Bytes{0xF0, 0x41, 0x10, 0xF7}},
        {"1 2", Bytes{0x01, 0x02}},
        {"  ", Bytes{}},
        {"F0 4", Bytes{0xF0, 0x04}},
        {"F04", std::nullopt},
        {"F0 G1", std::nullopt},
        {"0x", std::nullopt},
        {"hello", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHexBytes(c.text), c.bytes) << c.text;
    // Two upper-case digits per byte, one space between bytes.
    EXPECT_EQ(hexBytesText(Bytes{0x00, 0x0A, 0xFF}), "00 0A FF");
}

TEST(HexEditing, CaretMotionsStayInsideTheMessage) {
    // 20 bytes, 8 a row: rows 0-7, 8-15, 16-19.
    struct Case {
        HexMotion motion;
        std::uint32_t from;
        int fromDigit;
        std::uint32_t to;
        int toDigit;
    };
    // Each case starts a fresh editor in a 20-byte message with 8 bytes a row and 2 rows a page,
    // where byte 20 is the place past the last byte. Down from 13 would reach 21, so it stops at
    // 20. Down from 17, in the last row, stays put. RowEnd on the last row stops on byte 19's low
    // digit, not on 20.
    const Case cases[] = {
        {HexMotion::Right, 3, 0, 3, 1},   {HexMotion::Right, 3, 1, 4, 0},
        {HexMotion::Right, 20, 0, 20, 0}, {HexMotion::Left, 3, 0, 2, 1},
        {HexMotion::Left, 0, 0, 0, 0},    {HexMotion::ByteLeft, 3, 1, 3, 0},
        {HexMotion::Down, 3, 0, 11, 0},   {HexMotion::Down, 13, 1, 20, 0},
        {HexMotion::Down, 17, 0, 17, 0},  {HexMotion::Up, 11, 1, 3, 1},
        {HexMotion::Up, 3, 0, 3, 0},      {HexMotion::PageDown, 2, 0, 18, 0},
        {HexMotion::PageUp, 18, 0, 2, 0}, {HexMotion::RowStart, 13, 1, 8, 0},
        {HexMotion::RowEnd, 9, 0, 15, 1}, {HexMotion::RowEnd, 17, 0, 19, 1},
        {HexMotion::Start, 13, 1, 0, 0},  {HexMotion::End, 2, 0, 20, 0},
    };
    for (const Case& c : cases) {
        HexEditor hex;
        hex.moveTo({c.from, c.fromDigit}, false, 20);
        hex.move(c.motion, false, 20, 8, 2);
        EXPECT_EQ(hex.caret(), c.to) << static_cast<int>(c.motion) << " from " << c.from;
        EXPECT_EQ(hex.digit(), c.toDigit) << static_cast<int>(c.motion) << " from " << c.from;
    }
}

TEST(HexEditing, ClicksFindTheByteAndDigitUnderTheMouse) {
    // "000008: F0 41 ..": offset cells 0-6, byte i at cells 7 + 3i (blank),
    // 8 + 3i (high digit), 9 + 3i (low digit).
    struct Case {
        std::uint32_t row, column;
        HexHit hit;
    };
    // The offset cells and column 7 go to the row's first byte, high digit. Column 11 is 8 + 3·1,
    // byte 9's high digit. A column past the row's end gives its last byte's low digit. Row 2
    // column 20 would be byte 20, the place past the data, and so is any point in a row beyond the
    // data.
    const Case cases[] = {
        {1, 0, {8, 0}},   {1, 7, {8, 0}},   {1, 8, {8, 0}},   {1, 9, {8, 1}},
        {1, 11, {9, 0}},  {1, 30, {15, 1}}, {1, 90, {15, 1}}, {2, 8, {16, 0}},
        {2, 20, {20, 0}}, {2, 18, {19, 1}}, {5, 0, {20, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexDumpHit(c.row, c.column, 8, 20), c.hit) << c.row << "," << c.column;
    // Column of a byte's high digit within a row: 8 + 3i, so 14 for byte 2.
    EXPECT_EQ(hexDumpDigitColumn(0), 8u);
    EXPECT_EQ(hexDumpDigitColumn(2), 14u);
}

} // namespace
} // namespace sx
