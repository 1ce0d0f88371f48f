// Render digests: renders the demo song and every module of the corpus in
// each mixing mode and prints a digest of the mixer's raw 32-bit output (the
// values before clipping, so that no difference hides behind a clip). Speed
// work on the engine must leave every digest as it was:
//
//   build/default/bench/render_digest > after.tsv
//   diff bench/render_digests.tsv after.tsv
//
// The recorded file also holds a line per module and mode; a change made on
// purpose elsewhere (an importer, a player command) changes its lines, and
// the file is then recorded again from the build before the speed change.

#include "cli/demo_song.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "model/song.h"
#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace sx;

struct Mode {
    const char* name;
    std::uint32_t frequency; // 0 11025, 1 22050, 2 44100 Hz
    bool precise;
    bool smoothing;
};

constexpr Mode kModes[] = {
    {"precise44", 2, true, false},
    {"coarse44", 2, false, false},
    {"smooth44", 2, true, true},
    {"smooth11", 0, false, true},
};

constexpr double kSeconds = 60;

// FNV-1a over the values' bytes.
struct Digest {
    std::uint64_t hash = 14695981039346656037ull;
    void add(const std::int32_t* values, std::size_t count) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(values);
        for (std::size_t i = 0; i < count * sizeof(std::int32_t); ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    }
};

void renderDigest(const std::string& name, Module& module, const Mode& mode) {
    Player player;
    player.setSettingsReader([mode] {
        PlayerSettings settings;
        settings.frequency = mode.frequency;
        settings.preciseVolume = mode.precise;
        settings.smoothing = mode.smoothing;
        return settings;
    });
    const std::uint32_t rate = mode.frequency == 0 ? 11025 : mode.frequency == 1 ? 22050 : 44100;
    const int channels = module.currentSong().flag(songflag::Stereo) ? 2 : 1;
    std::vector<std::int32_t> block(4096);
    const auto frames = static_cast<std::uint64_t>(kSeconds * rate);
    Digest digest;
    std::uint64_t done = 0;
    player.play(&module, false, false, true, true);
    while (done < frames && !player.finished()) {
        player.fill(block);
        digest.add(block.data(), block.size());
        done += block.size() / static_cast<std::size_t>(channels);
    }
    player.stop();
    std::printf("%s\t%s\t%llu\t%016llx\n", name.c_str(), mode.name,
                static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(digest.hash));
}

std::vector<std::filesystem::path> corpusModules(const std::filesystem::path& corpus) {
    std::vector<std::filesystem::path> paths;
    if (!std::filesystem::exists(corpus)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("mod_") || name.starts_with("s3m_") || name.starts_with("xm_") ||
            name.starts_with("it_"))
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path corpus = argc > 1 ? argv[1] : "../shared/corpus";
    registerTrackerImporters();
    for (const Mode& mode : kModes) {
        auto demo = cli::buildDemoModule();
        renderDigest("demo", *demo, mode);
    }
    for (const auto& path : corpusModules(corpus)) {
        for (const Mode& mode : kModes) {
            LoadedModule loaded = loadModuleFile(path.string());
            renderDigest(path.filename().string(), *loaded.module, mode);
        }
    }
    return 0;
}
