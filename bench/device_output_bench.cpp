// The device output's hot path: converting the mixer's 32-bit values to
// device PCM, and writing one region (lock, fill, convert, unlock).

#include "audio/pcm_convert.h"
#include "audio/region_writer.h"
#include "platform/audio/simulated_audio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<std::int32_t> loudValues(std::size_t n) {
    std::vector<std::int32_t> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<std::int32_t>((i * 2654435761u) >> 14) - 131072; // beyond 16 bits
    return values;
}

void convert(benchmark::State& state, bool sixteen, std::uint32_t clipping) {
    const std::size_t samples = 2 * 768; // one responsive region, stereo
    const auto in = loudValues(samples);
    // Two bytes per sample, as the 16-bit output needs; the same buffer also serves the 8-bit
    // variant.
    std::vector<std::uint8_t> out(samples * 2);
    for (auto _ : state) {
        if (sixteen)
            sx::convertTo16(in.data(), samples, out.data(), clipping);
        else
            sx::convertTo8(in.data(), samples, out.data(), clipping);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}
BENCHMARK_CAPTURE(convert, to16_normal, true, sx::kClipNormal);
BENCHMARK_CAPTURE(convert, to16_none, true, sx::kClipNone);
BENCHMARK_CAPTURE(convert, to8_normal, false, sx::kClipNormal);

void silentFill(void*, std::int32_t* buffer, std::size_t bytes32) {
    // bytes32 counts bytes of 32-bit values, so it is divided by 4 to get how many values to
    // clear.
    for (std::size_t i = 0; i < bytes32 / 4; ++i)
        buffer[i] = 0;
}

void writeRegion(benchmark::State& state) {
    sx::platform::audio::SimulatedAudioSystem sim;
    std::unique_ptr<sx::platform::audio::AudioDevice> device;
    sim.openDevice(0, device);
    std::unique_ptr<sx::platform::audio::PlayBuffer> buffer;
    // 27648 frames of 16-bit stereo at 4 bytes a frame; the conversion buffer holds two 32-bit
    // values per frame for the same frame count.
    device->createBuffer({2, 44100, 16}, 27648 * 4, buffer);
    std::vector<std::int32_t> conversion(27648 * 2);
    sx::RegionWriter writer(*buffer, {nullptr, &silentFill, nullptr}, true, sx::kClipNormal,
                            conversion);
    std::uint32_t offset = 0;
    for (auto _ : state) {
        writer.write(offset, 768 * 4);
        // Each write covers 768 frames (3072 bytes); as 27648 is 36 × 768, the offset steps
        // through 36 regions and wraps to 0 without any write crossing the buffer's end.
        offset = (offset + 768 * 4) % (27648 * 4);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 768));
}
BENCHMARK(writeRegion);

} // namespace

BENCHMARK_MAIN();
