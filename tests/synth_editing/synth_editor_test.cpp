// The synthsound editor: waveform operations with their edge cases, the
// programs' jump renumbering, and the editor's steps through the edit layer.

#include "synth_editing/synth_editor.h"

#include "app/errors.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "recording_sink.h"
#include "sample_fixtures.h"
#include "synth_editing/synth_program.h"
#include "synth_editing/waveform_ops.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

// data is filled in full, not only the played bytes, so bytes past words × 2 keep fill and show
// whether an operation touched them.
Waveform waveOf(std::uint32_t words, int fill = 0) {
    Waveform wave;
    wave.setWords(words);
    wave.data.fill(static_cast<std::int8_t>(fill));
    return wave;
}

// 64 words are 128 bytes holding one sine cycle, which rises from byte 0.
Waveform sineWave() {
    Waveform wave = waveOf(64);
    generateWaveform(wave, WaveShape::Sine);
    return wave;
}

// Sign changes from below zero to zero or above across bytes 0..n-1.
int risingCrossings(const Waveform& wave, int n) {
    // Only pairs inside bytes 0..n-1 count, so a rise from the last byte back to byte 0 never
    // does; one full sine cycle gives 0.
    int count = 0;
    for (int i = 1; i < n; ++i)
        count += wave.data[static_cast<std::size_t>(i - 1)] < 0 &&
                         wave.data[static_cast<std::size_t>(i)] >= 0
                     ? 1
                     : 0;
    return count;
}

// A module whose current slot holds a synth sound of the given waveforms.
struct SynthFixture {
    // The slot is selected before its sound is set, so synth.sound() reads the sound built here;
    // each wave is appended in order, so index i in wave() matches the vector.
    explicit SynthFixture(std::vector<Waveform> waves)
        : editor(std::make_unique<Module>()), synth(editor) {
        auto sound = std::make_unique<SynthSound>();
        for (const Waveform& wave : waves)
            sound->appendWaveform(wave);
        editor.liveModule().selectInstrument(slot);
        editor.liveModule().setSampleData(slot, std::move(sound));
    }
    const SynthSound& sound() const { return *synth.sound(); }
    const Waveform& wave(std::size_t i) const { return *sound().waveform(i); }

    static constexpr int slot = 5;
    ModuleEditor editor;
    SynthEditor synth;
};

// Every waveform starts filled with 9, so a byte the generator skips would read 9. SawUp climbs 2
// a byte from -128 (byte 32 gives -64) and SawDown falls 2 a byte from 127 (byte 64 gives -1).
TEST(WaveformOps, GeneratorsFollowTheirFormulas) {
    struct Case {
        WaveShape shape;
        std::array<int, 4> at; // bytes 0, 32, 64, 96 of a 128-byte waveform
    };
    const Case cases[] = {
        {WaveShape::Sine, {0, 127, 0, -127}},        {WaveShape::Triangle, {0, 127, 0, -128}},
        {WaveShape::Square, {127, 127, -128, -128}}, {WaveShape::SawUp, {-128, -64, 0, 64}},
        {WaveShape::SawDown, {127, 63, -1, -65}},    {WaveShape::Clear, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        Waveform wave = waveOf(64, 9);
        generateWaveform(wave, c.shape);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(wave.data[static_cast<std::size_t>(k * 32)],
                      c.at[static_cast<std::size_t>(k)]);
    }
    // Only the played bytes are generated.
    Waveform shortWave = waveOf(8, 9);
    generateWaveform(shortWave, WaveShape::Square);
    EXPECT_EQ(shortWave.data[15], -128);
    EXPECT_EQ(shortWave.data[16], 9);
}

TEST(WaveformOps, DoubleOnOneCycleOfASineGivesTwoCycles) {
    Waveform wave = sineWave();
    ASSERT_EQ(risingCrossings(wave, 128), 0);
    // Doubling squeezes the 128-byte cycle into 64 bytes twice over, so the peaks sit near bytes
    // 16 and 80 and the trough near 48.
    doubleBytes(wave, {0, 127});
    EXPECT_EQ(risingCrossings(wave, 126), 1); // two cycles: one rise between them
    EXPECT_GT(wave.data[16], 120);            // first peak
    EXPECT_GT(wave.data[79], 120);            // second peak
    EXPECT_LT(wave.data[48], -120);
}

TEST(WaveformOps, PasteOfAFullScratchAtPosition100CopiesOnly28Bytes) {
    Waveform wave = waveOf(64, 1);
    Waveform scratch = waveOf(64, 7);
    // Only 128 - 100 = 28 bytes fit after position 100, and the waveform's word count stays 64.
    pasteBytes(wave, 100, scratch);
    EXPECT_EQ(wave.data[99], 1);
    for (int i = 100; i < 128; ++i)
        EXPECT_EQ(wave.data[static_cast<std::size_t>(i)], 7);
    EXPECT_EQ(wave.words, 64u);
    // A short scratch pushes the bytes behind it up.
    Waveform small = waveOf(2, 5);
    Waveform ramp = waveOf(64);
    for (int i = 0; i < 128; ++i)
        ramp.data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i);
    // The 4 scratch bytes go into bytes 10..13, the old byte 10 moves to 14, and bytes beyond 127
    // are dropped, so the old byte 123 ends at 127.
    pasteBytes(ramp, 10, small);
    EXPECT_EQ(ramp.data[13], 5);
    EXPECT_EQ(ramp.data[14], 10);
    EXPECT_EQ(ramp.data[127], 123);
}

