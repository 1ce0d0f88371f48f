// Throughput of the compressed wrapper: LZO1X-1 packing and unpacking of
// module-like content, alone and through ModuleFile saves and loads.

#include "files/lzo_wrapper.h"
#include "files/module_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Half pattern data (notes and commands: few distinct values, many
// repeats), half 16-bit sample data (a tone with noise), as a module holds.
std::vector<std::uint8_t> moduleLikeContent(std::size_t size) {
    // A fixed seed makes the content, and so the packing ratio, the same on every run.
    std::mt19937 random(42);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    // Records of note, instrument, command and argument: two in three are empty (note and
    // instrument 0), the rest take notes 24 to 71 and instruments 1 to 8; one in five gets a
    // command from 0 to 15, whose argument is random only when the command is not 0.
    while (bytes.size() < size / 2) {
        const bool empty = random() % 3 != 0;
        const std::uint8_t note = empty ? 0 : static_cast<std::uint8_t>(24 + random() % 48);
        const std::uint8_t instrument = empty ? 0 : static_cast<std::uint8_t>(1 + random() % 8);
        const std::uint8_t command =
            random() % 5 == 0 ? static_cast<std::uint8_t>(random() % 16) : 0;
        const std::uint8_t argument = command != 0 ? static_cast<std::uint8_t>(random()) : 0;
        bytes.insert(bytes.end(), {note, instrument, command, argument});
    }
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        // A tone of amplitude 12000 plus noise from -256 to 255, at most 12255 in size so it fits
        // an int16, stored high byte first.
        const double tone = 12000.0 * std::sin(static_cast<double>(i) * 0.031);
        const auto value = static_cast<std::int16_t>(tone + static_cast<int>(random() % 512) - 256);
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The loops add 4 and then 2 bytes at a time, so for some sizes they overshoot; this trims
    // back to exactly size.
    bytes.resize(size);
    return bytes;
}

const std::vector<std::uint8_t>& content() {
    // Built once, on the first call, and shared by every benchmark, so generating 16 MiB is never
    // timed.
    static const std::vector<std::uint8_t> bytes = moduleLikeContent(16 * 1024 * 1024);
    return bytes;
}

std::string scratchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_WrapCompress(benchmark::State& state) {
    const auto& data = content();
    std::size_t packed = 0;
    for (auto _ : state) {
        auto wrapped = sx::wrapCompress(data);
        // With no result the packed size is taken as the input's, a ratio of 1; the counter
        // reports the last iteration's ratio.
        packed = wrapped ? wrapped->size() : data.size();
        benchmark::DoNotOptimize(wrapped);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(data.size());
}
BENCHMARK(BM_WrapCompress)->Unit(benchmark::kMillisecond);

void BM_UnwrapDecompress(benchmark::State& state) {
    const auto& data = content();
    const auto wrapped = *sx::wrapCompress(data);
    // Skips the wrapper's header so unwrapLzo gets the bare packed stream and the known unpacked
    // size, timing decompression alone.
    const auto packed = std::span(wrapped).subspan(sx::kWrapperHeaderSize);
    for (auto _ : state) {
        auto unpacked = sx::unwrapLzo(packed, static_cast<std::uint32_t>(data.size()));
        benchmark::DoNotOptimize(unpacked);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_UnwrapDecompress)->Unit(benchmark::kMillisecond);

// Saving through ModuleFile in small records, as the module saver writes.
void BM_SaveInRecords(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    const auto& data = content();
    const std::string path = scratchPath("sx-files-bench.srx");
    for (auto _ : state) {
        sx::ModuleFile file;
        file.openWrite(path, {.compress = compress, .skipOverwriteCheck = true});
        // The first half goes as records of one 16-bit and two 8-bit writes: for 16 MiB that is 8
        // MiB / 4 = 2,097,152 records, each a separate call, and the bound stops before a partial
        // record.
        for (std::size_t at = 0; at + 4 <= data.size() / 2; at += 4) {
            file.writeU16(static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]));
            file.writeU8(data[at + 2]);
            file.writeU8(data[at + 3]);
        }
        file.write(std::span(data).subspan(data.size() / 2));
        file.close();
    }
    // Removed once, after the last iteration; each iteration rewrites the same path.
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_SaveInRecords)->Arg(0)->Arg(1)->ArgNames({"compress"})->Unit(benchmark::kMillisecond);

void BM_LoadInRecords(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    const auto& data = content();
    const std::string path = scratchPath("sx-files-bench-load.srx");
    {
        sx::ModuleFile file;
        // Written once, untimed, in a single write; the timed loop then reads it back in the same
        // record sizes that the save benchmark writes.
        file.openWrite(path, {.compress = compress, .skipOverwriteCheck = true});
        file.write(data);
        file.close();
    }
    // size - size / 2 rather than size / 2, so an odd size still covers the last byte.
    std::vector<std::uint8_t> samples(data.size() - data.size() / 2);
    for (auto _ : state) {
        sx::ModuleFile file;
        file.openRead(path);
        // The sum keeps the reads from being optimized away; its unsigned overflow wraps, which is
        // defined.
        std::uint32_t sum = 0;
        for (std::size_t at = 0; at + 4 <= data.size() / 2; at += 4) {
            sum += file.readU16();
            sum += file.readU8();
            sum += file.readU8();
        }
        file.readExact(samples);
        benchmark::DoNotOptimize(sum);
        file.close();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LoadInRecords)->Arg(0)->Arg(1)->ArgNames({"compress"})->Unit(benchmark::kMillisecond);

} // namespace
