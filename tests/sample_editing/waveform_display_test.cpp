// What the sample editor's window stands on: the waveform summaries it
// draws from, the display range's zoom and scroll rules, the chord helper,
// the input level meter and the prepare / run / finish split of the
// long commands.

#include "sample_editing/chord_shape.h"
#include "sample_editing/input_level.h"
#include "sample_editing/key_selection.h"
#include "sample_editing/sample_display.h"
#include "sample_editing/sample_editor.h"
#include "sample_editing/sample_edits.h"
#include "sample_editing/sample_loop.h"
#include "sample_editing/sample_recorder.h"
#include "sample_editing/summary_cache.h"
#include "sample_editing/waveform_summary.h"

#include "app/errors.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "platform/audio/simulated_capture.h"
#include "recording_sink.h"
#include "sample_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace sx {
namespace {

using test::sampleOf;
using test::Values;
using test::valuesOf;

// ---- Summaries -----------------------------------------------------------------

Peak bruteForce(const Values& values, std::int64_t first, std::int64_t end) {
    // Clamps both ends to the sample, so the widened ranges below can reach before frame 0 or past
    // the end. If first is not below end nothing is added and the Peak comes back as constructed.
    Peak peak;
    first = std::max<std::int64_t>(first, 0);
    end = std::min<std::int64_t>(end, static_cast<std::int64_t>(values.size()));
    for (std::int64_t i = first; i < end; ++i)
        peak.add(values[static_cast<std::size_t>(i)]);
    return peak;
}

// The test uses this both ways. A column must cover its exact peak, and the peak widened by one
// block must cover the column. So the column may reach a little beyond its frames, but never
// further than a block.
bool contains(const Peak& outer, const Peak& inner) {
    return outer.low <= inner.low && outer.high >= inner.high;
}

TEST(WaveformSummary, ColumnsHoldTheirFramesPeaksAtEveryZoom) {
    const Values left = test::randomValues(300000, 7);
    const Values right = test::sine(300000, 977.0);
    const auto data = sampleOf(left, right);
    const WaveformSummary summary(*data);
    // Narrow columns are read from the frames (exact); wide ones from the
    // summary, which may reach less than one block further.
    struct Case {
        double start, step;
    };
    // The steps run from half a frame to a whole sample's worth. The last is 300000 / 640 =
    // 468.75, which spreads the whole sample across the 640 columns. The fractional starts and
    // steps check that column edges are floored rather than rounded.
    for (const Case c :
         {Case{0, 0.5}, Case{1234.5, 3.25}, Case{99, 255.9}, Case{0, 512}, Case{5, 1023.5},
          Case{3000, 1000.7}, Case{17, 4096.3}, Case{0, 300000.0 / 640}}) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " step " << c.step);
        std::vector<Peak> columns(640);
        for (int channel : {kLeftChannel, kRightChannel}) {
            const Values& values = channel == kLeftChannel ? left : right;
            summary.columns(*data, channel, c.start, c.step, columns);
            // A step below the summary's base block must be read from the frames and match
            // exactly, so no widening is allowed. From the base block up, the column may reach up
            // to one step's worth of frames further on each side.
            const std::int64_t block =
                c.step < summary.baseBlock() ? 0 : static_cast<std::int64_t>(c.step);
            for (std::size_t column = 0; column < columns.size(); ++column) {
                // For example, start 1234.5 and step 3.25 give column 2 the frames from
                // floor(1241.0) = 1241 up to floor(1244.25) = 1244.
                const auto first = static_cast<std::int64_t>(c.start + column * c.step);
                auto end = static_cast<std::int64_t>(c.start + (column + 1) * c.step);
                // With steps below one frame the floored ends can meet. Start 0 and step 0.5 give
                // column 0 floor(0) to floor(0.5), both 0, so each column is given at least its
                // first frame.
                end = std::max(end, first + 1);
                // Columns that start past the last frame must come back empty. With start 3000 and
                // step 1000.7, column 297 starts at 300207.9, beyond the 300000 frames.
                if (first >= static_cast<std::int64_t>(values.size())) {
                    EXPECT_TRUE(columns[column].empty());
                    continue;
                }
                const Peak exact = bruteForce(values, first, end);
                const Peak widened = bruteForce(values, first - block, end + block);
                ASSERT_TRUE(contains(columns[column], exact)) << "column " << column;
                ASSERT_TRUE(contains(widened, columns[column])) << "column " << column;
                if (block == 0) {
                    ASSERT_EQ(columns[column], exact) << "column " << column;
                }
            }
        }
    }
}