TEST(WaveformOps, CutCopiesMovesDownAndZeroesTheEndOfThePlayedBytes) {
    Waveform wave = waveOf(8);
    for (int i = 0; i < 128; ++i)
        wave.data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i + 1);
    Waveform scratch = waveOf(64);
    // Bytes 2..4 (values 3, 4, 5) go to the scratch. The whole 128-byte array moves down by 3, so
    // byte 16 holds the old byte 19's 20, and then the last three played bytes are zeroed.
    cutBytes(wave, {2, 4}, scratch);
    EXPECT_EQ(scratch.words, 2u); // (3 + 1) / 2
    EXPECT_EQ(scratch.data[0], 3);
    EXPECT_EQ(scratch.data[2], 5);
    EXPECT_EQ(wave.data[2], 6);
    EXPECT_EQ(wave.data[12], 16);
    EXPECT_EQ(wave.data[13], 0); // the played length is 16 bytes: 13..15 cleared
    EXPECT_EQ(wave.data[15], 0);
    EXPECT_EQ(wave.data[16], 20);
}

TEST(WaveformOps, ShiftsMixAddAndVolumeStayInRange) {
    Waveform wave = waveOf(2);
    wave.data = {};
    for (int i = 0; i < 4; ++i)
        wave.data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(10 * (i + 1));
    // Shifting up moves each byte to the next index inside the range: 10, 20, 30, 40 becomes 0,
    // 10, 20, 30, the last byte dropped and a zero entering.
    shiftBytesUp(wave, {0, 3});
    EXPECT_EQ((std::array<int, 4>{wave.data[0], wave.data[1], wave.data[2], wave.data[3]}),
              (std::array<int, 4>{0, 10, 20, 30}));
    shiftBytesDown(wave, {0, 3});
    EXPECT_EQ((std::array<int, 4>{wave.data[0], wave.data[1], wave.data[2], wave.data[3]}),
              (std::array<int, 4>{10, 20, 30, 0}));
    Waveform loud = waveOf(64, 100);
    Waveform other = waveOf(1, -51);
    // The average truncates toward zero: 49 / 2 gives 24, and only the 2 bytes of the one-word
    // waveform are mixed.
    mixWaveforms(loud, other);
    EXPECT_EQ(loud.data[0], 24);  // (100 - 51) / 2
    EXPECT_EQ(loud.data[2], 100); // beyond 2 × the smaller length
    // Sums are clamped: 24 + 120 and 100 + 120 both give 127.
    addWaveforms(loud, waveOf(64, 120));
    EXPECT_EQ(loud.data[0], 127);
    EXPECT_EQ(loud.data[2], 127);
    // Percentages can be negative and results are clamped: 127 × -3 = -381 gives -128, and 127 ×
    // -50 / 100 = -63.5 truncates to -63.
    scaleBytes(loud, {0, 0}, -300);
    EXPECT_EQ(loud.data[0], -128);
    scaleBytes(loud, {1, 1}, -50);
    EXPECT_EQ(loud.data[1], -63);
    scaleBytes(loud, {2, 2}, 200);
    EXPECT_EQ(loud.data[2], 127);
}

