#include "audio/device_output.h"
#include "audio/pcm_convert.h"

#include "app/errors.h"
#include "platform/audio/simulated_audio.h"
#include "recording_sink.h"
#include "test_source.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sx {
namespace {

namespace audio = platform::audio;

// What the device should play for the first `bytes` bytes of the stream.
std::vector<std::uint8_t> expectedPcm(std::size_t bytes, bool sixteenBit) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes);
    for (std::uint64_t n = 0; out.size() < bytes; ++n) {
        const auto v = static_cast<std::uint32_t>(test::CountingSource::value(n));
        if (sixteenBit) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        } else {
            out.push_back(static_cast<std::uint8_t>((v >> 8) ^ 0x80));
        }
    }
    out.resize(bytes);
    return out;
}

// The first byte where `played` leaves the stream, or its size when it never does.
std::size_t firstMismatch(const std::vector<std::uint8_t>& played, bool sixteenBit) {
    const auto expected = expectedPcm(played.size(), sixteenBit);
    return static_cast<std::size_t>(
        std::mismatch(played.begin(), played.end(), expected.begin()).first - played.begin());
}

class DeviceOutputTest : public ::testing::Test {
protected:
    DeviceOutputTest() { settings.priority = 0; }

    std::unique_ptr<DeviceOutput> make(bool stereo = true, std::uint32_t rate = 44100) {
        return DeviceOutput::create(sim, settings, stereo, rate, source.source());
    }
    std::unique_ptr<DeviceOutput> play(bool stereo = true, std::uint32_t rate = 44100) {
        auto output = make(stereo, rate);
        EXPECT_TRUE(output->start(settings.bufferSize));
        output->waitForControl();
        return output;
    }

    audio::SimulatedAudioSystem sim;
    test::CountingSource source;
    PlaybackSettings settings;
};

TEST_F(DeviceOutputTest, RoundsTheRequestedRateToTheDeviceRates) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {8000, 11025},  {16537, 11025}, {16538, 22050},  {33074, 22050},
        {33075, 44100}, {46049, 44100}, {46050, 48000},  {71999, 48000},
        {72000, 96000}, {96000, 96000}, {200000, 96000},
    };
    for (const auto& [requested, rate] : cases)
        EXPECT_EQ(make(true, requested)->rate(), rate) << requested;
}