TEST(WaveformSummary, TakesAtMostASixtyFourthOfTheSampleAndReadsEightBitValues) {
    for (const bool sixteen : {true, false}) {
        // This is a one-million-frame stereo sample, all zero except the two frames set below. The
        // test builds it once at each width.
        SampleData data(1'000'000, true, sixteen);
        data.setValue(123456, kRightChannel, -32768);
        // The test expects the same high peak, 0x7F00, from the 8-bit sample as from the 16-bit
        // one.
        data.setValue(999999, kLeftChannel, 0x7F00);
        const WaveformSummary summary(data);
        // At 16-bit this is 1,000,000 frames × 2 channels × 2 bytes = 4,000,000 bytes, so the
        // summary may take at most 62,500 bytes. At 8-bit it is 2,000,000 bytes, so the limit is
        // 31,250.
        const std::size_t sampleBytes = std::size_t{data.length()} * 2 * (sixteen ? 2 : 1);
        EXPECT_LE(summary.memoryBytes() * 64, sampleBytes) << (sixteen ? "16-bit" : "8-bit");
        std::vector<Peak> all(1);
        summary.columns(data, kRightChannel, 0, data.length(), all);
        // Every other right-channel frame is zero, so the single -32768 sets low and the high
        // stays 0.
        EXPECT_EQ(all[0], (Peak{-32768, 0}));
        summary.columns(data, kLeftChannel, 0, data.length(), all);
        EXPECT_EQ(all[0], (Peak{0, 0x7F00}));
    }
    // A sample with no frames gives a summary with no channels.
    const WaveformSummary empty(SampleData{});
    EXPECT_EQ(empty.channels(), 0);
}

TEST(SummaryCache, BuildsOncePerSampleAndForgetsSamplesNoSlotHolds) {
    Module module;
    module.setSampleData(0, sampleOf(test::ramp(5000)));
    module.setSampleData(1, sampleOf(test::ramp(5000, 3)));
    SummaryCache cache;
    const auto first = cache.get(module, 0);
    ASSERT_TRUE(first);
    // A second get for the same slot returns the same summary pointer, which is why builds stays
    // at 2 after three gets.
    EXPECT_EQ(cache.get(module, 0), first);
    EXPECT_NE(cache.get(module, 1), first);
    EXPECT_EQ(cache.builds(), 2u);
    // A slot that gets new data gets a new summary; the old one goes.
    module.setSampleData(0, sampleOf(test::constant(100, 7)));
    const auto second = cache.get(module, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->frames(), 100u);
    // There are two entries: slot 1's summary and slot 0's new one. Slot 0's old summary was
    // dropped rather than kept beside it.
    EXPECT_EQ(cache.entries(), 2u);
    EXPECT_EQ(cache.get(module, 2), nullptr); // an empty slot
    // Over its memory limit only the newest stays.
    SummaryCache small(1);
    (void)small.get(module, 0);
    (void)small.get(module, 1);
    EXPECT_EQ(small.entries(), 1u);
}

// ---- Display range ----------------------------------------------------------------

