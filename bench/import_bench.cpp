// Tracker import: the time to import the largest corpus module, and how
// fast IT's compressed-sample decoder produces output.

#include "corpus_modules.h"
#include "files/import/it_compressed.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The largest MOD, S3M, XM or IT file of the corpus.
std::filesystem::path largestCorpusModule() {
    // Ties keep the earlier path because the comparison is strict, and with the paths sorted that
    // is the first by name; an empty path comes back when there are no modules.
    std::filesystem::path best;
    std::uintmax_t bestSize = 0;
    for (const std::filesystem::path& path : sx::bench::corpusModules()) {
        if (const std::uintmax_t size = std::filesystem::file_size(path); size > bestSize) {
            bestSize = size;
            best = path;
        }
    }
    return best;
}

void BM_ImportLargestCorpusModule(benchmark::State& state) {
    const std::filesystem::path path = largestCorpusModule();
    if (path.empty()) {
        state.SkipWithError("the corpus folder ../shared/corpus is missing");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The file is read into memory once, so the timed loop measures import alone, without disk
    // reads.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    sx::registerTrackerImporters();
    for (auto _ : state) {
        sx::LoadedModule loaded = sx::loadModuleFromMemory(path.filename().string(), bytes);
        benchmark::DoNotOptimize(loaded.module.get());
    }
    state.SetLabel(path.filename().string());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ImportLargestCorpusModule)->Unit(benchmark::kMillisecond);

// Packs values least significant bit first into bytes that fill from bit 0: put(5, 3) then put(1,
// 2) gives one byte 0b01101, 13, with used_ counting the bits taken in the last byte.
class BitWriter {
public:
    void put(std::uint32_t value, int width) {
        for (int bit = 0; bit < width; ++bit) {
            if (used_ == 0) bytes.push_back(0);
            if ((value >> bit) & 1) bytes.back() |= static_cast<std::uint8_t>(1 << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    std::vector<std::uint8_t> bytes;

private:
    int used_ = 0;
};

// One block of a slow sine, coded with one width change from the start
// width to `width` and deltas that stay clear of the change codes.
std::vector<std::uint8_t> sineBlock(std::uint32_t frames, bool sixteenBit, int width) {
    BitWriter w;
    const int startWidth = sixteenBit ? 17 : 9;
    // The first code has its top bit set and the new width minus 1 below it: for 8-bit data and
    // width 5 that is 256 | 4 = 260 in 9 bits, for 16-bit data and width 12 it is 65536 | 11 =
    // 65547 in 17 bits.
    w.put((1u << (startWidth - 1)) | static_cast<std::uint32_t>(width - 1), startWidth);
    const double amplitude = sixteenBit ? 30000.0 : 120.0;
    int previous = 0;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        // The largest step of the sine is about amplitude × 0.05: about 6 for 8-bit data and 1500
        // for 16-bit, inside the signed ranges of 5 bits (−16 to 15) and 12 bits (−2048 to 2047).
        const int value = static_cast<int>(std::lround(amplitude * std::sin(frame * 0.05)));
        // Masking keeps the low width bits of the two's-complement delta, so −3 at width 5 is
        // written as 29.
        w.put(static_cast<std::uint32_t>(value - previous) & ((1u << width) - 1), width);
        previous = value;
    }
    return std::move(w.bytes);
}

template <typename Value>
void decodeBlocks(benchmark::State& state, bool sixteenBit, int width,
                  void (*decode)(std::span<const std::uint8_t>, std::span<Value>)) {
    const std::uint32_t frames = sixteenBit ? sx::kItBlockFrames16 : sx::kItBlockFrames8;
    const std::vector<std::uint8_t> packed = sineBlock(frames, sixteenBit, width);
    std::vector<Value> out(frames);
    for (auto _ : state) {
        decode(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts decoded output bytes, not packed ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * sizeof(Value)));
    state.counters["packed bytes/frame"] = static_cast<double>(packed.size()) / frames;
}

// 8-bit deltas of the sine fit in 5 bits, 16-bit ones in 12.
void BM_ItDecompress8(benchmark::State& state) {
    decodeBlocks<std::int8_t>(state, false, 5, sx::decodeItBlock8);
}
BENCHMARK(BM_ItDecompress8);

void BM_ItDecompress16(benchmark::State& state) {
    decodeBlocks<std::int16_t>(state, true, 12, sx::decodeItBlock16);
}
BENCHMARK(BM_ItDecompress16);

} // namespace