TEST(WaveformOps, LinesAreDrawnInFixedPointAndMixAverages) {
    Waveform wave = waveOf(64);
    // The line is drawn between its end points whichever way round they are given, here from x 4
    // back to x 0.
    drawWaveLine(wave, 4, 100, 0, 0, false);
    EXPECT_EQ(
        (std::array<int, 5>{wave.data[0], wave.data[1], wave.data[2], wave.data[3], wave.data[4]}),
        (std::array<int, 5>{0, 25, 50, 75, 100}));
    // (x 0..3, 0 to -10): step -853/256, integer parts toward zero.
    drawWaveLine(wave, 0, 0, 3, -10, false);
    EXPECT_EQ((std::array<int, 4>{wave.data[0], wave.data[1], wave.data[2], wave.data[3]}),
              (std::array<int, 4>{0, -3, -6, -9}));
    // A one-point line with mix averages with the byte's 100 to give 50.
    drawWaveLine(wave, 4, 0, 4, 0, true);
    EXPECT_EQ(wave.data[4], 50);
}

TEST(WaveformOps, StretchMovesTheCursorAndKeepsARampRising) {
    Waveform wave = waveOf(32);
    for (int i = 0; i < 64; ++i)
        wave.data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i * 2 - 64);
    const Waveform original = wave;
    // The cursor asked for at 100 comes back as 63, the last of the 64 played bytes, and the first
    // 32 bytes are stretched over bytes 0..62.
    EXPECT_EQ(stretchWaveform(wave, original, 32, 100), 63);
    EXPECT_EQ(wave.data[0], original.data[0]);
    for (int i = 1; i < 64; ++i)
        EXPECT_GE(wave.data[static_cast<std::size_t>(i)],
                  wave.data[static_cast<std::size_t>(i - 1)])
            << i;
    // The first part now spans 63 bytes: the value at 40 comes from about 20.
    EXPECT_NEAR(wave.data[40], original.data[20], 3);
}

TEST(SynthPrograms, InsertingARowMovesTheJumpsBehindItButNot127) {
    SynthPrograms p;
    // The volume program reads: volume 64, WAI FE, JMP 5, JWS 2, JMP 127, end. In the waveform
    // program the same 0xFA byte is JVS, a jump into the volume program.
    const std::uint8_t volume[] = {0x40, 0xF1, 0xFE, 0xFE, 0x05, 0xFA, 0x02, 0xFE, 0x7F, 0xFF};
    std::copy(std::begin(volume), std::end(volume), p.volume.begin());
    p.volumeLength = sizeof volume;
    // Waveform program: JVS 4 (a cross jump into the volume program), JMP 0.
    const std::uint8_t waveform[] = {0xFA, 0x04, 0x01, 0xFE, 0x00, 0xFF};
    std::copy(std::begin(waveform), std::end(waveform), p.waveform.begin());
    p.waveformLength = sizeof waveform;

    // Inserting at row 3 raises each jump target of 3 or more into the volume program, from either
    // program, by one; JMP 5 becomes JMP 6 and moves to row 5.
    ASSERT_TRUE(insertProgramRow(p, ProgramColumn::Volume, 3));
    EXPECT_EQ(p.volumeLength, 11u);
    EXPECT_EQ(p.volume[3], 0);
    // WAI's operand 0xFE is a value, not a jump; JMP 5 follows its byte.
    EXPECT_EQ(p.volume[2], 0xFE);
    EXPECT_EQ(p.volume[5], 0x06);
    EXPECT_EQ(p.volume[7], 0x02);   // JWS into the other program: not moved
    EXPECT_EQ(p.volume[9], 0x7F);   // a target of 127 stays
    EXPECT_EQ(p.waveform[1], 0x05); // JVS 4 moves with the volume program
    EXPECT_EQ(p.waveform[4], 0x00); // JMP 0 in the other program stays

    // Deleting the inserted row lowers the same targets back, JMP 6 to 5 and JVS 5 to 4.
    ASSERT_TRUE(deleteProgramRow(p, ProgramColumn::Volume, 3));
    EXPECT_EQ(p.volumeLength, 10u);
    EXPECT_EQ(p.volume[4], 0x05);
    EXPECT_EQ(p.waveform[1], 0x04);
}

