// Recording from the simulated capture device: exactly the frames fed, in
// the sample's own shape, and the failures before and after the device.

#include "sample_editing/sample_recorder.h"

#include "app/errors.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "platform/audio/simulated_capture.h"
#include "sample_editing/sample_editor.h"
#include "sample_fixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace sx {
namespace {

namespace audio = platform::audio;
using test::Values;
using test::valuesOf;

// Each value goes out low byte first; the cast to uint16 before the shift keeps sign bits out of
// the high byte, so -2 becomes 0xFE, 0xFF.
std::vector<std::uint8_t> littleEndian(const Values& interleaved) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t v : interleaved) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
    return bytes;
}

TEST(SampleRecorder, RecordsExactlyTheFramesFedInPiecesOfTheBufferSize) {
    audio::SimulatedCaptureSystem capture;
    const Values left = test::randomValues(3000, 1);
    const Values right = test::randomValues(3000, 2);
    Values interleaved;
    for (std::size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    // Fed while the recording runs, in odd pieces, with more than it needs.
    std::thread device([&] {
        // 3000 stereo frames at two bytes per value make 12000 bytes, fed as pieces of 1000 bytes
        // (250 frames) that do not line up with the 512-frame buffer.
        const auto bytes = littleEndian(interleaved);
        for (std::size_t at = 0; at < bytes.size(); at += 1000)
            capture.feed(
                std::span(bytes).subspan(at, std::min<std::size_t>(1000, bytes.size() - at)));
        // These frames come after the 3000 requested and must not reach the sample.
        capture.feed(littleEndian(Values(64, 1)));
    });
    std::vector<int> percents;
    auto data =
        recordSample(capture, {1, 44100, true, true, 3000, 512}, [&](const ProgressStep& step) {
            percents.push_back(step.percent);
            return true;
        });
    device.join();
    ASSERT_EQ(data->length(), 3000u);
    EXPECT_EQ(valuesOf(*data, 0), left);
    EXPECT_EQ(valuesOf(*data, 1), right);
    EXPECT_EQ(capture.openedDevice(), 1u);
    EXPECT_EQ(capture.openedFormat().channels, 2);
    EXPECT_EQ(capture.openedBufferFrames(), 512u);
    // The stream is closed once recording returns.
    EXPECT_FALSE(capture.streamOpen());
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

TEST(SampleRecorder, EightBitInputIsUnsignedAndBecomesTheHighByte) {
    audio::SimulatedCaptureSystem capture;
    const std::vector<std::uint8_t> bytes = {0x80, 0xFF, 0x00, 0x81};
    capture.feed(bytes);
    auto data = recordSample(capture, {0, 8000, false, false, 4, 8192});
    EXPECT_FALSE(data->sixteenBit());
    // Each byte is unsigned with 0x80 as silence: (byte - 128) × 256, so 0xFF gives 127 × 256 and
    // 0x00 gives -128 × 256.
    EXPECT_EQ(valuesOf(*data), (Values{0, 127 * 256, -128 * 256, 256}));
}

TEST(SampleRecorder, AnAbortKeepsWhatArrivedAndLeavesTheRestSilent) {
    audio::SimulatedCaptureSystem capture;
    capture.feed(littleEndian(test::constant(100, 5)));
    // Only 100 frames arrive, and the callback returns false once value reaches 100, which ends
    // the wait.
    auto data = recordSample(capture, {0, 8000, false, true, 1000, 512},
                             [](const ProgressStep& step) { return step.value < 100; });
    // The sample keeps the full 1000 frames that were requested, although recording stopped early.
    ASSERT_EQ(data->length(), 1000u);
    EXPECT_EQ(data->value(99, 0), 5);
    EXPECT_EQ(data->value(100, 0), 0);
}

TEST(SampleRecorder, DeviceFailuresAreWaveInputErrorsAndATooLongSampleOpensNothing) {
    audio::SimulatedCaptureSystem capture;
    // The code and the text of the failed open are carried into the thrown error, with the text
    // placed after a fixed prefix.
    capture.setOpenResult({audio::capture::Allocated, "Device busy"});
    try {
        (void)recordSample(capture, {0, 22050, false, true, 10, 8192});
        FAIL() << "no error";
    } catch (const SX_Error_WaveIn& error) {
        EXPECT_EQ(error.code(), audio::capture::Allocated);
        EXPECT_EQ(error.text(), "Multimedia system error:\nDevice busy");
    }
    capture.setOpenResult({});
    // With opening allowed again, asking for device 5 still fails as a wave input error.
    EXPECT_THROW((void)recordSample(capture, {5, 22050, false, true, 10, 8192}), SX_Error_WaveIn);
    // 2^31 stereo 16-bit frames cannot be allocated, which is reported as SX_Error_Nomem.
    EXPECT_THROW((void)recordSample(capture, {0, 22050, true, true, 1ull << 31, 8192}),
                 SX_Error_Nomem);
    EXPECT_EQ(capture.openedBufferFrames(), 0u); // never opened
    // A device that goes quiet ends the recording with an error, not a hang.
    capture.feed(littleEndian(test::constant(10, 1)));
    try {
        (void)recordSample(capture, {0, 22050, false, true, 100, 8192, 300});
        FAIL() << "no error";
    } catch (const SX_Error_WaveIn& error) {
        EXPECT_EQ(error.text(),
                  "Multimedia system error:\nThe input device stopped delivering sound.");
    }
    // The stream is closed after this error as well.
    EXPECT_FALSE(capture.streamOpen());
}

TEST(SampleRecorder, TheEditorPutsTheRecordingIntoTheSlotAtItsRate) {
    audio::SimulatedCaptureSystem capture;
    capture.feed(littleEndian(test::ramp(50)));
    ModuleEditor editor;
    // The slot starts with 500 frames and a loop of length 100, so the test can see both replaced
    // and then restored.
    editor.liveModule().setSampleData(0, test::sampleOf(test::ramp(500)));
    editor.liveModule().setLoop(0, 10, 100, true);
    SampleEditor samples(editor);
    // Recording replaces slot 0, sets the instrument's default frequency to the recording rate and
    // clears the loop.
    samples.record(capture, {0, 11025, false, true, 50, 8192});
    const SampleData* data = editor.liveModule().sampleData(0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(valuesOf(*data), test::ramp(50));
    EXPECT_EQ(editor.liveModule().instrument(0).defaultFrequency(), 11025u);
    EXPECT_EQ(editor.liveModule().instrument(0).loopLength(), 0u);
    // A single undo brings back both the old data and the loop.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.liveModule().sampleData(0)->length(), 500u);
    EXPECT_EQ(editor.liveModule().instrument(0).loopLength(), 100u);
}

} // namespace
} // namespace sx
