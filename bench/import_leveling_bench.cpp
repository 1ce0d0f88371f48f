// Leveling an imported song: the offline pass that measures its loudness
// when a module is opened, for the longest corpus module (385 s: leveling
// stops at its bound) and for the corpus module with the most channels (the
// most mixing per second). The module is imported once; each iteration
// levels it again (copy, play, measure), which is what an open adds.

#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "model/song.h"
#include "player/import_leveling.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

const std::filesystem::path kCorpus = "../shared/corpus";
// The longest song of the corpus at its natural end.
constexpr const char* kLongest = "mod_bugsquish_adventures.mod";

std::filesystem::path mostChannels() {
    std::filesystem::path best;
    int bestChannels = 0;
    if (!std::filesystem::exists(kCorpus)) return best;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("mod_") && !name.starts_with("s3m_") && !name.starts_with("xm_") &&
            !name.starts_with("it_"))
            continue;
        try {
            const sx::LoadedModule loaded = sx::loadModuleFile(entry.path().string());
            const int channels = static_cast<int>(loaded.module->currentSong().channels());
            if (channels > bestChannels) {
                bestChannels = channels;
                best = entry.path();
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
    levelCorpusModule(state, kCorpus / kLongest);
}
BENCHMARK(BM_LevelLongestCorpusModule)->Unit(benchmark::kMillisecond);

void BM_LevelWidestCorpusModule(benchmark::State& state) {
    static const std::filesystem::path path = mostChannels();
    levelCorpusModule(state, path);
}
BENCHMARK(BM_LevelWidestCorpusModule)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    sx::registerTrackerImporters();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