TEST(SynthPrograms, DeletingTheFirstRowKeepsAJumpToIt) {
    SynthPrograms p;
    const std::uint8_t program[] = {0x01, 0x02, 0xFE, 0x00, 0xFF};
    std::copy(std::begin(program), std::end(program), p.waveform.begin());
    p.waveformLength = sizeof program;
    // The rows after row 0 move up, and a target of row 0 stays 0 instead of dropping below it.
    ASSERT_TRUE(deleteProgramRow(p, ProgramColumn::Waveform, 0));
    EXPECT_EQ(p.waveform[1], 0xFE);
    EXPECT_EQ(p.waveform[2], 0x00); // still the program's first byte, not 0xFF
    EXPECT_FALSE(deleteProgramRow(p, ProgramColumn::Waveform, 3)); // the last byte stays
}

TEST(SynthPrograms, TransferFillsTheWaveformNumbersBetweenTwoSteps) {
    SynthPrograms p;
    const std::uint8_t program[] = {0x02, 0x06, 0x03, 0xFF};
    std::copy(std::begin(program), std::end(program), p.waveform.begin());
    p.waveformLength = sizeof program;
    // Row 1 holds 6 and row 0 holds 2, so 3, 4, 5 are inserted before row 1 and the length grows
    // from 4 to 7.
    ASSERT_TRUE(transferWaveforms(p, 1));
    EXPECT_EQ(p.waveformLength, 7u);
    EXPECT_EQ((std::vector<int>(p.waveform.begin(), p.waveform.begin() + 7)),
              (std::vector<int>{2, 3, 4, 5, 6, 3, 0xFF}));
    // Row 4 holds 6 and row 5 holds 3, so 5 and 4 are inserted before the 3.
    ASSERT_TRUE(transferWaveforms(p, 5)); // downwards: 6 → 3
    EXPECT_EQ(p.waveform[5], 5);
    EXPECT_EQ(p.waveform[6], 4);
    // Row 0 has no step before it, so nothing is transferred.
    EXPECT_FALSE(transferWaveforms(p, 0));
}

TEST(SynthPrograms, RowsShowNumbersValuesAndMnemonics) {
    SynthPrograms p;
    p.volume[5] = 0x40;
    p.volumeLength = 6;
    p.waveform[5] = 0xFE;
    p.waveformLength = 6;
    // The text is the row in decimal and in hex, the volume byte in hex and the waveform byte's
    // mnemonic; a row past both lengths keeps the columns as blanks.
    EXPECT_EQ(programRowText(p, 5), "005 05  40 JMP");
    p.waveform[5] = 0xE0;
    EXPECT_EQ(programRowText(p, 5), "005 05  40 ???");
    EXPECT_EQ(programRowText(p, 10), "010 0A        ");
    // One byte has different mnemonics in the two programs.
    EXPECT_EQ(programMnemonic(ProgramColumn::Volume, 0xF4), "EN1");
    EXPECT_EQ(programMnemonic(ProgramColumn::Waveform, 0xF4), "VBD");
}

TEST(SynthEditor, ExchangeOf32And64WordWaveformsSwapsTheirLengths) {
    // The scratch is the right pane; after SawUp it holds 64 words beginning at -128, and the
    // exchange gives each side the other's length and bytes.
    SynthFixture f({waveOf(32, 3)});
    f.synth.setFocus(WavePane::Right);
    f.synth.generate(WaveShape::SawUp, 1);
    f.synth.exchange();
    EXPECT_EQ(f.wave(0).words, 64u);
    EXPECT_EQ(f.wave(0).data[0], -128);
    EXPECT_EQ(f.synth.scratch().words, 32u);
    EXPECT_EQ(f.synth.scratch().data[0], 3);
    EXPECT_EQ(f.editor.undoName(), "Exchange Waveforms");
}

