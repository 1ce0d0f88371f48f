// The sample editor's commands through the edit layer: how the loop moves
// with the frames, the edge cases of cut and paste, the copy buffer, and
// that each command is one undo step that an abort never half-makes.

#include "sample_editing/sample_editor.h"

#include "app/errors.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "recording_sink.h"
#include "sample_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sx {
namespace {

using test::sampleOf;
using test::Values;
using test::valuesOf;

// A module whose current slot holds the given sample (and loop).
struct EditorFixture {
    // Puts the sample in slot 3 of a new module and selects that slot. It then sets the raw loop
    // start and length, turning the Loop flag on only when the length is nonzero.
    explicit EditorFixture(std::unique_ptr<SampleData> data, std::uint32_t loopStart = 0,
                           std::uint32_t loopLength = 0)
        : editor(std::make_unique<Module>()), samples(editor) {
        Module& module = editor.liveModule();
        module.selectInstrument(slot);
        module.setSampleData(slot, std::move(data));
        Instrument& record = module.instrument(slot);
        record.setLoopStartRaw(loopStart);
        record.setLoopLengthRaw(loopLength);
        record.setFlag(instflag::Loop, loopLength > 0);
    }
    // Both accessors read the live module on every call, so they see the results of edits and
    // undos.
    const SampleData& data() const { return *editor.liveModule().sampleData(slot); }
    const Instrument& record() const { return editor.liveModule().instrument(slot); }
    // The default selection spans both channels.
    void select(std::uint32_t start, std::uint32_t end, int first = kLeftChannel,
                int last = kRightChannel) {
        samples.setSelection({start, end, first, last});
    }