TEST(SampleDisplay, ZoomAndScrollStayInsideTheSample) {
    // The limits are a 1000-frame sample and a smallest display of 4 frames. Each DisplayRange
    // below is a first frame and a size.
    const DisplayLimits limits{1000, 4};
    struct Case {
        const char* name;
        DisplayRange got, expected;
    };
    // Zoom in halves around the centre: {100, 400} has centre 300, so the result is {200, 200}.
    // Zoom out doubles: {400, 100} becomes {350, 200}, but {10, 100} would start at -40 and is
    // pushed to 0. Scrolling {800, 100} by 500 stops at 1000 - 100 = 900. Scrolling to frame 250
    // makes it the last frame shown, 250 - 100 + 1 = 151. zoomCentred puts 500 frames around 300,
    // starting at 50. A minimum of 10 frames in a 3-frame sample shows the whole sample.
    const Case cases[] = {
        {"zoom in keeps the centre", zoomIn({100, 400}, limits), {200, 200}},
        {"zoom out keeps the centre", zoomOut({400, 100}, limits), {350, 200}},
        {"zoom out stops at the whole sample", zoomOut({0, 800}, limits), {0, 1000}},
        {"zoom out near the start", zoomOut({10, 100}, limits), {0, 200}},
        {"zoom in stops at the minimum zoom", zoomIn({500, 5}, limits), {501, 4}},
        {"scroll stops at the end", scrollBy({800, 100}, 500, limits), {900, 100}},
        {"scroll stops at the start", scrollBy({50, 100}, -500, limits), {0, 100}},
        {"scroll to a frame after", scrollTo({0, 100}, 250, limits), {151, 100}},
        {"scroll to a frame shown", scrollTo({0, 100}, 50, limits), {0, 100}},
        {"zoom centred on a range", zoomCentred({0, 1000}, 300, 0.5, limits), {50, 500}},
        {"a minimum beyond the sample", limitDisplay(5, 1, {3, 10}), {0, 3}},
        {"an empty sample", wholeSample({0, 2}), {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.first, c.expected.first) << c.name;
        EXPECT_EQ(c.got.size, c.expected.size) << c.name;
    }
}

TEST(SampleDisplay, ZoomingAroundAFrameKeepsItUnderThePointer) {
    const DisplayLimits limits{10'000'000, 2};
    DisplayRange shown{1'000'000, 4'000'000};
    // Frame 2,000,000 lies (2,000,000 - 1,000,000) / 4,000,000 = 0.25 of the way across. With
    // factor 0.5 the size becomes 2,000,000 and first becomes 2,000,000 - 0.25 × 2,000,000 =
    // 1,500,000.
    const double anchor = 2'000'000; // a quarter across
    for (const double factor : {0.5, 0.8, 1.25, 0.1}) {
        const DisplayRange zoomed = zoomAround(shown, anchor, factor, limits);
        const double before = (anchor - shown.first) / shown.size;
        const double after = (anchor - zoomed.first) / zoomed.size;
        EXPECT_NEAR(after, before, 1e-6) << factor;
        shown = zoomed;
    }
    // At the sample's edge the display stops instead.
    EXPECT_EQ(zoomAround({0, 100}, 10, 4, limits).first, 0u);
}

TEST(SampleDisplay, FreehandNeedsAFramePerColumnAndZoomsAroundTheCentre) {
    const DisplayLimits limits{100000, 2};
    // Freehand drawing needs at most one frame per column, so 2000 frames in 1000 columns is
    // refused and 1000 frames in 1000 columns is allowed.
    EXPECT_FALSE(freehandPossible({0, 2000}, 1000));
    EXPECT_TRUE(freehandPossible({0, 1000}, 1000));
    // Centre 10000 + 2000 = 12000 is kept and the size cut to 1000, giving first 11500. A range
    // already no wider than the columns stays as it is.
    EXPECT_EQ(freehandDisplay({10000, 4000}, 1000, limits), (DisplayRange{11500, 1000}));
    EXPECT_EQ(freehandDisplay({0, 500}, 1000, limits), (DisplayRange{0, 500}));
}

// Shift with the keys selects as in a text editor: from the cursor, the
// moving end goes and comes back past the anchor; a mouse selection goes on
// from its end; the ends stay on the sample.
TEST(KeySelection, TheMovingEndGoesAndTheAnchorStays) {
    constexpr std::uint32_t kLength = 1000;
    struct Step {
        SelectionMove move;
        std::uint32_t start, end;
    };
    const auto walk = [](SampleSelection from, std::initializer_list<Step> steps) {
        std::optional<KeySelection> keys;
        for (const Step& step : steps) {
            // Each move takes a frame step of 10 and a page of 300 in a 1000-frame sample, as the
            // traces below show.
            keys = moveSelectionEnd(keySelectionFrom(from, keys), step.move, 10, 300, kLength);
            from = selectionOf(*keys, from);
            EXPECT_EQ(from.start, step.start);
            EXPECT_EQ(from.end, step.end);
        }
    };
    {
        SCOPED_TRACE("from the cursor");
        // The anchor stays at 100. Paging back 300 from 120 stops at frame 0, so the selection
        // becomes 0..100. ToEnd goes to 999, the last frame, and PageForward cannot pass it. Back
        // then gives 989, and ToStart swaps the ends to 0..100 again.
        walk({100, 100}, {{SelectionMove::Forward, 100, 110},
                          {SelectionMove::Forward, 100, 120},
                          {SelectionMove::PageBack, 0, 100},
                          {SelectionMove::ToEnd, 100, 999},
                          {SelectionMove::PageForward, 100, 999},
                          {SelectionMove::Back, 100, 989},
                          {SelectionMove::ToStart, 0, 100}});
    }
    {
        SCOPED_TRACE("from a mouse selection, on its channel");
        SampleSelection dragged{200, 300, kRightChannel, kRightChannel};
        // Starting from a mouse selection, the end at 300 moves and the start at 200 is the
        // anchor: 300 - 10 = 290.
        walk(dragged, {{SelectionMove::Back, 200, 290}});
        const KeySelection keys = moveSelectionEnd(keySelectionFrom(dragged, std::nullopt),
                                                   SelectionMove::Back, 10, 300, kLength);
        EXPECT_EQ(selectionOf(keys, dragged).firstChannel, kRightChannel);
    }
    {
        SCOPED_TRACE("the keys' own selection taken back to nothing");
        // Back from the cursor at 50 moves the end to 40 with 50 as the anchor. Forward brings it
        // back onto 50, an empty selection, and the next Forward gives 50..60.
        walk({50, 50}, {{SelectionMove::Back, 40, 50},
                        {SelectionMove::Forward, 50, 50},
                        {SelectionMove::Forward, 50, 60}});
    }
}

// Ruler labels go right of their ticks; the last, with no room there, goes
// left of its tick, or not at all where it would cover the one before.
TEST(SampleDisplay, RulerLabelsAreNeverCut) {
    struct Case {
        const char* name;
        double tick, text, previousEnd;
        std::optional<double> at;
    };
    for (const Case& c : {Case{"room on the right", 100, 30, 0, 103},
                          Case{"the last, near the edge", 780, 40, 700, 737},
                          Case{"the last, over the one before", 780, 40, 760, std::nullopt},
                          Case{"the first, right at the edge", 0, 40, -70, 3}}) {
        SCOPED_TRACE(c.name);
        // A label starts 3 right of its tick: 100 gives 103. At 780 a 40-wide label would end at
        // 823, past 800, so it goes to 780 - 3 - 40 = 737. That clears a previous end of 700 but
        // not one of 760, so the last label is left out.
        EXPECT_EQ(rulerLabelX(c.tick, c.text, 800, c.previousEnd, 6), c.at);
    }
}

TEST(SampleEdits, DrawingALineSetsTheFramesBetweenInEitherDirection) {
    auto data = sampleOf(test::constant(10, 0), test::constant(10, 5));
    // This draws from frame 6 at 300 back to frame 2 at -100, 100 per frame. Only frames 2 to 6 of
    // the left channel change.
    drawLine(*data, kLeftChannel, 6, 300, 2, -100);
    EXPECT_EQ(valuesOf(*data), (Values{0, 0, -100, 0, 100, 200, 300, 0, 0, 0}));
    EXPECT_EQ(valuesOf(*data, kRightChannel), test::constant(10, 5));
    // The line ends beyond frame 9, but both of its ends are 1000, so the last frame, 9, becomes
    // 1000.
    drawLine(*data, kRightChannel, 8, 1000, 50, 1000); // beyond the end: limited
    EXPECT_EQ(data->value(9, kRightChannel), 1000);
}

TEST(SampleLoop, LoopMarkersSnapToTheNearestZeroCrossing) {
    //                    0    1    2   3   4    5    6    7   8
    const auto data = sampleOf({500, 400, 300, -5, -9, -20, 0, 30, 40});
    EXPECT_EQ(nearestZeroCrossing(*data, 0, 1, 10), 3u); // the first frame after the sign change
    // From frame 5 the zero at 6 is one frame away, nearer than the crossing at 3, which is two
    // frames away.
    EXPECT_EQ(nearestZeroCrossing(*data, 0, 5, 10), 6u); // a zero value
    // A reach of 1 from frame 0 sees only 500 and 400, with no sign change or zero between them.
    EXPECT_EQ(nearestZeroCrossing(*data, 0, 0, 1), std::nullopt);
    EXPECT_EQ(nearestZeroCrossing(*data, 0, 100, 3), 6u); // beyond the end: from the last frame
    EXPECT_EQ(nearestZeroCrossing(*data, 1, 3, 3), std::nullopt); // no such channel
}

// ---- Chords -------------------------------------------------------------------

TEST(ChordShape, BuildsTriadsSeventhsAndInversionsAroundTheRoot) {
    constexpr int C = 25; // C-3
    struct Case {
        const char* name;
        ChordShape shape;
        std::array<int, 3> notes;
    };
    // The fourth number chooses the inversion, and an unused note is 0. The first inversion moves
    // both upper notes of the major triad down an octave: 4 - 12 = -8 and 7 - 12 = -5. The second
    // inversion moves only the fifth down, to C - 5.
    const Case cases[] = {
        {"major (the defaults)", {}, {C + 4, C + 7, 0}},
        {"minor seventh", {1, 0, 2, 0}, {C + 3, C + 7, C + 10}},
        {"1st inversion", {2, 0, 0, 1}, {C - 8, C - 5, 0}},
        {"2nd inversion", {2, 0, 0, 2}, {C - 5, C + 4, 0}},
        {"3rd inversion of a triad is its 2nd", {2, 0, 0, 3}, {C - 5, C + 4, 0}},
        {"power chord", {4, 0, 4, 0}, {C + 7, C + 12, 0}},
        {"a list index beyond the list counts as the first", {99, 99, 99, 0}, {C + 2, C + 7, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chordNotes(C, c.shape), c.notes) << c.name;
    // Notes outside 1..72 are left out.
    EXPECT_EQ(chordNotes(70, {}), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(chordNotes(3, {2, 0, 0, 1}), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(chordNotes(0, {}), (std::array<int, 3>{0, 0, 0}));
}

// ---- Input level -------------------------------------------------------------

TEST(InputLevel, PeaksOfCapturedBytesAndOfAListeningDevice) {
    // The 16-bit bytes are read as little-endian pairs: 0x8000 is -32768, so the peak is its size,
    // 32768. The odd last byte adds no value. The 8-bit bytes are read around 0x80: 0x90 and 0x70
    // are each 16 steps away, scaled by 256 to 4096.
    EXPECT_EQ(capturedPeak(std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0x7F, 0x10}, true), 32768);
    EXPECT_EQ(capturedPeak(std::vector<std::uint8_t>{0x80, 0x90, 0x70}, false), 16 * 256);
    EXPECT_EQ(capturedPeak({}, true), 0);

    namespace audio = platform::audio;
    audio::SimulatedCaptureSystem capture;
    // This monitors device 0 at mono, 22050 Hz, 16-bit. With nothing fed yet, poll reports 0.
    InputMonitor monitor(capture, 0, {1, 22050, 16}, 512);
    EXPECT_EQ(monitor.poll(), 0);
    capture.feed(std::vector<std::uint8_t>{0x00, 0x10, 0x00, 0xF0}); // 4096, -4096
    EXPECT_EQ(monitor.poll(100), 4096);
    // After the 4096 peak has been reported, a poll with no new bytes falls back to 0.
    EXPECT_EQ(monitor.poll(), 0);

    // The simulated device refuses to open, and the monitor's constructor turns that into
    // SX_Error_WaveIn.
    capture.setOpenResult({audio::capture::Allocated, "busy"});
    EXPECT_THROW(InputMonitor(capture, 1, {1, 22050, 16}, 512), SX_Error_WaveIn);
}

TEST(InputLevel, TheRecorderReportsTheLevelOfEachPiece) {
    namespace audio = platform::audio;
    audio::SimulatedCaptureSystem capture;
    std::vector<std::uint8_t> bytes(2 * 1024, 0);
    // This is the high byte of frame 700, which lies in the second 512-frame piece (512..1023).
    // 0x20 × 256 = 8192, while the first piece stays silent.
    bytes[2 * 700 + 1] = 0x20; // 8192 in the second piece
    capture.feed(bytes);
    std::vector<std::int32_t> peaks;
    auto data =
        recordSample(capture, {0, 11025, false, true, 1024, 512}, [&](const ProgressStep& step) {
            peaks.push_back(step.peak);
            return true;
        });
    EXPECT_EQ(peaks, (std::vector<std::int32_t>{0, 8192}));
}

// ---- Tasks ----------------------------------------------------------------------

struct TaskFixture {
    explicit TaskFixture(std::unique_ptr<SampleData> data) : editor(std::make_unique<Module>()) {
        Module& module = editor.liveModule();
        module.selectInstrument(slot);
        module.setSampleData(slot, std::move(data));
        Instrument& record = module.instrument(slot);
        record.setLoopStartRaw(1000);
        record.setLoopLengthRaw(2000);
        record.setFlag(instflag::Loop, true);
    }
    const SampleData& data() const { return *editor.module().sampleData(slot); }
    static constexpr int slot = 5;
    ModuleEditor editor;
    SampleEditor samples{editor};
};

TEST(SampleTask, RunOffTheMainThreadGivesWhatTheCommandGivesInOneStep) {
    const Values values = test::randomValues(20000, 3);
    TaskFixture direct(sampleOf(values));
    TaskFixture split(sampleOf(values));
    for (TaskFixture* f : {&direct, &split})
        f->samples.setSelection({100, 9999, kLeftChannel, kRightChannel});
    direct.samples.filter({SampleFilterType::Highpass, 3000, 0, 2});
    direct.samples.timeStretch({120, 40});

    // The task is prepared on this thread and run on another, and finish() is called back here.
    // That is the order the test requires before the result reaches the slot.
    auto filter = split.samples.prepareFilter({SampleFilterType::Highpass, 3000, 0, 2});
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->reportsProgress());
    EXPECT_EQ(filter->busyText(), "Filtering...");
    std::thread worker([&] { filter->run(); });
    worker.join();
    // Nothing reaches the slot before finish().
    EXPECT_EQ(valuesOf(split.data()), values);
    split.samples.finish(*filter);
    auto stretch = split.samples.prepareTimeStretch({120, 40});
    std::thread([&] { stretch->run(); }).join();
    split.samples.finish(*stretch);

    // The split path must match the one-step commands in the frames and in the loop start. It must
    // also leave the same two undo steps in order: Time Stretch on top, Filter under it.
    EXPECT_TRUE(split.data().equals(direct.data()));
    EXPECT_EQ(split.editor.module().instrument(TaskFixture::slot).loopStart(),
              direct.editor.module().instrument(TaskFixture::slot).loopStart());
    EXPECT_EQ(split.editor.undoName(), "Time Stretch");
    ASSERT_TRUE(split.editor.undo());
    EXPECT_EQ(split.editor.undoName(), "Filter");
}

TEST(SampleTask, AResultForASampleThatChangedMeanwhileIsRefused) {
    TaskFixture f(sampleOf(test::ramp(100)));
    // The reverse task is prepared and run against the ramp as it is now.
    auto reverse = f.samples.prepareReverse();
    reverse->run();
    // Meanwhile the slot's sample is replaced (say, undone elsewhere).
    f.samples.setSelection({0, 9, kLeftChannel, kRightChannel});
    f.samples.invert();
    // The sample changed after prepareReverse, so finish throws and the slot keeps the invert
    // result. Frame 99 is outside the inverted frames 0..9 and still reads 99, where a reverse
    // would have put 0 there.
    EXPECT_THROW(f.samples.finish(*reverse), SX_Error_Misc);
    EXPECT_EQ(f.editor.undoName(), "Invert");
    EXPECT_EQ(f.data().value(99, 0), 99);
}

TEST(SampleTask, AnAbortedFilterKeepsItsFramesAndOtherAbortsKeepNothing) {
    TaskFixture f(sampleOf(test::randomValues(50000, 9)));
    const auto before = f.data().clone();
    int calls = 0;
    // This returns true for the first 49 calls and false on the 50th, so the filter stops partway
    // through its 50000 frames.
    const Progress abortSoon = [&](const ProgressStep&) { return ++calls < 50; };
    auto pitch = f.samples.prepareChangePitch(22050, 44100);
    // Pitch change aborted at the first progress call gives finish nothing to apply, so no undo
    // step is recorded.
    pitch->run([](const ProgressStep&) { return false; });
    EXPECT_TRUE(pitch->aborted());
    f.samples.finish(*pitch);
    EXPECT_FALSE(f.editor.canUndo());

    auto filter = f.samples.prepareFilter({SampleFilterType::Lowpass, 500, 0, 0});
    filter->run(abortSoon);
    EXPECT_TRUE(filter->aborted());
    // Unlike the pitch change, the aborted filter still records a Filter step holding the frames
    // it reached. The early frame 10 changes and the last frame does not.
    f.samples.finish(*filter);
    EXPECT_EQ(f.editor.undoName(), "Filter");
    EXPECT_NE(f.data().value(10, 0), before->value(10, 0));       // filtered
    EXPECT_EQ(f.data().value(49999, 0), before->value(49999, 0)); // not reached
}

TEST(SampleEditor, NewSampleAndDrawingAreStepsOfTheirOwn) {
    ModuleEditor editor(std::make_unique<Module>());
    SampleEditor samples(editor);
    editor.liveModule().instrument(0).setName("lead");
    // A new sample of 500 frames, stereo and 8-bit, keeps the instrument's name and records its
    // own undo step.
    samples.createSample(500, true, false);
    ASSERT_NE(samples.sample(), nullptr);
    EXPECT_EQ(samples.sample()->length(), 500u);
    EXPECT_TRUE(samples.sample()->stereo());
    EXPECT_FALSE(samples.sample()->sixteenBit());
    EXPECT_EQ(editor.module().instrument(0).name(), "lead");
    EXPECT_EQ(editor.undoName(), "New Sample");

    auto drawn = samples.snapshot();
    drawLine(*drawn, kRightChannel, 0, 0, 10, 2560);
    samples.commitDrawing(std::move(drawn));
    // The line runs from 0 at frame 0 to 2560 at frame 10, so frame 5 is 2560 / 2 = 1280.
    EXPECT_EQ(samples.sample()->value(5, kRightChannel), 1280);
    EXPECT_EQ(editor.undoName(), "Freehand Drawing");
    // A drawing of another shape (the sample changed under the stroke) is dropped.
    samples.commitDrawing(sampleOf(test::ramp(10)));
    EXPECT_EQ(editor.undoName(), "Freehand Drawing");
    EXPECT_EQ(samples.sample()->length(), 500u);
}

} // namespace
} // namespace sx