// Every change of the editor, the scratch waveform's too, is a step of Edit
// > Undo, in the order made; undo follows the waveform a step changed, not
// the pane shown now; scratch steps never mark the module modified.
TEST(SynthEditor, UndoFollowsTheChangedWaveformAndTakesScratchStepsInTurn) {
    SynthFixture f({waveOf(64, 1), waveOf(64, 2)});
    // The save mark lets the test see modified() return to false once every waveform change is
    // undone.
    f.editor.markSaved();
    f.synth.generate(WaveShape::Square, 1); // waveform 0
    f.synth.setFocus(WavePane::Right);
    f.synth.generate(WaveShape::SawUp, 1);
    EXPECT_TRUE(f.editor.modified());
    ASSERT_TRUE(f.synth.selectWaveform(1));
    // Steps undo newest first, so the scratch goes first; waveform 0's change still differs from
    // the save, so the module stays modified.
    ASSERT_TRUE(f.editor.undo()); // the scratch
    EXPECT_EQ(f.synth.scratch().data[0], 0);
    EXPECT_TRUE(f.editor.modified());
    ASSERT_TRUE(f.editor.undo()); // waveform 0, though waveform 1 is shown
    EXPECT_EQ(f.wave(0).data[0], 1);
    EXPECT_EQ(f.wave(1).data[0], 2);
    EXPECT_FALSE(f.editor.modified());
    ASSERT_TRUE(f.editor.redo());
    ASSERT_TRUE(f.editor.redo());
    EXPECT_EQ(f.synth.scratch().data[0], -128);
    // Scratch work after a save leaves the module unmodified, a stroke one step.
    f.editor.markSaved();
    // The focus is still on the right pane, so the stroke draws into the scratch.
    f.synth.beginStroke();
    f.synth.drawPixel(3, 50);
    f.synth.drawPixel(4, 60);
    EXPECT_FALSE(f.editor.modified());
    EXPECT_EQ(f.editor.undoName(), "Draw");
    ASSERT_TRUE(f.editor.undo());
    // Undo brings byte 4 back to SawUp's -128 + 2 × 4 = -120.
    EXPECT_EQ(f.synth.scratch().data[4], -128 + 4 * 256 / 128);
    EXPECT_FALSE(f.editor.modified());
}

TEST(SynthEditor, AStrokeOfPixelsIsOneStepAndMixAverages) {
    SynthFixture f({waveOf(64, 20)});
    f.synth.beginStroke();
    // Both pixels and the mixed one belong to the one stroke begun here; byte 2 mixes (20 + 100) /
    // 2 = 60.
    f.synth.drawPixel(0, 100);
    f.synth.drawPixel(1, 100);
    f.synth.setMix(true);
    f.synth.drawPixel(2, 100);
    EXPECT_EQ(f.wave(0).data[1], 100);
    EXPECT_EQ(f.wave(0).data[2], 60);
    EXPECT_EQ(f.editor.history().undoSteps(), 1u);
    f.synth.beginStroke();
    f.synth.drawPixel(3, 0);
    EXPECT_EQ(f.editor.history().undoSteps(), 2u);
    // Only the last stroke is undone: byte 3 is back to 20 while byte 0 keeps 100.
    ASSERT_TRUE(f.editor.undo()); // the waveform as it was before the last stroke
    EXPECT_EQ(f.wave(0).data[3], 20);
    EXPECT_EQ(f.wave(0).data[0], 100);
}

TEST(SynthEditor, WaveformListCommandsAndTheirLimits) {
    SynthFixture f({waveOf(64, 1), waveOf(64, 2)});
    ASSERT_TRUE(f.synth.selectWaveform(1));
    EXPECT_FALSE(f.synth.selectWaveform(2));
    // The new waveform is inserted, cleared, at the current index 1, and the old waveform 1 moves
    // to 2.
    f.synth.newWaveformHere();
    ASSERT_EQ(f.sound().waveformCount(), 3u);
    EXPECT_EQ(f.wave(1).data[0], 0);
    EXPECT_EQ(f.wave(2).data[0], 2);
    f.synth.deleteLastWaveform();
    f.synth.selectWaveform(1);
    // Deleting waveform 1 of the two left moves the current index down to 0.
    f.synth.deleteWaveform();
    ASSERT_EQ(f.sound().waveformCount(), 1u);
    EXPECT_EQ(f.synth.currentWaveform(), 0u);
    f.synth.deleteWaveform(); // the last one stays
    EXPECT_EQ(f.sound().waveformCount(), 1u);
    // Undoing every step brings back the original two waveforms, the second still filled with 2.
    while (f.editor.undo()) {
    }
    ASSERT_EQ(f.sound().waveformCount(), 2u);
    EXPECT_EQ(f.wave(1).data[0], 2);
    // 70 additions are more than the list takes, so the count stops at kMaxWaveforms.
    for (int i = 0; i < 70; ++i)
        f.synth.newWaveform();
    EXPECT_EQ(f.sound().waveformCount(), kMaxWaveforms);
}

