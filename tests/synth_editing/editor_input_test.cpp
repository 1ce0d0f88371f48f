// What the synthsound editor's window hands to its logic: mouse positions
// in a wave pane as bytes and values, freehand strokes, typing in the
// program list, and the line that explains a program byte.

#include "synth_editing/program_typing.h"
#include "synth_editing/synth_editor.h"
#include "synth_editing/wave_pane_layout.h"

#include "edit/module_editor.h"
#include "model/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sx {
namespace {

TEST(WavePane, HeightsValuesAndRowsFollowTheRoomThereIs) {
    struct Case {
        int control;
        int height;
        int valueAtLastRow;
    };
    for (const Case c : {Case{258, 256, -128}, Case{257, 128, -127}, Case{130, 128, -127},
                         Case{129, 64, -125}, Case{40, 64, -125}}) {
        const WavePaneLayout layout = WavePaneLayout::centredIn(200, c.control);
        EXPECT_EQ(layout.height, c.height) << c.control;
        EXPECT_EQ(layout.valueAt(layout.top + 0.5), 127) << c.control;
        EXPECT_EQ(layout.valueAt(layout.top + layout.height - 0.5), c.valueAtLastRow) << c.control;
        // Beyond the drawing the nearest row counts.
        EXPECT_EQ(layout.valueAt(layout.top - 30), 127);
        EXPECT_EQ(layout.valueAt(layout.top + layout.height + 30), c.valueAtLastRow);
        // Every value is drawn on the row that reads back as it, or the
        // row's value just above it.
        for (int value = -128; value <= 127; ++value) {
            const int row = layout.rowOf(value);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, layout.height);
            const int shown = waveValueAtRow(row, layout.height);
            ASSERT_GE(shown, value);
            ASSERT_LT(shown - value, layout.valuesPerRow()) << value;
        }
    }
    // 128 columns of whole pixels, centred: a 600-pixel control gives 4 a
    // column and leaves 44 on each side.
    const WavePaneLayout wide = WavePaneLayout::centredIn(600, 300);
    EXPECT_EQ(wide.columnWidth, 4);
    EXPECT_EQ(wide.left, 44);
    EXPECT_EQ(wide.top, 22);
    EXPECT_EQ(wide.byteAt(44.0), 0);
    EXPECT_EQ(wide.byteAt(47.9), 0);
    EXPECT_EQ(wide.byteAt(48.0), 1);
    EXPECT_EQ(wide.byteAt(555.9), 127);
    EXPECT_EQ(wide.byteAt(43.5), -1);
}

// The drawing grows with the room in whole pixels: at least two a column,
// rows as high as the height allows, centred.
TEST(WavePane, ColumnsAndRowsScaleWithTheRoom) {
    struct Case {
        int width, height;
        int columnWidth, rows, rowHeight;
    };
    for (const Case c :
         {Case{kMinWavePaneWidth, kMinWavePaneHeight, 2, 64, 1}, Case{100, 258, 2, 256, 1},
          Case{900, 600, 7, 256, 2}, Case{1200, 800, 9, 256, 3}}) {
        const WavePaneLayout layout = WavePaneLayout::centredIn(c.width, c.height);
        EXPECT_EQ(layout.columnWidth, c.columnWidth) << c.width;
        EXPECT_EQ(layout.height, c.rows) << c.height;
        EXPECT_EQ(layout.rowHeight, c.rowHeight) << c.height;
        EXPECT_EQ(layout.valueAt(layout.yOf(layout.rowOf(-100)) + layout.rowHeight - 0.5),
                  waveValueAtRow(layout.rowOf(-100), layout.height));
    }
}

TEST(WavePane, DevicePixelsMeetWithoutGapsAtAnyScale) {
    EXPECT_EQ(deviceSpan(5, 1.0), (DeviceSpan{5, 6}));
    EXPECT_EQ(deviceSpan(5, 2.0), (DeviceSpan{10, 12}));
    for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        int end = 0;
        for (int i = 0; i < kWavePaneColumns; ++i) {
            const DeviceSpan span = deviceSpan(i, ratio);
            ASSERT_EQ(span.begin, end) << ratio << " " << i;
            ASSERT_GT(span.end, span.begin) << ratio << " " << i;
            end = span.end;
        }
        EXPECT_EQ(end, static_cast<int>(kWavePaneColumns * ratio));
    }
}

