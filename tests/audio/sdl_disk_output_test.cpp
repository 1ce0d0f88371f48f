// The real SDL backend on SDL's "disk" driver, which writes what the device
// plays into a file, paced in real time. The file must hold exactly the
// fill stream after the leading silence: no gap, no repeat, no reordering.
//
// The test plays with responsive regions of 2048 frames (46 ms): enough
// margin for the refill timer on a busy machine, where this checks the
// sound path, not the machine's timing. SX_DISK_FILL_FRAMES=n plays with
// regions of n frames instead (to find the smallest that still plays
// without a gap on a given machine); SX_DISK_PRIMARY=1 mixes into the
// primary buffer.

#include "audio/device_output.h"

#include "platform/audio/sdl_audio.h"
#include "test_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace sx {
namespace {

namespace audio = platform::audio;

// Where the 16 samples at `at` occur in the stream, or -1 (to tell a
// repeat from a skip when the test fails).
long find(const std::vector<std::int32_t>& stream, const std::vector<std::int16_t>& written,
          std::size_t at) {
    const std::size_t n = std::min<std::size_t>(16, written.size() - at);
    for (std::size_t s = 0; s + n <= stream.size(); ++s)
        if (std::equal(written.begin() + at, written.begin() + at + n, stream.begin() + s))
            return static_cast<long>(s);
    return -1;
}

TEST(SdlDiskOutput, TheWrittenFileIsTheFillStreamWithoutGapRepeatOrReorder) {
    const std::string path = testing::TempDir() + "sonorix_disk_output.raw";
    std::remove(path.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    audio::SdlAudioSystem system;
    if (system.driverName() != "disk")
        GTEST_SKIP() << "SDL could not open its disk audio driver here (driver: \""
                     << system.driverName() << "\")";

    PlaybackSettings settings;
    settings.priority = 0;
    settings.fillSizeResponsive = 2048;
    if (const char* frames = std::getenv("SX_DISK_FILL_FRAMES"))
        settings.fillSizeResponsive = static_cast<std::uint32_t>(std::atoi(frames));
    settings.mixToPrimary = std::getenv("SX_DISK_PRIMARY") != nullptr;
    test::CountingSource source;
    std::uint32_t latency = 0;
    {
        auto output = DeviceOutput::create(system, settings, true, 44100, source.source());
        ASSERT_TRUE(output->start(settings.bufferSize));
        output->waitForControl();
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        latency = output->latencyMs();
    }
    std::printf("responsive %u frames: latency %u ms\n", settings.fillSizeResponsive, latency);

    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::int16_t> written(bytes.size() / 2);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));

    // The stream never holds a 0: silence is what played before and after.
    std::size_t begin = 0;
    while (begin < written.size() && written[begin] == 0)
        ++begin;
    std::size_t end = written.size();
    while (end > begin && written[end - 1] == 0)
        --end;
    const std::size_t heard = end - begin;
    ASSERT_GE(heard, 44100u) << "less than half a second of sound was written";

    // More heard than produced would be stale sound played again; the
    // comparison finds it, as the stream past `produced` was never made.
    const auto expected = test::CountingSource::expected(heard);
    const auto produced = test::CountingSource::expected(source.produced);
    for (std::size_t i = 0; i < heard; ++i)
        ASSERT_EQ(written[begin + i], expected[i])
            << "the sound leaves the fill stream at sample " << i << " of " << heard
            << "; what plays there is stream sample " << find(produced, written, begin + i);
    std::remove(path.c_str());
}

} // namespace
} // namespace sx
