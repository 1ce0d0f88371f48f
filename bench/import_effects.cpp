// The effects of the corpus modules that the importers leave out: for each
// module the effect cells read (effect column entries and volume column
// entries), the cells dropped because no command of ours plays them, and
// which effects those were; then the totals by format and by effect.
//
//   build/default/bench/import_effects [corpus folder]
//
// A measurement tool, not a speed benchmark: it tells how much of what the
// trackers wrote our player leaves out.

#include "app/message_sink.h"
#include "app/warning_list.h"
#include "corpus_modules.h"
#include "files/format_recognition.h"
#include "files/import/effect_tally.h"
#include "files/import/tracker_importers.h"
#include "files/module_file.h"
#include "model/module.h"

#include <cstdio>
#include <exception>
#include <map>
#include <string>

namespace {

using namespace sx;

std::string formatOf(const std::string& name) {
    return name.substr(0, name.find('_'));
}

EffectTally tallyOf(const std::filesystem::path& path) {
    ModuleFile file;
    file.openRead(path.string());
    const Recognition recognition = recognizeModule(file);
    EffectTally tally;
    switch (recognition.kind) {
    case ModuleKind::Mod:
        (void)importMod(file, recognition.modChannels, &tally);
        break;
    case ModuleKind::S3m:
        (void)importS3m(file, &tally);
        break;
    case ModuleKind::Xm: {
        WarningList warnings;
        (void)importXm(file, warnings, &tally);
        break;
    }
    case ModuleKind::It:
        (void)importIt(file, &tally);
        break;
    case ModuleKind::Sonorix:
        break;
    }
    return tally;
}

void printDropped(const std::map<std::string, std::uint64_t>& dropped) {
    bool first = true;
    for (const auto& [name, count] : dropped) {
        std::printf("%s%s ×%llu", first ? "" : ", ", name.c_str(),
                    static_cast<unsigned long long>(count));
        first = false;
    }
}

} // namespace

int main(int argc, char** argv) {
    SilentSink silent; // the importers' status texts
    const ScopedMessageSink quiet(silent);
    const std::filesystem::path corpus = argc > 1 ? argv[1] : bench::kCorpus;
    const auto modules = bench::corpusModules(corpus);
    if (modules.empty()) {
        std::fprintf(stderr, "no modules in %s\n", corpus.string().c_str());
        return 1;
    }
    struct Totals {
        std::uint64_t cells = 0, dropped = 0;
        std::map<std::string, std::uint64_t> names;
    };
    std::map<std::string, Totals> byFormat;
    Totals all;
    std::printf("module\tcells\tdropped\teffects dropped\n");
    for (const auto& path : modules) {
        const std::string name = path.filename().string();
        EffectTally tally;
        try {
            tally = tallyOf(path);
        } catch (const std::exception& error) {
            std::printf("%s\tfailed: %s\n", name.c_str(), error.what());
            continue;
        }
        std::printf("%s\t%llu\t%llu\t", name.c_str(),
                    static_cast<unsigned long long>(tally.cells()),
                    static_cast<unsigned long long>(tally.droppedCells()));
        printDropped(tally.dropped());
        std::printf("\n");
        for (Totals* totals : {&byFormat[formatOf(name)], &all}) {
            totals->cells += tally.cells();
            totals->dropped += tally.droppedCells();
            for (const auto& [effect, count] : tally.dropped())
                totals->names[effect] += count;
        }
    }
    byFormat["all"] = all;
    std::printf("\nformat\tcells\tdropped\tshare\teffects dropped\n");
    for (const auto& [format, totals] : byFormat) {
        std::printf("%s\t%llu\t%llu\t%.2f %%\t", format.c_str(),
                    static_cast<unsigned long long>(totals.cells),
                    static_cast<unsigned long long>(totals.dropped),
                    totals.cells == 0 ? 0.0 : 100.0 * totals.dropped / totals.cells);
        printDropped(totals.names);
        std::printf("\n");
    }
    return 0;
}
