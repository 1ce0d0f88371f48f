// Leveling an imported song: the offline pass that measures its loudness
// when a module is opened, for the longest corpus module (385 s: leveling
// stops at its bound) and for the corpus module with the most channels (the
// most mixing per second), and for the worst case leveling allows: 64
// voices of 16-bit stereo samples sounding all through a song longer than
// leveling measures (a minute, for 64 channels). The module is imported once; each iteration levels
// it again (copy, play, measure), which is what an open adds.

#include "corpus_modules.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/block.h"
#include "model/module.h"
#include "model/sequences.h"
#include "model/song.h"
#include "player/import_leveling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

// The longest song of the corpus at its natural end.
constexpr const char* kLongest = "mod_bugsquish_adventures.mod";

std::filesystem::path mostChannels() {
    std::filesystem::path best;
    int bestChannels = 0;
    for (const std::filesystem::path& path : sx::bench::corpusModules()) {
        try {
            const sx::LoadedModule loaded = sx::loadModuleFile(path.string());
            const int channels = static_cast<int>(loaded.module->currentSong().channels());
            if (channels > bestChannels) {
                bestChannels = channels;
                best = path;
            }
        } catch (...) {
        }
    }
    return best;
}

void levelCorpusModule(benchmark::State& state, const std::filesystem::path& path) {
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("the corpus folder ../shared/corpus is missing");
        return;
    }
    sx::LoadedModule loaded = sx::loadModuleFile(path.string());
    sx::Module& module = *loaded.module;
    const int formatLevel = module.currentSong().volumeAdjust();
    for (auto _ : state) {
        module.currentSong().setVolumeAdjust(formatLevel);
        const sx::SongLeveling result = sx::levelImportedSong(module, 0);
        benchmark::DoNotOptimize(result.volumeAdjustAfter);
    }
    state.SetLabel(path.filename().string() + ", " +
                   std::to_string(module.currentSong().channels()) + " channels");
}

void BM_LevelLongestCorpusModule(benchmark::State& state) {
    levelCorpusModule(state, sx::bench::kCorpus / kLongest);
}
BENCHMARK(BM_LevelLongestCorpusModule)->Unit(benchmark::kMillisecond);

void BM_LevelWidestCorpusModule(benchmark::State& state) {
    static const std::filesystem::path path = mostChannels();
    levelCorpusModule(state, path);
}
BENCHMARK(BM_LevelWidestCorpusModule)->Unit(benchmark::kMillisecond);

// 64 tracks of looping 16-bit stereo sines, a note on every track every
// other line, in 17 blocks that differ (so the song never comes back to a
// line it played) and last about 130 s at the default tempo.
std::unique_ptr<sx::Module> busiestSong() {
    using namespace sx;
    auto module = std::make_unique<Module>();
    for (int slot = 0; slot < 8; ++slot) {
        constexpr std::uint32_t kFrames = 22050;
        auto data = std::make_unique<SampleData>(kFrames, true, true);
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            const double t = f / 22050.0;
            data->setValue(f, 0, static_cast<std::int16_t>(9000 * std::sin(440 * (slot + 1) * t)));
            data->setValue(f, 1, static_cast<std::int16_t>(9000 * std::sin(660 * (slot + 1) * t)));
        }
        module->setSampleData(slot, std::move(data));
        Instrument& instrument = module->instrument(slot);
        instrument.setVolume(100);
        instrument.setLoopStartRaw(0);
        instrument.setLoopLengthRaw(kFrames);
        instrument.setFlag(instflag::Loop, true);
    }
    Song& song = module->currentSong();
    song.setChannels(64);
    song.setFlag(songflag::Stereo, true);
    constexpr int kBlocks = 17;
    std::vector<SequenceEntry> entries;
    for (int number = 0; number < kBlocks; ++number) {
        if (number > 0) song.appendBlock(std::make_unique<Block>(64, 64));
        Block& block = *song.block(static_cast<std::size_t>(number));
        block.resize(64, 64);
        for (int line = 0; line < 64; line += 2)
            for (int track = 0; track < 64; ++track)
                block.note(line, track) =
                    NoteCell{static_cast<std::uint8_t>(25 + (line + track + number) % 36),
                             static_cast<std::uint8_t>(1 + track % 8)};
        entries.push_back(SequenceEntry::block(static_cast<std::uint32_t>(number)));
    }
    song.playingSequence(0)->entries() = entries;
    return module;
}

void BM_LevelBusiestSong(benchmark::State& state) {
    auto module = busiestSong();
    const int formatLevel = module->currentSong().volumeAdjust();
    for (auto _ : state) {
        module->currentSong().setVolumeAdjust(formatLevel);
        const sx::SongLeveling result = sx::levelImportedSong(*module, 0);
        benchmark::DoNotOptimize(result.volumeAdjustAfter);
    }
    state.SetLabel("64 voices, a 130 s song");
}
BENCHMARK(BM_LevelBusiestSong)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    sx::registerTrackerImporters();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
