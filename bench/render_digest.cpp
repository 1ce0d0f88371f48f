// Render digests: renders the demo song and every module of the corpus in
// each mixing mode and prints a digest of the mixer's raw 32-bit output (the
// values before clipping, so that no difference hides behind a clip). Speed
// work on the engine must leave every digest as it was, on every path:
//
//   build/default/bench/render_digest --check bench/render_digests.tsv
//   SONORIX_SIMD=baseline build/default/bench/render_digest --check bench/render_digests.tsv
//
// The recorded file holds a line per module and mode; a change made on
// purpose elsewhere (an importer, a player command) changes its lines, and
// the file is then recorded again from the build before the speed change.
// That is also why this is a tool and not a test. Imported modules load as
// the programs load them, leveled by their loudness.

#include "audio/playback_settings.h"
#include "corpus_modules.h"
#include "demo/demo_song.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "model/song.h"
#include "player/import_leveling.h"
#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sx;

struct Mode {
    const char* name;
    std::uint32_t frequency; // a "Playback: Frequency" choice (outputRateOfChoice)
    bool precise;
    bool smoothing;
    std::uint32_t interpolation = 0; // 1: the windowed sinc
};

// The first four are the classic modes; the windowed sinc and the 48 kHz
// rate came later, and their lines follow each module's first four.
constexpr Mode kModes[] = {
    {"precise44", 2, true, false}, {"coarse44", 2, false, false}, {"smooth44", 2, true, true},
    {"smooth11", 0, false, true},  {"sinc44", 2, true, false, 1}, {"precise48", 3, true, false},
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

// One line per render: name, mode, frames, digest.
std::string renderDigest(const std::string& name, Module& module, const Mode& mode) {
    Player player;
    player.setSettingsReader([mode] {
        PlayerSettings settings;
        settings.frequency = mode.frequency;
        settings.preciseVolume = mode.precise;
        settings.smoothing = mode.smoothing;
        settings.interpolation = mode.interpolation;
        return settings;
    });
    const std::uint32_t rate = outputRateOfChoice(mode.frequency).value_or(44100);
    const int channels = module.currentSong().flag(songflag::Stereo) ? 2 : 1;
    std::vector<std::int32_t> block(4096);
    const auto frames = static_cast<std::uint64_t>(kSeconds * rate);
    Digest digest;
    std::uint64_t done = 0;
    player.play({.module = &module, .render = true});
    while (done < frames && !player.finished()) {
        player.fill(block);
        digest.add(block.data(), block.size());
        done += block.size() / static_cast<std::size_t>(channels);
    }
    player.stop();
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%s\t%llu\t%016llx", name.c_str(), mode.name,
                  static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(digest.hash));
    return line;
}

} // namespace

// With --check FILE, compares every line with the recorded one and exits
// with 1 when any differs; otherwise prints the lines. An optional last
// argument names the corpus folder.
int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::vector<std::string> recorded;
    if (args.size() >= 2 && args[0] == "--check") {
        std::ifstream in{std::string(args[1])};
        for (std::string line; std::getline(in, line);)
            recorded.push_back(line);
        if (recorded.empty()) {
            std::fprintf(stderr, "render_digest: nothing recorded in %s\n",
                         std::string(args[1]).c_str());
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    const std::filesystem::path corpus =
        args.empty() ? "../shared/corpus" : std::filesystem::path(args[0]);
    registerTrackerImporters();
    std::vector<std::string> lines;
    for (const Mode& mode : kModes) {
        auto demo = cli::buildDemoModule();
        lines.push_back(renderDigest("demo", *demo, mode));
    }
    LoadOptions leveled;
    leveled.finishImport = [](Module& module) { levelImportedSongs(module); };
    for (const auto& path : sx::bench::corpusModules(corpus)) {
        for (const Mode& mode : kModes) {
            LoadedModule loaded = loadModuleFile(path.string(), leveled);
            lines.push_back(renderDigest(path.filename().string(), *loaded.module, mode));
        }
    }
    if (recorded.empty()) {
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        return 0;
    }
    int differences = 0;
    for (std::size_t i = 0; i < std::max(lines.size(), recorded.size()); ++i) {
        const std::string now = i < lines.size() ? lines[i] : "(none)";
        const std::string then = i < recorded.size() ? recorded[i] : "(none)";
        if (now != then) {
            std::printf("differs: %s\n   was: %s\n", now.c_str(), then.c_str());
            ++differences;
        }
    }
    std::printf("%zu renders, %d differ (%s path)\n", lines.size(), differences,
                std::getenv("SONORIX_SIMD") ? std::getenv("SONORIX_SIMD") : "default");
    return differences == 0 ? 0 : 1;
}