TEST(SynthEditor, AHybridsSampleCannotBeEditedOrDeleted) {
    SynthFixture f({waveOf(64), waveOf(64, 4)});
    {
        // A clone of the synth sound takes over the 100 ramp frames, making a hybrid in the same
        // slot.
        auto hybrid = f.sound().clone();
        auto frames = test::sampleOf(test::ramp(100));
        hybrid->takeBuffers(*frames);
        f.editor.liveModule().setSampleData(SynthFixture::slot, std::move(hybrid));
    }
    EXPECT_FALSE(f.synth.leftEditable());
    // With waveform 0 current, generating, deleting and inserting are all refused, and none of
    // them leaves an undo step.
    f.synth.generate(WaveShape::Square, 1);
    f.synth.deleteWaveform();
    f.synth.newWaveformHere();
    EXPECT_EQ(f.sound().waveformCount(), 2u);
    EXPECT_FALSE(f.editor.canUndo());
    // Waveform 1 of the hybrid can still be edited: Square writes 127 at byte 0.
    f.synth.selectWaveform(1);
    f.synth.generate(WaveShape::Square, 1);
    EXPECT_EQ(f.wave(1).data[0], 127);
}

TEST(SynthEditor, MorphBlendsTheWaveformsBetweenAndNeedsAStart) {
    SynthFixture f({waveOf(64, 0), waveOf(16, 9), waveOf(16, 9), waveOf(16, 9), waveOf(64, 100)});
    f.synth.selectWaveform(4);
    // Morphing needs a start mark; without one, SX_Error_Misc is thrown.
    EXPECT_THROW(f.synth.morph(), SX_Error_Misc);
    f.synth.markMorphStart();
    f.synth.selectWaveform(0);
    // The waveforms between the two ends step linearly from 0 to 100 in quarters, giving 25, 50
    // and 75. All 128 bytes are blended, byte 127 of a 16-word waveform included, while each keeps
    // its 16 words, and the whole morph is one step.
    f.synth.morph();
    EXPECT_EQ(f.wave(1).data[127], 25);
    EXPECT_EQ(f.wave(2).data[0], 50);
    EXPECT_EQ(f.wave(3).data[64], 75);
    EXPECT_EQ(f.wave(2).words, 16u);
    EXPECT_EQ(f.editor.history().undoSteps(), 1u);
}

TEST(SynthEditor, RangeOperationsUseTheFocusedPanesSelection) {
    SynthFixture f({waveOf(64, 10)});
    f.synth.setSelection(WavePane::Left, {4, 7});
    // Only bytes 4..7 are cleared; byte 3 keeps 10.
    f.synth.clearRange();
    EXPECT_EQ(f.wave(0).data[3], 10);
    EXPECT_EQ(f.wave(0).data[4], 0);
    EXPECT_EQ(f.wave(0).data[7], 0);
    f.synth.setFocus(WavePane::Right);
    f.synth.selectAll();
    f.synth.generate(WaveShape::Square, 1);
    // 127 × 50 / 100 = 63.5 truncates to 63; clear, generate and volume are three steps, since
    // selecting is none.
    f.synth.changeVolume(50);
    EXPECT_EQ(f.synth.scratch().data[0], 63);
    EXPECT_EQ(f.editor.history().undoSteps(), 3u);
    f.synth.setSelection(WavePane::Left, {0, 3});
    // The cut takes the left selection's 4 bytes, so the scratch receives 2 words and the left
    // selection collapses to end 0.
    f.synth.cutRange();
    EXPECT_EQ(f.synth.scratch().words, 2u);
    EXPECT_EQ(f.synth.selection(WavePane::Left).end, 0);
    EXPECT_TRUE(f.synth.setLength(17));
    EXPECT_EQ(f.synth.scratch().words, 8u);
    // 130 is out of range, so the length is refused.
    EXPECT_FALSE(f.synth.setLength(130));
}