TEST_F(DeviceOutputTest, ChoosesFillSizesAndBufferFromTheSettings) {
    struct Case {
        const char* what;
        bool switchWhenInactive, responsive, emulated;
        std::uint32_t solid, responsiveFrames; // settings
        std::uint32_t wantSolid, wantResponsive, wantFillFrames, wantBufferFrames;
        bool wantSwitching;
    };
    const Case cases[] = {
        // Solid is raised to a whole multiple of responsive: 2048 -> 2304.
        {"switching", true, true, false, 2048, 768, 2304, 768, 768, 27648, true},
        {"switching, solid menu", true, false, false, 2048, 768, 2304, 768, 2304, 27648, true},
        {"solid below responsive", true, true, false, 512, 768, 768, 768, 768, 30720, true},
        {"fixed responsive", false, true, false, 2048, 768, 768, 768, 768, 30720, false},
        {"fixed solid", false, false, false, 2048, 768, 2048, 2048, 2048, 32768, false},
        // Emulated: twenty times larger, and the buffer holds six regions.
        {"emulated", true, true, true, 2048, 768, 46080, 15360, 15360, 6 * 46080, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.switchWhenInactive = c.switchWhenInactive;
        settings.responsive = c.responsive;
        settings.fillSizeSolid = c.solid;
        settings.fillSizeResponsive = c.responsiveFrames;
        sim.setCaps({false, c.emulated});
        auto output = make();
        ASSERT_TRUE(output->start(32768));
        EXPECT_EQ(output->solidFrames(), c.wantSolid);
        EXPECT_EQ(output->responsiveFrames(), c.wantResponsive);
        EXPECT_EQ(output->fillBytes(), c.wantFillFrames * 4);
        EXPECT_EQ(output->bufferBytes(), c.wantBufferFrames * 4);
        EXPECT_EQ(output->switching(), c.wantSwitching);
        EXPECT_EQ(source.preparedFrames, c.wantBufferFrames);
    }
}

TEST_F(DeviceOutputTest, PrimaryModeShrinksTheFillSizeUntilItDividesTheDriversBuffer) {
    settings.mixToPrimary = true;
    struct Case {
        std::uint32_t primaryBytes, responsive, wantFill;
    };
    const Case cases[] = {
        // 768 frames × 4 = 3072 bytes: the largest frame multiple below that divides 8000.
        {8000, 768, 2000},
        // 8192 bytes would make two regions; the refill needs three.
        {16384, 2048, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primaryBytes);
        sim.clearPlayed();
        source = {};
        sim.setPrimaryBufferBytes(c.primaryBytes);
        settings.fillSizeResponsive = c.responsive;
        auto output = play();
        EXPECT_TRUE(sim.writePrimary());
        EXPECT_EQ(output->bufferBytes(), c.primaryBytes);
        EXPECT_EQ(output->fillBytes(), c.wantFill);
        EXPECT_FALSE(output->switching());
        sim.advance(1000);
        const auto played = sim.played();
        EXPECT_GT(played.size(), 170000u);
        EXPECT_EQ(firstMismatch(played, true), played.size());
    }
}

TEST_F(DeviceOutputTest, TheInitialFillLeavesTheDeviceARegionToRunInto) {
    // Six initial regions asked for a buffer of four (primary) or six regions:
    // writing them all would make the device start in the region the refill
    // takes for overrun, and the sound being played would be overwritten.
    settings.initialFillSize = 6;
    struct Case {
        bool primary;
        std::uint32_t wantMultiplier;
    };
    for (const Case c : {Case{true, 3}, Case{false, 5}}) {
        SCOPED_TRACE(c.primary ? "primary" : "secondary");
        sim.clearPlayed();
        source = {};
        settings.mixToPrimary = c.primary;
        settings.switchWhenInactive = false;
        settings.bufferSize = 6 * 768;
        sim.setPrimaryBufferBytes(8000);
        auto output = play();
        EXPECT_EQ(output->initialMultiplier(), c.wantMultiplier);
        ASSERT_EQ(source.fillBytes32.size(), 1u);
        EXPECT_EQ(source.fillBytes32[0], c.wantMultiplier * output->fillBytes() * 2);
        sim.advance(500);
        const auto played = sim.played();
        EXPECT_EQ(firstMismatch(played, true), played.size());
    }
}

TEST_F(DeviceOutputTest, RegionsAreLongerThanTheDevicesLead) {
    // The write cursor leads by 256 frames; regions of 128 frames would be
    // overrun before the refill sees them, and the device would loop stale sound.
    sim.setPeriodFrames(256);
    settings.fillSizeResponsive = 128;
    auto output = play();
    EXPECT_EQ(output->fillBytes(),
              512u * 4); // the first multiple past 1024 bytes tiling the buffer
    sim.advance(1000);
    const auto played = sim.played();
    EXPECT_GT(played.size(), 170000u);
    EXPECT_EQ(firstMismatch(played, true), played.size());
}

TEST_F(DeviceOutputTest, StartWritesTheInitialRegionsThenPlaysAndTimesTheRefill) {
    settings.updateInterval = 3;
    sim.setMinimumPeriod(5);
    auto output = make();
    ASSERT_TRUE(output->start(settings.bufferSize));
    // All of it before start returns: the first fills never race the caller.
    EXPECT_TRUE(output->playing());
    EXPECT_TRUE(sim.anyBufferPlaying());
    ASSERT_EQ(source.fillBytes32.size(), 1u);
    EXPECT_EQ(source.fillBytes32[0], 3u * 768 * 4 * 2); // three regions, 16-bit: bytes × 2
    EXPECT_EQ(sim.timerPeriod(), 5u);                   // never below the timer's minimum
    EXPECT_EQ(sim.raisedPeriods(), 1);

    output.reset();
    EXPECT_FALSE(sim.anyBufferPlaying());
    EXPECT_FALSE(sim.timerRunning());
    EXPECT_EQ(sim.raisedPeriods(), 0);
}

TEST_F(DeviceOutputTest, PlaysTheFillStreamWithoutGapRepeatOrReorder) {
    struct Case {
        std::uint32_t resolution;
        bool stereo;
        std::uint32_t rate;
    };
    for (const Case& c : {Case{1, true, 44100}, Case{0, false, 11025}, Case{0, true, 22050},
                          Case{1, false, 22050}}) {
        SCOPED_TRACE(testing::Message() << c.resolution << " " << c.stereo << " " << c.rate);
        sim.clearPlayed();
        source = {};
        settings.resolution = c.resolution;
        auto output = play(c.stereo, c.rate);
        sim.advance(3000); // several buffer wraps
        const auto played = sim.played();
        const std::size_t bytesPerSecond = c.rate * (c.stereo ? 2 : 1) * (c.resolution ? 2 : 1);
        EXPECT_GE(played.size(), bytesPerSecond * 3 - 64);
        EXPECT_EQ(firstMismatch(played, c.resolution != 0), played.size());
        EXPECT_GT(output->latencyMs(), 0u);
        EXPECT_LE(output->latencyMs(), 1000u * output->bufferBytes() / bytesPerSecond);
    }
}

TEST_F(DeviceOutputTest, SwitchesFillSizeAtTheNextWrapWithoutBreakingTheStream) {
    auto output = play(); // responsive 768, solid 2304, buffer 27648 frames
    sim.advance(300);
    output->setInactive(true);
    EXPECT_EQ(output->normalFillBytes(), 2304u * 4);
    EXPECT_EQ(output->fillBytes(), 768u * 4); // not before the wrap
    sim.advance(1400);
    EXPECT_EQ(output->fillBytes(), 2304u * 4);
    EXPECT_EQ(source.fillBytes32.back(), 2304u * 4 * 2);
    output->setInactive(false);
    sim.advance(1400);
    EXPECT_EQ(output->fillBytes(), 768u * 4);
    const auto played = sim.played();
    EXPECT_EQ(firstMismatch(played, true), played.size());
}

TEST_F(DeviceOutputTest, ALostBufferIsRestoredAndPlayingGoesOn) {
    for (const bool deviceStops : {false, true}) {
        SCOPED_TRACE(deviceStops ? "device stops" : "device keeps running");
        auto output = play();
        sim.advance(500);
        const std::uint32_t restoresBefore = sim.restores();
        sim.loseBuffers(deviceStops);
        const std::size_t fillsBefore = source.fillBytes32.size();
        sim.advance(500);
        EXPECT_EQ(sim.restores(), restoresBefore + 1);
        EXPECT_TRUE(sim.anyBufferPlaying());
        EXPECT_GT(source.fillBytes32.size(), fillsBefore + 10);
        // The last 100 ms are sound again (the stream never holds a 0).
        sim.clearPlayed();
        sim.advance(100);
        const auto played = sim.played();
        ASSERT_GT(played.size(), 4000u);
        for (std::size_t i = 0; i + 1 < played.size(); i += 2)
            ASSERT_FALSE(played[i] == 0 && played[i + 1] == 0) << "silence at byte " << i;
        output.reset();
        sim.clearPlayed();
    }
}

struct SkipCount : SkipListener {
    std::vector<std::uint32_t> heard;
    void soundSkipped(std::uint32_t skips) override { heard.push_back(skips); }
};

TEST_F(DeviceOutputTest, ARefillTooLateForTheNextRegionSkipsItAndTheSongKeepsTime) {
    // Regions of 768 frames, three written at the start; the write cursor
    // leads by 64 frames. The first refill comes at 60 ms, with the write
    // cursor (frame 2710) already in the fourth region, which was never
    // written: the device plays stale sound there (silence, in a new buffer).
    sim.setFirstCallbackDelay(58);
    SkipCount skips;
    auto output = make();
    output->setSkipListener(&skips);
    ASSERT_TRUE(output->start(settings.bufferSize));
    sim.advance(1000);
    EXPECT_EQ(output->skips(), 1u);
    EXPECT_EQ(skips.heard, (std::vector<std::uint32_t>{1}));

    // Only that region differs from the stream: the sound mixed for it is
    // dropped, so what follows plays when it should.
    const auto played = sim.played();
    const auto expected = expectedPcm(played.size(), true);
    ASSERT_GT(played.size(), 170000u);
    for (std::size_t i = 0; i < played.size(); ++i) {
        const bool skipped = i >= 2304 * 4 && i < 3072 * 4;
        ASSERT_EQ(played[i], skipped ? 0 : expected[i]) << "byte " << i;
    }
}

TEST_F(DeviceOutputTest, ADeviceFarPastTheWrittenSoundGoesOnFromWhereItIs) {
    // The first refill comes at 150 ms, the device eight regions past what
    // was written. It goes on from the region it is in: one gap of stale
    // sound, then the stream without a repeat, rather than a whole buffer of
    // stale and old sound until it comes round to the region again.
    sim.setFirstCallbackDelay(148);
    SkipCount skips;
    auto output = make();
    output->setSkipListener(&skips);
    ASSERT_TRUE(output->start(settings.bufferSize));
    sim.advance(1500); // past two buffer wraps
    EXPECT_EQ(output->skips(), 1u);
    EXPECT_EQ(skips.heard.size(), 1u);

    const auto played = sim.played();
    const std::size_t gapStart = firstMismatch(played, true);
    EXPECT_EQ(gapStart, 2304u * 4);
    std::size_t gapEnd = gapStart;
    while (gapEnd < played.size() && played[gapEnd] == 0)
        ++gapEnd;
    EXPECT_LE(gapEnd, 7680u * 4) << "past the region after the one the device was in";
    // What follows is the stream going on from a later place, to the end.
    const auto stream = expectedPcm(played.size(), true);
    const auto resumed = std::search(stream.begin() + gapStart, stream.end(),
                                     played.begin() + gapEnd, played.begin() + gapEnd + 64);
    ASSERT_NE(resumed, stream.end()) << "the sound after the gap is not the stream going on";
    EXPECT_TRUE(std::equal(played.begin() + gapEnd, played.end(), resumed));
}

TEST_F(DeviceOutputTest, ATimerSilentForAWholeBufferIsASkipThoughTheCursorsLookFine) {
    // A buffer of 13824 frames (313 ms). The first refill comes at 335 ms:
    // the device went round once, and its write cursor (frame 1013) lies
    // where it would before the end of the three regions written first, as
    // if it had not got there yet. It is a skip all the same: the device is
    // playing the first lap's sound again.
    settings.bufferSize = 4096;
    sim.setFirstCallbackDelay(333);
    SkipCount skips;
    auto output = make();
    output->setSkipListener(&skips);
    ASSERT_TRUE(output->start(settings.bufferSize));
    ASSERT_EQ(output->bufferBytes(), 13824u * 4);
    sim.advance(335);
    EXPECT_EQ(output->skips(), 1u);
    EXPECT_EQ(skips.heard.size(), 1u);
    // From the play cursor (frame 949): the rest of the region the device
    // is in, then sound never heard before, going on to the end.
    sim.clearPlayed();
    sim.advance(600);
    const auto played = sim.played();
    const std::size_t resumeAt = (1536u - 949u) * 4;
    ASSERT_GT(played.size(), resumeAt + 4096);
    const auto stream = expectedPcm(source.produced * 2, true);
    const auto resumed = std::search(stream.begin(), stream.end(), played.begin() + resumeAt,
                                     played.begin() + resumeAt + 64);
    ASSERT_NE(resumed, stream.end()) << "no fresh sound a region after the device";
    EXPECT_GE(resumed - stream.begin(), 2304 * 4) << "sound of the first lap again";
    EXPECT_TRUE(std::equal(played.begin() + resumeAt, played.end(), resumed));
    EXPECT_EQ(output->skips(), 1u);
}

TEST_F(DeviceOutputTest, MoreThanTwentyOverrunsInARowEndRefilling) {
    auto output = play(); // update interval 2 ms: a refill on every timer tick
    sim.advance(100);
    EXPECT_TRUE(output->scheduler().refilling());
    // Every refill now takes nine update intervals' worth of counter ticks.
    sim.setStallTicks(2 * 9 * 1000);
    sim.advance(40); // 20 overruns
    EXPECT_TRUE(output->scheduler().refilling());
    EXPECT_EQ(output->scheduler().overrunCount(), 20u);
    sim.advance(2); // the 21st
    EXPECT_FALSE(output->scheduler().refilling());
    const std::size_t fills = source.fillBytes32.size();
    sim.setStallTicks(0);
    sim.advance(500);
    EXPECT_EQ(source.fillBytes32.size(), fills);
}

TEST_F(DeviceOutputTest, WithoutAHighResolutionCounterOverrunsAreNotMeasured) {
    sim.setCounterFrequency(0);
    auto output = play();
    sim.setStallTicks(1'000'000);
    sim.advance(200);
    EXPECT_TRUE(output->scheduler().refilling());
    EXPECT_EQ(output->scheduler().overrunCount(), 0u);
}

TEST_F(DeviceOutputTest, AShortRefillBetweenOverrunsStartsTheCountAgain) {
    auto output = play();
    sim.setStallTicks(2 * 9 * 1000);
    sim.advance(30); // 15 overruns
    sim.setStallTicks(0);
    sim.advance(2);
    EXPECT_EQ(output->scheduler().overrunCount(), 0u);
    sim.setStallTicks(2 * 9 * 1000);
    sim.advance(40); // 20 more: not more than 20 in a row
    EXPECT_TRUE(output->scheduler().refilling());
}

TEST_F(DeviceOutputTest, DeviceFailuresThrowTheirSoundDeviceErrors) {
    struct Case {
        const char* what;
        void (*arrange)(audio::SimulatedAudioSystem&);
        bool atStart;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"no sound system", [](audio::SimulatedAudioSystem& s) { s.setDevices({}); }, false,
         SX_Error_SoundDevice::NoDriver, "No sound driver is available for use"},
        {"device busy",
         [](audio::SimulatedAudioSystem& s) { s.setOpenResult(SX_Error_SoundDevice::Allocated); },
         false, SX_Error_SoundDevice::Allocated, "Resource already in use"},
        {"format refused", [](audio::SimulatedAudioSystem& s) { s.setRefuseFormats(true); }, true,
         SX_Error_SoundDevice::BadFormat, "The specified wave format is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio::SimulatedAudioSystem system;
        c.arrange(system);
        try {
            auto output = DeviceOutput::create(system, settings, true, 44100, source.source());
            ASSERT_TRUE(c.atStart) << "create should have failed";
            output->start(32768);
            FAIL() << "start should have failed";
        } catch (const SX_Error_SoundDevice& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.text(), std::string("Sound device error: ") + c.text);
        }
        EXPECT_FALSE(system.anyBufferPlaying());
    }
}