struct StrokeFixture {
    StrokeFixture() : editor(std::make_unique<Module>()), synth(editor) {
        auto sound = std::make_unique<SynthSound>();
        Waveform wave;
        wave.setWords(64);
        wave.data.fill(20);
        sound->appendWaveform(wave);
        editor.liveModule().setSampleData(0, std::move(sound));
    }
    const Waveform& wave() const { return *synth.waveform(WavePane::Left); }
    std::vector<int> bytes(int from, int to) const {
        return {wave().data.begin() + from, wave().data.begin() + to + 1};
    }
    ModuleEditor editor;
    SynthEditor synth;
};

TEST(FreehandStroke, AQuickStrokeLeavesNoGapAndStaysOneStep) {
    StrokeFixture f;
    f.synth.beginStroke();
    f.synth.drawPixel(2, 0);
    f.synth.drawPixel(6, 40); // the mouse skipped 3..5
    EXPECT_EQ(f.bytes(1, 7), (std::vector<int>{20, 0, 10, 20, 30, 40, 20}));
    f.synth.drawPixel(6, -40); // up and down in one column
    EXPECT_EQ(f.bytes(6, 6), (std::vector<int>{-40}));
    f.synth.drawPixel(4, -40); // back to the left
    EXPECT_EQ(f.bytes(4, 6), (std::vector<int>{-40, -40, -40}));
    EXPECT_EQ(f.editor.history().undoSteps(), 1u);

    // With Mix, each byte of the stroke is averaged once with what it held.
    f.synth.setMix(true);
    f.synth.beginStroke();
    f.synth.drawPixel(10, 100);
    f.synth.drawPixel(13, 100);
    EXPECT_EQ(f.bytes(9, 14), (std::vector<int>{20, 60, 60, 60, 60, 20}));
    EXPECT_EQ(f.editor.history().undoSteps(), 2u);
}

// Types each character at the caret as the list does, writing the bytes.
struct Typist {
    SynthPrograms programs;
    ProgramCaret caret;
    std::vector<std::string> refused;
    void type(std::string_view text) {
        for (const char c : text) {
            const ProgramColumn column = caret.column();
            const std::uint8_t current =
                programs.program(column)[static_cast<std::size_t>(caret.row())];
            const ProgramCaret::Result r = caret.type(c, current);
            if (r.kind == ProgramCaret::Result::Kind::Write)
                setProgramByte(programs, r.column, r.row, r.value);
            else if (r.kind == ProgramCaret::Result::Kind::Rejected)
                refused.push_back(r.typed);
        }
    }
    int at(ProgramColumn column, int row) {
        return programs.program(column)[static_cast<std::size_t>(row)];
    }
};

TEST(ProgramTyping, HexDigitsAndMnemonicsEnterBytes) {
    using enum ProgramColumn;
    struct Case {
        ProgramColumn column;
        int place; // where the caret starts in the cell: 0 blank, 1 high, 2 low
        const char* typed;
        std::vector<int> bytes; // rows 0.. after typing
        int row;                // where the caret ends
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {Volume, 1, "40", {0x40}, 1, {}},
        {Volume, 0, "4005", {0x40, 0x05}, 2, {}},
        {Volume, 1, "fe03", {0xFE, 0x03}, 2, {}}, // JMP 3 in hex
        {Volume, 1, "jmp3", {0xFE, 0x30}, 1, {}},
        {Volume, 1, "end", {0xFF}, 1, {}}, // E is a digit first, then a name
        {Volume, 1, "e5", {0xE5}, 1, {}},  // ... or stays one
        {Volume, 1, "EN2", {0xF5}, 1, {}}, // the digit ends a name too
        {Waveform, 1, "arp", {0xFC}, 1, {}},
        {Waveform, 1, "ac", {0xAC}, 1, {}},
        {Waveform, 1, "chu", {0xF3}, 1, {}},
        {Waveform, 1, "ce", {0xCE}, 1, {}},
        {Waveform, 1, "vwf", {0xF7}, 1, {}},
        {Volume, 2, "7", {0x07}, 1, {}},           // the low half, then the next row
        {Volume, 2, "e", {0x0E}, 1, {}},           // at the low half E is only a digit
        {Volume, 2, "hlt", {0xFB}, 1, {}},         // a name from anywhere in the cell
        {Volume, 1, "arp", {0xA0}, 0, {"R", "P"}}, // no ARP in the volume program
        {Volume, 1, "en3", {0xE0}, 0, {"EN3"}},
        {Volume, 1, "jx", {0x00}, 0, {"JX"}},
        {Waveform, 1, "en1", {0xE0}, 0, {"EN1"}},
    };
    for (const Case& c : cases) {
        Typist t;
        const int base = c.column == Volume ? 0 : ProgramCaret::kPlacesPerCell;
        t.caret.moveTo(0, base + c.place);
        t.type(c.typed);
        for (std::size_t row = 0; row < c.bytes.size(); ++row)
            EXPECT_EQ(t.at(c.column, static_cast<int>(row)), c.bytes[row])
                << c.typed << " row " << row;
        EXPECT_EQ(t.caret.row(), c.row) << c.typed;
        EXPECT_EQ(t.refused, c.refused) << c.typed;
        EXPECT_EQ(t.caret.column(), c.column) << c.typed;
    }
}