TEST(SynthEditor, ProgramEditsAreStepsOfTheEditLayer) {
    SynthFixture f({waveOf(64)});
    f.synth.setProgramByte(ProgramColumn::Volume, 0, 0x40);
    f.synth.setProgramByte(ProgramColumn::Volume, 1, 0xFF);
    f.synth.insertProgramRow(ProgramColumn::Volume, 0);
    // The program bytes, the row insert and the speeds are four separate steps; the second value
    // is the waveform speed.
    f.synth.setSpeeds(1, 6);
    EXPECT_EQ(f.sound().volumeProgramLength(), 3u);
    EXPECT_EQ(f.sound().volumeProgram()[1], 0x40);
    EXPECT_EQ(f.sound().waveformSpeed(), 6u);
    EXPECT_EQ(f.editor.history().undoSteps(), 4u);
    // The two undos remove the speed change, restoring speed 3, and then the inserted row,
    // bringing 0x40 back to row 0.
    f.editor.undo();
    f.editor.undo();
    EXPECT_EQ(f.sound().volumeProgram()[0], 0x40);
    EXPECT_EQ(f.sound().waveformSpeed(), 3u);
}

TEST(NewSynthSound, TheSlotsContentDecidesTheQuestionAndAHybridKeepsTheSample) {
    test::SinkScope sink;
    ModuleEditor editor;
    // An empty slot gives Synth without showing any message.
    EXPECT_EQ(askNewSynthSound(editor.liveModule(), 0), NewSynthChoice::Synth);
    EXPECT_TRUE(sink.sink.shown.empty());
    editor.liveModule().setSampleData(0, test::sampleOf(test::ramp(10)));
    // With a sample in the slot, the sink's preset answer decides: Yes gives Hybrid, No gives
    // Synth, Cancel gives Cancel.
    sink.sink.answer = MessageResult::Yes;
    EXPECT_EQ(askNewSynthSound(editor.liveModule(), 0), NewSynthChoice::Hybrid);
    sink.sink.answer = MessageResult::No;
    EXPECT_EQ(askNewSynthSound(editor.liveModule(), 0), NewSynthChoice::Synth);
    sink.sink.answer = MessageResult::Cancel;
    EXPECT_EQ(askNewSynthSound(editor.liveModule(), 0), NewSynthChoice::Cancel);
    EXPECT_EQ(sink.sink.shown.back().title, "Sonorix Message");

    // The hybrid keeps the 10-frame sample beside one waveform, and the instrument volume is set
    // to 127.
    createSynthSound(editor, 0, NewSynthChoice::Hybrid);
    const auto* hybrid = static_cast<const SynthSound*>(editor.liveModule().sampleData(0));
    ASSERT_TRUE(hybrid->isSynthSound());
    EXPECT_EQ(hybrid->length(), 10u);
    EXPECT_EQ(hybrid->waveformCount(), 1u);
    EXPECT_EQ(editor.module().instrument(0).volume(), 127u);
    // Full volume; the sample plays by itself, so no waveform is chosen.
    EXPECT_EQ(hybrid->volumeProgramLength(), 2u);
    EXPECT_EQ(hybrid->volumeProgram()[0], 0x40);
    EXPECT_EQ(hybrid->waveformProgramLength(), 1u);
    EXPECT_EQ(hybrid->waveformProgram()[0], 0xFF);
    // A plain synth sound's waveform program selects waveform 0 and then ends.
    createSynthSound(editor, 1, NewSynthChoice::Synth);
    const auto* synth = static_cast<const SynthSound*>(editor.module().sampleData(1));
    EXPECT_EQ((std::vector<int>{synth->waveformProgram()[0], synth->waveformProgram()[1]}),
              (std::vector<int>{0x00, 0xFF}));
    // With slot 1 undone, slot 0 still holds the hybrid, so asking again warns it will be
    // discarded, and the preset Cancel answer stops it.
    editor.undo();
    EXPECT_EQ(askNewSynthSound(editor.module(), 0), NewSynthChoice::Cancel);
    EXPECT_EQ(sink.sink.shown.back().text, "The current synth sound\nwill be discarded.");
    // The second undo brings back the plain sample that was in slot 0.
    editor.undo();
    EXPECT_FALSE(editor.liveModule().sampleData(0)->isSynthSound());
}

} // namespace
} // namespace sx