TEST_F(DeviceOutputTest, WithoutAnyDeviceStartingReportsTheErrorAndTheProgramGoesOn) {
    test::SinkScope scope;
    sim.setDevices({});
    const bool ran = guardedRun([&] { play(); });
    EXPECT_FALSE(ran);
    ASSERT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.shown[0].text, "Sound device error: No sound driver is available for use");
    EXPECT_EQ(scope.sink.shown[0].title, kErrorTitle);
}

TEST_F(DeviceOutputTest, DeviceInformationTellsTheDriverKindAndTheWaveDevice) {
    sim.setCaps({true, true});
    make();
    EXPECT_EQ(deviceInformationText(),
              "Using certified driver.\r\nUsing emulation (latency problems likely).\r\n"
              "Man ID 1 Prod ID 2 DrvVers 500\r\nProd Name: Simulated output\r\n");
    sim.setWaveOutCapsAvailable(false);
    make();
    EXPECT_EQ(deviceInformationText(),
              "Failed to get information. Please select the first\r\nentry of the Output "
              "Device box above.\r\nIt will usually give the proper information.");
}

TEST_F(DeviceOutputTest, ADeviceNumberPastTheListPlaysOnTheDefaultDevice) {
    settings.device = 7;
    auto output = play();
    sim.advance(50);
    EXPECT_FALSE(sim.played().empty());
}

