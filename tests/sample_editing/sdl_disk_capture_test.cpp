// A real SDL capture device: SDL's "disk" driver records from a file, so
// the recorded sample must hold the file's values.

#include "sample_editing/sample_recorder.h"

#include "model/sample_data.h"
#include "platform/audio/sdl_capture.h"
#include "sample_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sx {
namespace {

TEST(SdlDiskCapture, RecordsTheValuesOfTheInputFile) {
    const std::string path = testing::TempDir() + "sonorix_disk_capture.raw";
    const test::Values values = test::randomValues(4410, 9);
    {
        std::ofstream file(path, std::ios::binary);
        for (std::int16_t v : values) {
            const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
            file.write(bytes, 2);
        }
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);

    platform::audio::SdlCaptureSystem system;
    const auto devices = system.devices();
    if (devices.empty() || devices.front().description.find("disk") == std::string::npos)
        GTEST_SKIP() << "SDL could not open its disk audio driver here";
    auto data = recordSample(system, {0, 44100, false, true, values.size(), 1024});
    EXPECT_EQ(test::valuesOf(*data), values);
}

} // namespace
} // namespace sx