    static constexpr int slot = 3;
    ModuleEditor editor;
    SampleEditor samples;
};

struct LoopCase {
    const char* name;
    std::uint32_t first, last; // deleted frames
    std::uint32_t loopStart, loopLength;
    bool loopOn;
};

TEST(SampleEditor, DeletingFramesMovesShrinksOrClearsTheLoop) {
    // Each case starts from `ramp(100)` with loop start 50 and length 30 (frames 50..79). Deleting
    // 10..19 moves the start to 40. Deleting 60..69 shrinks the length to 20. Deleting 45..54,
    // across the start, clears the loop. Deleting 85..89 leaves it as it was.
    const LoopCase cases[] = {
        {"before the loop", 10, 19, 40, 30, true},
        {"inside the loop", 60, 69, 50, 20, true},
        {"across the loop start", 45, 54, 0, 0, false},
        {"after the loop", 85, 89, 50, 30, true},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(sampleOf(test::ramp(100)), 50, 30);
        f.select(c.first, c.last);
        f.samples.deleteSelection();
        EXPECT_EQ(f.data().length(), 100 - (c.last - c.first + 1));
        EXPECT_EQ(f.record().loopStart(), c.loopStart);
        EXPECT_EQ(f.record().loopLength(), c.loopLength);
        EXPECT_EQ(f.record().flag(instflag::Loop), c.loopOn);
        EXPECT_EQ(f.samples.cursor(), c.first);
        // A ramp's value equals its frame index, so the frame now at the cursor must hold `last +
        // 1`, the first frame kept.
        EXPECT_EQ(f.data().value(c.first, 0), static_cast<std::int16_t>(c.last + 1));
    }
}

TEST(SampleEditor, PastingAtTheStartMovesTheLoopAndUndoPutsEverythingBack) {
    EditorFixture f(sampleOf(test::ramp(100)), 50, 30);
    f.samples.setCopyBuffer(sampleOf(test::constant(16, -5)));
    f.select(0, 0);
    f.samples.paste();
    // Pasting 16 frames at frame 0 gives 116 frames. It moves the loop start from 50 to 66, and
    // frame 15 is the last pasted one.
    EXPECT_EQ(f.data().length(), 116u);
    EXPECT_EQ(f.record().loopStart(), 66u);
    EXPECT_EQ(f.data().value(15, 0), -5);
    EXPECT_EQ(f.data().value(16, 0), 0);
    EXPECT_EQ(f.editor.undoName(), "Paste");
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(valuesOf(f.data()), test::ramp(100));
    EXPECT_EQ(f.record().loopStart(), 50u);
    // Inside the loop it grows instead.
    f.select(60, 60);
    f.samples.paste();
    EXPECT_EQ(f.record().loopStart(), 50u);
    // Pasting 16 frames at frame 60, inside the loop 50..79, keeps the start and makes the length
    // 30 + 16 = 46.
    EXPECT_EQ(f.record().loopLength(), 46u);
}

TEST(SampleEditor, CutCopiesThenDeletesAndPasteOverwriteStopsAtTheSelectionEnd) {
    EditorFixture f(sampleOf(test::ramp(10)));
    f.select(2, 4);
    f.samples.cut();
    EXPECT_EQ(valuesOf(f.data()), (Values{0, 1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(valuesOf(f.samples.copyBuffer()), (Values{2, 3, 4}));
    f.select(5, 6);
    f.samples.pasteOverwrite();
    // After the cut the data is {0,1,5,6,7,8,9}. The overwrite of frames 5..6 stops at the
    // selection's end, so only 2 and 3 are written.
    EXPECT_EQ(valuesOf(f.data()), (Values{0, 1, 5, 6, 7, 2, 3}));
    // Without a selection it runs from the cursor to the last frame.
    f.select(0, 0);
    f.samples.pasteOverwrite();
    // The buffer holds three frames, so only frames 0..2 are overwritten.
    EXPECT_EQ(valuesOf(f.data()), (Values{2, 3, 4, 6, 7, 2, 3}));
}

TEST(SampleEditor, OneChannelOfAStereoSampleIsDeletedAloneAndCopiedAsMono) {
    EditorFixture f(sampleOf(test::ramp(8), test::ramp(8, 100)));
    f.select(1, 2, kRightChannel, kRightChannel);
    f.samples.copy();
    EXPECT_FALSE(f.samples.copyBuffer().stereo());
    EXPECT_EQ(valuesOf(f.samples.copyBuffer()), (Values{101, 102}));
    f.samples.deleteSelection();
    EXPECT_EQ(f.data().length(), 8u);
    EXPECT_EQ(valuesOf(f.data(), kLeftChannel), test::ramp(8));
    // Deleting right-channel frames 1..2 shifts the later right frames down by two and pads the
    // end with zeros. The length and the left channel stay unchanged.
    EXPECT_EQ(valuesOf(f.data(), kRightChannel), (Values{100, 103, 104, 105, 106, 107, 0, 0}));
}

TEST(SampleEditor, ChopKeepsTheSelectionButNotTwoFrames) {
    EditorFixture f(sampleOf(test::ramp(10)), 2, 6);
    f.select(3, 4);
    // A two-frame selection is refused and leaves no undo step.
    f.samples.chop();
    EXPECT_EQ(f.data().length(), 10u);
    EXPECT_FALSE(f.editor.canUndo());
    f.select(3, 5);
    f.samples.chop();
    // Chopping 3..5 keeps those three frames. The loop at 2..7 no longer fits and is cleared, and
    // the cursor returns to 0.
    EXPECT_EQ(valuesOf(f.data()), (Values{3, 4, 5}));
    EXPECT_EQ(f.record().loopLength(), 0u);
    EXPECT_EQ(f.samples.cursor(), 0u);
}

TEST(SampleEditor, SilenceIsTrimmedToTheLoudFramesAndAQuietSampleIsLeftAlone) {
    Values values(20, 500);
    values[5] = -2000;
    values[12] = 1025;
    EditorFixture f(sampleOf(values));
    f.samples.removeSilence();
    // The frames of magnitude 500 count as silence. The loud frames 5 and 12 bound what is kept,
    // frames 5..12 inclusive, 8 in all.
    EXPECT_EQ(f.data().length(), 8u);
    EXPECT_EQ(f.data().value(0, 0), -2000);
    EXPECT_EQ(f.data().value(7, 0), 1025);

    // A magnitude of 1024 in either channel still counts as silent, while 1025 above did not. So
    // this sample has no loud frame and is left alone with no step.
    EditorFixture quiet(sampleOf(test::constant(20, -1024), test::constant(20, 1024)));
    quiet.samples.removeSilence();
    EXPECT_EQ(quiet.data().length(), 20u);
    EXPECT_FALSE(quiet.editor.canUndo());
}

TEST(SampleEditor, DeletionsLeaveAtLeastTwoFrames) {
    EditorFixture f(sampleOf(test::ramp(5)));
    // Deleting 0..3 would leave one frame and is refused.
    f.select(0, 3);
    f.samples.deleteSelection();
    EXPECT_EQ(f.data().length(), 5u);
    f.select(3, 3);
    // The delete to the start from frame 3 is refused as well and changes nothing.
    f.samples.deleteToStart();
    EXPECT_EQ(valuesOf(f.data()), test::ramp(5));
    f.select(2, 2);
    // Deleting to the end from frame 2 removes frames 2..4 and leaves the two frames 0 and 1.
    f.samples.deleteToEnd();
    EXPECT_EQ(valuesOf(f.data()), (Values{0, 1}));
}

TEST(SampleEditor, LoopEraseSnapshotAndMarkCommands) {
    // The loop covers 20..69. Erasing after it leaves 70 frames, and erasing before it leaves the
    // 50 loop frames, starting at value 20.
    EditorFixture f(sampleOf(test::ramp(100)), 20, 50);
    f.samples.snapshotLoop();
    f.samples.eraseAfterLoop();
    EXPECT_EQ(f.data().length(), 70u);
    f.samples.eraseBeforeLoop();
    EXPECT_EQ(f.data().length(), 50u);
    EXPECT_EQ(f.record().loopStart(), 0u);
    EXPECT_EQ(f.data().value(0, 0), 20);
    f.select(10, 11);
    f.samples.markSelection(); // fewer than 3 frames: no loop change
    EXPECT_EQ(f.record().loopLength(), 50u);
    f.select(10, 19);
    f.samples.markSelection();
    EXPECT_EQ(f.record().loopStart(), 10u);
    EXPECT_EQ(f.record().loopLength(), 10u);
    // The snapshot's loop (start 20, length 50) needs 70 frames, so its length is limited to the
    // 30 frames from 20 to the end of the 50.
    f.samples.recallLoop(); // 20 + 50 no longer fits: limited to the sample
    EXPECT_EQ(f.record().loopStart(), 20u);
    EXPECT_EQ(f.record().loopLength(), 30u);
    f.samples.selectLoop();
    // The selection covers the loop inclusively: 20..49.
    EXPECT_EQ(f.samples.selection().start, 20u);
    EXPECT_EQ(f.samples.selection().end, 49u);
}

TEST(SampleEditor, ZeroSearchesMoveTheLoopEndsToZeros) {
    Values values(40, 100);
    for (int zero : {3, 12, 30, 35})
        values[static_cast<std::size_t>(zero)] = 0;
    EditorFixture in(sampleOf(values), 8, 26); // frames 8..33, end 34
    in.samples.findZeros(ZeroSearch::In);
    // Searching inward moves the start forward from 8 to the zero at 12 and the end back from 34
    // to the zero at 30. The loop's end position, start + length, lands on the zero frame itself.
    EXPECT_EQ(in.record().loopStart(), 12u);
    EXPECT_EQ(in.record().loopLength(), 30u - 12u);
    EditorFixture out(sampleOf(values), 8, 26);
    out.samples.findZeros(ZeroSearch::Out);
    // Searching outward moves the start back to the zero at 3 and the end forward to the zero at
    // 35, a length of 32.
    EXPECT_EQ(out.record().loopStart(), 3u);
    EXPECT_EQ(out.record().loopLength(), 35u - 3u);
}

TEST(SampleEditor, AddWorkspacePadsWithSilenceAndMovesTheLoopWhenAtTheStart) {
    EditorFixture f(sampleOf(test::ramp(10, 1)), 2, 5);
    f.samples.addSilence(0, true);
    // Adding no frames records no step.
    EXPECT_FALSE(f.editor.canUndo());
    f.samples.addSilence(4, true);
    EXPECT_EQ(valuesOf(f.data()), (Values{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Four frames of silence at the start move the loop start from 2 to 6.
    EXPECT_EQ(f.record().loopStart(), 6u);
    f.samples.addSilence(2, false);
    EXPECT_EQ(f.data().length(), 16u);
    EXPECT_EQ(f.data().value(15, 0), 0);
    // Silence added at the end leaves the loop where it was.
    EXPECT_EQ(f.record().loopStart(), 6u);
}

TEST(SampleEditor, SwapWithTheCopyBufferExchangesThemAndDiscardEmptiesIt) {
    test::SinkScope sink;
    EditorFixture f(sampleOf(test::ramp(6)), 1, 4);
    f.samples.setCopyBuffer(sampleOf({9, 9, 9}, {8, 8, 8}));
    f.samples.swapWithCopyBuffer();
    EXPECT_TRUE(f.data().stereo());
    EXPECT_EQ(valuesOf(f.data(), kRightChannel), (Values{8, 8, 8}));
    EXPECT_EQ(valuesOf(f.samples.copyBuffer()), test::ramp(6));
    // After the swap the sample has 3 frames, and the loop's start + length of 1 + 4 = 5 no longer
    // fits, so it is cleared.
    EXPECT_EQ(f.record().loopLength(), 0u); // 1 + 4 does not fit 3 frames
    f.samples.discardCopyBuffer();
    EXPECT_EQ(f.samples.copyBuffer().length(), 0u);
    EXPECT_EQ(sink.sink.statusTexts.back(), "Copy buffer discarded.");
}

// The hybrid holds a 20-frame sample and two waveforms, the second with 77 as its first word.
// Deleting half the frames must keep the synth type and both waveforms.
TEST(SampleEditor, AHybridKeepsItsWaveformsWhenItsSampleChangesLength) {
    auto hybrid = std::make_unique<SynthSound>();
    auto frames = sampleOf(test::ramp(20));
    hybrid->takeBuffers(*frames);
    hybrid->appendWaveform();
    Waveform wave;
    wave.setWords(4);
    wave.data[0] = 77;
    hybrid->appendWaveform(wave);
    EditorFixture f(std::move(hybrid));
    f.select(0, 9);
    f.samples.deleteSelection();
    ASSERT_TRUE(f.data().isSynthSound());
    const auto& synth = static_cast<const SynthSound&>(f.data());
    EXPECT_EQ(synth.length(), 10u);
    ASSERT_EQ(synth.waveformCount(), 2u);
    EXPECT_EQ(synth.waveform(1)->data[0], 77);
}

TEST(SampleEditor, AnAbortedOperationLeavesTheSampleAsItWas) {
    // 200000 frames give the three long commands enough work to reach the aborting progress call.
    EditorFixture f(sampleOf(test::randomValues(200000, 5)), 1000, 5000);
    const auto before = f.data().clone();
    const Progress abort = [](const ProgressStep&) { return false; };
    // Each command's progress callback returns false at once. None may change the data, the loop
    // or the undo history.
    f.samples.timeStretch({150, 64}, abort);
    f.samples.changePitch(22050, 11025, abort);
    f.samples.createChord({1, {5, 8, 0}, false, false}, abort);
    EXPECT_TRUE(f.data().equals(*before));
    EXPECT_FALSE(f.editor.canUndo());
    EXPECT_EQ(f.record().loopStart(), 1000u);
}

// Two opens while a long command runs: the module and its sample are freed
// and new ones of the same length may take their very addresses (the
// allocator hands back what was just freed). The result must not land on
// the newcomer.
TEST(SampleEditor, ATaskFinishedAfterTwoOpensIsRefusedEvenWhereAddressesCameBack) {
    constexpr std::uint32_t kFrames = 64;
    ModuleEditor editor;
    SampleEditor samples(editor);
    const auto open = [&](std::int16_t value) {
        auto module = std::make_unique<Module>();
        module->selectInstrument(3);
        module->setSampleData(3, sampleOf(test::constant(kFrames, value)));
        editor.replaceModule(std::move(module)); // the old one is freed here
    };
    open(100);
    const SampleData* prepared = editor.module().sampleData(3);
    // The task is prepared against the first module's sample and run to completion before the
    // module is replaced twice.
    std::unique_ptr<SampleTask> task = samples.prepareInvert();
    ASSERT_NE(task, nullptr);
    task->run();
    open(200);
    open(300);
    SCOPED_TRACE(editor.module().sampleData(3) == prepared ? "the address came back"
                                                           : "a new address");
    // `finish` must refuse with `SX_Error_Misc` whether or not the new sample took the old
    // address. The scoped trace records which case this run met.
    EXPECT_THROW(samples.finish(*task), SX_Error_Misc);
    EXPECT_EQ(valuesOf(*editor.module().sampleData(3)), test::constant(kFrames, 300));
    EXPECT_FALSE(editor.canUndo());

    // A task still finishes on the data it read, after an undo brings it back.
    task = samples.prepareInvert();
    task->run();
    // `clear()` leaves an undo step, as the undo that follows succeeds. Undoing it brings back the
    // data the task read, so `finish` applies.
    samples.clear();
    ASSERT_TRUE(editor.undo());
    samples.finish(*task);
    // Invert maps v to −v − 1: 300 becomes −301, just as 20 becomes −21 in the next test.
    EXPECT_EQ(valuesOf(*editor.module().sampleData(3)), test::constant(kFrames, -301));
}

TEST(SampleEditor, ProcessingIsOneUndoStepOnTheSelectionAndMovesTheLoopWithThePitch) {
    EditorFixture f(sampleOf(test::ramp(8, 10, 10)), 2, 4);
    f.select(1, 2);
    f.samples.invert();
    // Only frames 1..2 are inverted: 20 → −21 and 30 → −31.
    EXPECT_EQ(valuesOf(f.data()), (Values{10, -21, -31, 40, 50, 60, 70, 80}));
    EXPECT_EQ(f.editor.undoName(), "Invert");
    // 8000 to 16000 is one octave up, halving 8 frames to 4 and moving the loop start from 2 to 1.
    f.samples.changePitch(8000, 16000);
    EXPECT_EQ(f.data().length(), 4u);
    EXPECT_EQ(f.record().loopStart(), 1u);
    ASSERT_TRUE(f.editor.undo());
    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(valuesOf(f.data()), test::ramp(8, 10, 10));
    EXPECT_EQ(f.record().loopStart(), 2u);
    // After both undos the module must count as unmodified again.
    EXPECT_FALSE(f.editor.modified());
}

TEST(SampleEditor, ACommandWithoutASampleOrWithARootAloneDoesNothing) {
    test::SinkScope sink;
    ModuleEditor editor;
    SampleEditor samples(editor);
    // No sample is in the selected slot, so these three commands record nothing.
    samples.reverse();
    samples.paste();
    samples.filter({SampleFilterType::Lowpass, 1000, 0, 0});
    EXPECT_FALSE(editor.canUndo());
    EditorFixture f(sampleOf(test::ramp(10)));
    // Root 13 with no further notes gives "No chord notes." as its status and no step.
    f.samples.createChord({13, {0, 0, 0}, false, false});
    EXPECT_FALSE(f.editor.canUndo());
    EXPECT_EQ(sink.sink.statusTexts.back(), "No chord notes.");
    // A refused filter changes nothing either.
    EXPECT_THROW(f.samples.filter({SampleFilterType::Bandpass, 2000, 1000, 0}), SX_Error_Misc);
    EXPECT_FALSE(f.editor.canUndo());
}

// A command that would leave the sample as it was records no step and says
// so; one that cannot be made records none and says why; one whose result
// would be larger than a sample may be is refused before anything runs.
TEST(SampleEditor, WhatIsNotMadeIsSaidAndLeavesNoStep) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<SampleData>()> sample;
        std::function<void(EditorFixture&)> command;
        EditOutcome outcome;
        std::string notice;
    };
    const auto ramp = [] { return sampleOf(test::ramp(100, -50)); };
    const Case cases[] = {
        {"echoes further apart than the selection", ramp,
         [](EditorFixture& f) {
             f.select(10, 19);
             f.samples.addEchoes({1000, 50, false});
         },
         EditOutcome::Unchanged, "Create Echoes left the sample unchanged."},
        {"a quiet sample without silence to remove", ramp,
         [](EditorFixture& f) { f.samples.removeSilence(); }, EditOutcome::Unchanged,
         "Remove Silence left the sample unchanged."},
        {"chop of two frames", ramp,
         [](EditorFixture& f) {
             f.select(10, 11);
             f.samples.chop();
         },
         EditOutcome::Refused, std::string(kKeepTooShortText)},
        {"a delete that would leave one frame", ramp,
         [](EditorFixture& f) {
             f.select(1, 99);
             f.samples.deleteSelection();
         },
         EditOutcome::Refused, std::string(kDeleteTooMuchText)},
        {"silence added to an empty sample", [] { return std::make_unique<SampleData>(); },
         [](EditorFixture& f) { f.samples.addSilence(100, false); }, EditOutcome::Refused,
         std::string(kNoSampleText)},
        {"a paste of an empty copy buffer", ramp, [](EditorFixture& f) { f.samples.paste(); },
         EditOutcome::Refused, std::string(kEmptyCopyBufferText)},
        {"a chord six octaves below a long sample",
         [] { return std::make_unique<SampleData>(40'000'000, false, false); },
         [](EditorFixture& f) {
             f.samples.createChord({kLastChordNote, {1, 0, 0}, false, false});
         },
         EditOutcome::Refused, "Create Chord would make a sample of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SinkScope sink;
        EditorFixture f(c.sample());
        // The last outcome is cleared first, so what is checked comes from this command alone.
        f.samples.forgetOutcome();
        c.command(f);
        EXPECT_EQ(f.samples.lastOutcome(), c.outcome);
        // (the chord's notice goes on with the figures)
        EXPECT_TRUE(f.samples.lastNotice().starts_with(c.notice)) << f.samples.lastNotice();
        ASSERT_FALSE(sink.sink.statusTexts.empty());
        EXPECT_EQ(sink.sink.statusTexts.back(), f.samples.lastNotice());
        EXPECT_FALSE(f.editor.canUndo());
    }
    // A reverse that changes the data is the contrast: the outcome is Made and a step is recorded.
    EditorFixture made(ramp());
    made.samples.reverse();
    EXPECT_EQ(made.samples.lastOutcome(), EditOutcome::Made);
    EXPECT_TRUE(made.editor.canUndo());
}

TEST(SampleEditor, CopySelectionAsCommand19GivesTheStartInPagesOf256) {
    EditorFixture f(sampleOf(test::constant(5000, 0)));
    f.select(1000, 2000);
    const Block block = f.samples.command19Block();
    ASSERT_EQ(block.lines(), 1);
    ASSERT_EQ(block.tracks(), 1);
    EXPECT_EQ(block.command(0, 0, 0).command, 0x19);
    // The argument is the selection start in whole pages of 256: 1000 / 256 = 3, with the
    // remainder dropped.
    EXPECT_EQ(block.command(0, 0, 0).argument(), 3);
}

} // namespace
} // namespace sx