TEST_F(DeviceOutputTest, ARefusedPrepareLeavesTheOutputSilent) {
    source.prepareResult = false;
    auto output = make();
    EXPECT_FALSE(output->start(32768));
    output->waitForControl();
    EXPECT_FALSE(sim.anyBufferPlaying());
    EXPECT_TRUE(source.fillBytes32.empty());
}

TEST(RegionWriter, ARegionAcrossTheBufferEndIsTwoFills) {
    audio::SimulatedAudioSystem sim;
    std::unique_ptr<audio::AudioDevice> device;
    ASSERT_EQ(sim.openDevice(0, device), 0);
    std::unique_ptr<audio::PlayBuffer> buffer;
    const audio::PcmFormat format{2, 44100, 16};
    ASSERT_EQ(device->createBuffer(format, 4000, buffer), 0);
    test::CountingSource source;
    std::vector<std::int32_t> conversion(2000);
    RegionWriter writer(*buffer, source.source(), true, kClipNormal, conversion);

    const RegionWriter::Result result = writer.write(3000, 2000);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(source.fillBytes32, (std::vector<std::size_t>{2000, 2000}));
    EXPECT_EQ(writer.lastWriteOffset(), 0u);
    EXPECT_EQ(writer.nextWriteOffset(), 1000u);
    EXPECT_EQ(sim.locks(), 1u);

    // The end of the buffer holds the first part of the stream, its start the rest.
    audio::LockedRange range;
    ASSERT_EQ(buffer->lock(0, 4000, range), 0);
    const auto expected = expectedPcm(2000, true);
    EXPECT_TRUE(std::equal(range.part1 + 3000, range.part1 + 4000, expected.begin()));
    EXPECT_TRUE(std::equal(range.part1, range.part1 + 1000, expected.begin() + 1000));
}

} // namespace
} // namespace sx
