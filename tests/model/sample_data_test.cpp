/*
 * Checks how SampleData converts between stereo and mono and between 8 and 16 bits, how it
 * resizes, clamps and reports bad positions, and how it copies frames between buffers. It also
 * checks comparison, handing over buffers with new generation numbers, and keeping the old buffers
 * when an allocation fails. Values are read and written as 16-bit numbers whatever the stored
 * width, and 8-bit data keeps only the high byte. SynthSound is checked for its defaults and for a
 * clone that owns its own waveforms.
 */
#include "app/errors.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace sx {
namespace {

TEST(SampleData, StereoToMonoAveragesWithSignedDivision) {
    // The arguments are length, stereo and sixteen-bit.
    SampleData data(2, true, true);
    data.setValue(0, 0, 1000);
    data.setValue(0, 1, -3000);
    data.setValue(1, 0, -1);
    data.setValue(1, 1, 0);
    // Channels are averaged with signed integer division: (1000 - 3000) / 2 = -1000.
    data.setStereo(false);
    EXPECT_FALSE(data.stereo());
    EXPECT_EQ(data.channelCount(), 1);
    EXPECT_EQ(data.value(0, 0), -1000);
    EXPECT_EQ(data.value(1, 0), 0); // -1 / 2 truncates towards zero
    // Going back to stereo copies the mono channel into both channels.
    data.setStereo(true);
    EXPECT_EQ(data.value(0, 1), -1000);
}

TEST(SampleData, WidthConversions) {
    SampleData eight(2, false, false);
    eight.setValue(0, 0, static_cast<std::int16_t>(-32768)); // byte 0x80
    eight.setValue(1, 0, 0x7F00);
    EXPECT_EQ(eight.value(0, 0), -32768);
    // Widening keeps each value as it reads.
    eight.setSixteenBit(true);
    EXPECT_EQ(eight.value(0, 0), -32768);
    EXPECT_EQ(eight.value(1, 0), 0x7F00);

    SampleData sixteen(2, false, true);
    sixteen.setValue(0, 0, 0x7FFF);
    sixteen.setValue(1, 0, -1);
    // Narrowing keeps the high byte: 0x7FFF becomes 0x7F, and -1 (0xFFFF) stays -1.
    sixteen.setSixteenBit(false);
    EXPECT_EQ(*sixteen.data8(0), 0x7F);
    EXPECT_EQ(sixteen.data8(0)[1], -1);
}

TEST(SampleData, SetLengthKeepsTheHeadOrClears) {
    SampleData data(4, true, true);
    for (std::uint32_t i = 0; i < 4; ++i) {
        data.setValue(i, 0, static_cast<std::int16_t>(i + 1));
        data.setValue(i, 1, static_cast<std::int16_t>(-(int(i) + 1)));
    }
    // Growing keeps the existing frames and fills the new ones with zero; shrinking keeps the
    // head.
    data.setLength(6);
    EXPECT_EQ(data.value(3, 1), -4);
    EXPECT_EQ(data.value(5, 0), 0);
    data.setLength(2);
    EXPECT_EQ(data.length(), 2u);
    EXPECT_EQ(data.value(1, 0), 2);
    // The second argument clears every frame instead of keeping any.
    data.setLength(3, true);
    EXPECT_EQ(data.value(0, 0), 0);
    // A zero length leaves no channels, and channelData gives null.
    data.setLength(0);
    EXPECT_EQ(data.channelCount(), 0);
    EXPECT_EQ(data.channelData(0), nullptr);
}

TEST(SampleData, ClampedWritesAndOutOfRangeReports) {
    test::SinkScope scope;
    SampleData data(2, false, true);
    // setValueClamped holds values to the 16-bit range.
    data.setValueClamped(0, 0, 40000);
    data.setValueClamped(1, 0, -40000);
    EXPECT_EQ(data.value(0, 0), 32767);
    EXPECT_EQ(data.value(1, 0), -32768);
    // Reading frame 2 of two returns 0 and is reported; the write at frame 5 makes the second
    // report.
    EXPECT_EQ(data.value(2, 0), 0);
    data.setValue(5, 1, 3);
    ASSERT_EQ(scope.sink.shown.size(), 2u);
    EXPECT_EQ(scope.sink.shown[0].text, "BUG: Sample length exceeded!\npos = 2, len = 2");
}

TEST(SampleData, CopyFramesChannelChoices) {
    SampleData stereo(3, true, true);
    for (std::uint32_t i = 0; i < 3; ++i) {
        stereo.setValue(i, 0, 100);
        stereo.setValue(i, 1, 300);
    }
    SampleData mono(3, false, true);
    // Channel choice 0 into mono averages: (100 + 300) / 2 = 200.
    copyFrames(stereo, 0, mono, 0, 3, 0);
    EXPECT_EQ(mono.value(2, 0), 200);
    // Choice 2 takes the second channel and writes from target frame 1, while frame 0 keeps its
    // 200.
    copyFrames(stereo, 0, mono, 1, 5, 2);
    EXPECT_EQ(mono.value(0, 0), 200);
    EXPECT_EQ(mono.value(1, 0), 300);

    SampleData target(3, true, false);
    // Stereo into 8-bit stereo copies both channels. 300 is 0x012C, so only 0x0100 = 256 survives.
    copyFrames(stereo, 0, target, 0, 3, 0);
    EXPECT_EQ(target.value(0, 1), 256); // 8-bit keeps the high byte of 300
    // A mono source with choice 1 fills the first channel only, leaving the second at 256.
    copyFrames(mono, 0, target, 0, 3, 1);
    EXPECT_EQ(target.value(0, 0), 0); // high byte of 200 is 0
    EXPECT_EQ(target.value(0, 1), 256);
}

TEST(SampleData, EqualityAndTakingBuffers) {
    SampleData a(3, false, true), b(3, false, true);
    a.setValue(1, 0, 5);
    EXPECT_FALSE(a.equals(b));
    b.setValue(1, 0, 5);
    EXPECT_TRUE(a.equals(b));
    SynthSound synth;
    synth.setLength(3);
    synth.setSixteenBit(true);
    EXPECT_FALSE(a.equals(synth)); // another kind
    SampleData c;
    const std::uint64_t before[] = {a.generation(), c.generation()};
    // takeBuffers moves a's buffers into c and leaves a with length 0.
    c.takeBuffers(a);
    EXPECT_EQ(a.length(), 0u);
    EXPECT_TRUE(c.equals(b));
    // New buffers, new generations, on both sides; values alone keep it.
    EXPECT_NE(a.generation(), before[0]);
    EXPECT_NE(c.generation(), before[1]);
    const std::uint64_t kept = b.generation();
    b.setValue(0, 0, 9);
    EXPECT_EQ(b.generation(), kept);
    b.setLength(4);
    EXPECT_NE(b.generation(), kept);
    // A clone has its own buffers and so its own generation.
    EXPECT_NE(a.clone()->generation(), a.generation());
}

TEST(SynthSound, DefaultsWaveformsAndClone) {
    SynthSound synth;
    // A new SynthSound's programs start with the byte 0xFF and a length of 1, and its volume speed
    // is 3.
    EXPECT_EQ(synth.volumeProgram()[0], 0xFF);
    EXPECT_EQ(synth.waveformProgram()[0], 0xFF);
    EXPECT_EQ(synth.volumeProgramLength(), 1u);
    EXPECT_EQ(synth.volumeSpeed(), 3u);
    Waveform wave;
    // setWords caps a waveform at 64 words.
    wave.setWords(200);
    EXPECT_EQ(wave.words, 64u);
    wave.data[5] = -7;
    synth.appendWaveform(wave);
    synth.volumeProgram()[0] = 0x40;
    synth.setVolumeProgramLength(2);
    // The clone copies the waveforms, so changing one in the copy leaves the original alone and
    // the two no longer compare equal.
    auto copy = synth.clone();
    ASSERT_TRUE(copy->isSynthSound());
    EXPECT_TRUE(static_cast<SynthSound&>(*copy).equalsSynth(synth));
    static_cast<SynthSound&>(*copy).waveform(0)->data[5] = 1;
    EXPECT_FALSE(static_cast<SynthSound&>(*copy).equalsSynth(synth));
}

TEST(SampleData, RunningOutOfMemoryKeepsTheOldBuffers) {
    // A limit on the address space makes a large allocation fail for real.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    SampleData data(8, false, true);
    data.setValue(7, 0, 77);
    bool threw = false;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    rlimit tight = old;
    tight.rlim_cur = 1ull << 33; // 8 GiB of address space
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    try {
        data.setLength(0xFFFFFFFFu); // 8 GiB of 16-bit frames
    } catch (const SX_Error_Nomem& error) {
        threw = true;
        EXPECT_EQ(error.requested(), 0xFFFFFFFFu); // capped to the 32-bit field
    }
    // The old limit comes back before the result is checked.
    setrlimit(RLIMIT_AS, &old);
    EXPECT_TRUE(threw);
#endif
    // After the failed resize the old eight frames and their values remain.
    EXPECT_EQ(data.length(), 8u);
    EXPECT_EQ(data.value(7, 0), 77);
    (void)threw;
}

} // namespace
} // namespace sx