TEST(ProgramTyping, TheCaretWrapsThroughSixPlacesAndMovingForgetsAName) {
    ProgramCaret caret;
    caret.moveTo(0, 0);
    caret.left();
    EXPECT_EQ(caret.place(), 5);
    EXPECT_EQ(caret.column(), ProgramColumn::Waveform);
    caret.right();
    EXPECT_EQ(caret.place(), 0);
    caret.up();
    EXPECT_EQ(caret.row(), 0);
    caret.moveTo(200, 9);
    EXPECT_EQ(caret.row(), kProgramRows - 1);
    EXPECT_EQ(caret.place(), 5);
    caret.down();
    EXPECT_EQ(caret.row(), kProgramRows - 1);

    caret.moveTo(3, 1);
    caret.type('J', 0);
    EXPECT_EQ(caret.pending(), "J");
    caret.moveTo(3, 2); // the same cell: the name goes on
    EXPECT_EQ(caret.pending(), "J");
    caret.down();
    EXPECT_EQ(caret.pending(), "");
    caret.type('J', 0);
    EXPECT_TRUE(caret.cancelName());
    EXPECT_FALSE(caret.cancelName());
}

TEST(ProgramTyping, TypingOneByteIsOneUndoStep) {
    ModuleEditor editor(std::make_unique<Module>());
    editor.liveModule().setSampleData(0, std::make_unique<SynthSound>());
    SynthEditor synth(editor);
    const std::uint8_t first = synth.sound()->volumeProgram()[0];
    synth.setProgramByte(ProgramColumn::Volume, 0, 0xE0, "row 0");
    synth.setProgramByte(ProgramColumn::Volume, 0, 0xF1, "row 0");
    synth.setProgramByte(ProgramColumn::Volume, 1, 0x10, "row 1");
    EXPECT_EQ(editor.history().undoSteps(), 2u);
    editor.undo();
    EXPECT_EQ(synth.sound()->volumeProgram()[0], 0xF1);
    editor.undo();
    EXPECT_EQ(synth.sound()->volumeProgram()[0], first);
}

TEST(ProgramTyping, EachByteIsExplainedByWhatItDoes) {
    SynthPrograms p;
    const std::uint8_t volume[] = {0x40, 0xF1, 0xFE, 0xFE, 0x00, 0xE0, 0xFF};
    std::copy(std::begin(volume), std::end(volume), p.volume.begin());
    p.volumeLength = sizeof volume;
    const std::uint8_t waveform[] = {0x02, 0xFC, 0x00, 0x04, 0xFD, 0xFF};
    std::copy(std::begin(waveform), std::end(waveform), p.waveform.begin());
    p.waveformLength = sizeof waveform;
    using enum ProgramColumn;
    EXPECT_EQ(describeProgramByte(p, Volume, 0), "40: volume 64");
    EXPECT_EQ(describeProgramByte(p, Volume, 1), "F1 WAI FE: wait 254 steps");
    EXPECT_EQ(describeProgramByte(p, Volume, 2), "FE: operand of WAI"); // not a jump
    EXPECT_EQ(describeProgramByte(p, Volume, 3), "FE JMP 00: jump to row 0");
    EXPECT_EQ(describeProgramByte(p, Volume, 5), "E0 ???: no instruction, the step ends here");
    EXPECT_EQ(describeProgramByte(p, Volume, 7), ""); // past the end
    EXPECT_EQ(describeProgramByte(p, Waveform, 0), "02: waveform 2");
    EXPECT_EQ(describeProgramByte(p, Waveform, 3), "04: arpeggio note +4");
    EXPECT_EQ(describeProgramByte(p, Waveform, 4), "FD ARE: end of the arpeggio");
}

} // namespace
} // namespace sx
