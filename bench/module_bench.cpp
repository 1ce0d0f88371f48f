// Load and save throughput of a large module, plain and compressed, and the
// speed of the ADPCM coder. Throughput counts the file's bytes.

#include "app/message_sink.h"
#include "codecs/adpcm_channel.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "large_module.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace sx;

// Answers every shown message with Ok and drops posts and status text, so no load or save waits on
// a user during a run.
class SilentSink final : public MessageSink {
public:
    MessageResult show(const Message&) override { return MessageResult::Ok; }
    void post(const Message&) override {}
    void status(std::string_view) override {}
};

// gScope puts gSink in force for as long as the program runs, before any benchmark starts.
SilentSink gSink;
ScopedMessageSink gScope(gSink);

// Built on first use and then shared by every benchmark, so building the module is never timed.
const Module& largeModule() {
    static const std::unique_ptr<Module> module = bench::makeLargeModule();
    return *module;
}

// The process id keeps concurrent runs apart, and the suffix keeps the plain and compressed files
// apart.
std::string benchPath(bool compressed) {
    return (std::filesystem::temp_directory_path() /
            ("sx_module_bench_" + std::to_string(::getpid()) + (compressed ? "_c.srx" : ".srx")))
        .string();
}

SaveOptions options(bool compressed) {
    SaveOptions o;
    o.compress = compressed;
    // Every iteration writes to the same path, so the overwrite check is skipped.
    o.skipOverwriteCheck = true;
    return o;
}

void BM_SaveModule(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    const Module& module = largeModule();
    const std::string path = benchPath(compressed);
    for (auto _ : state)
        saveModuleFile(module, path, options(compressed));
    // The size is read after the loop, so throughput uses the last file written. The save
    // benchmark leaves the file in place; the load benchmark with the same argument removes it.
    const auto size = std::filesystem::file_size(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    state.counters["model_MB"] = static_cast<double>(bench::modelBytes(module)) / 1e6;
}
BENCHMARK(BM_SaveModule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadModule(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    const std::string path = benchPath(compressed);
    // The file is written once, outside the timed loop, so only loading is measured.
    saveModuleFile(largeModule(), path, options(compressed));
    for (auto _ : state) {
        LoadedModule loaded = loadModuleFile(path);
        benchmark::DoNotOptimize(loaded.module.get());
    }
    const auto size = std::filesystem::file_size(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadModule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts the bytes and keeps none, so encoding is timed without storage costs.
struct NullSink final : AdpcmByteSink {
    std::size_t bytes = 0;
    void write(std::span<const std::uint8_t> chunk) override { bytes += chunk.size(); }
};
struct BufferSink final : AdpcmByteSink {
    std::vector<std::uint8_t> bytes;
    void write(std::span<const std::uint8_t> chunk) override {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
};
// Reads each request from offset at onward and moves at on. bytes must be set before the first
// read.
struct BufferSource final : AdpcmByteSource {
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::size_t at = 0;
    void read(std::span<std::uint8_t> out) override {
        std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
        at += out.size();
    }
};

// Slot 0 of the large module: 500000 frames. Only channel 0 is coded.
const SampleData& oneSecond() {
    static const SampleData& data = *largeModule().sampleData(0);
    return data;
}

// Frames per second through the encoder (codec 0..2).
void BM_AdpcmEncode(benchmark::State& state) {
    const auto codec = static_cast<AdpcmCodec>(state.range(0));
    const SampleData& data = oneSecond();
    for (auto _ : state) {
        NullSink sink;
        benchmark::DoNotOptimize(compressChannel(sink, data, 0, codec));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(data.length()) * state.iterations());
}
BENCHMARK(BM_AdpcmEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_AdpcmDecode(benchmark::State& state) {
    const auto codec = static_cast<AdpcmCodec>(state.range(0));
    const SampleData& data = oneSecond();
    BufferSink sink;
    // Encoded once before the loop; every iteration decodes the same bytes.
    compressChannel(sink, data, 0, codec);
    SampleData out(data.length(), false, true);
    for (auto _ : state) {
        // A new source each iteration starts again at offset 0.
        BufferSource source;
        source.bytes = &sink.bytes;
        decompressChannel(source, out, 0, codec, static_cast<std::uint32_t>(sink.bytes.size()));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(data.length()) * state.iterations());
}
BENCHMARK(BM_AdpcmDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
