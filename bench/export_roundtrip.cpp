// The closing table of module export: every MOD, XM and IT module of the
// corpus is read at its format's level, written back in its own format,
// read again, and both are rendered to the song's end and compared; the
// demo song is written as XM and IT and compared with itself. A tool, not
// a test: full renders of the corpus take minutes.
//
//   build/default/bench/export_roundtrip [--seconds S] [--rate 0|1|2|3]
//
// The rate is a "Playback: Frequency" choice, 44100 Hz (2) unless told.
//
// Prints a Markdown table: correlation of the waveforms, length difference,
// loudness difference, and the lines of "lost:" the export reported.

#include "app/message_sink.h"
#include "corpus_modules.h"
#include "demo/demo_song.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "module_export/module_export.h"
#include "module_export/render_comparison.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace sx;

void row(const std::string& name, Module& source, TrackerFormat format,
         const ComparisonRender& how) {
    const ModuleExport exported = prepareModuleExport(source, format);
    const SongRender before = renderForComparison(source, how);
    LoadedModule again = loadModuleFromMemory("written", exported.file.bytes);
    const SongRender after = renderForComparison(*again.module, how);
    const RenderComparison comparison = compareRenders(before, after);
    std::printf(
        "| %s | %s | %.5f | %+.2f %% | %s | %zu |\n", name.c_str(),
        std::string(trackerFormatName(format)).c_str(), comparison.correlation,
        comparison.lengthDifference * 100,
        comparison.loudnessDifferenceDb
            ? (std::to_string(*comparison.loudnessDifferenceDb).substr(0, 5) + " dB").c_str()
            : "-",
        exported.file.report.items().size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    registerTrackerImporters();
    SilentSink sink;
    ScopedMessageSink scope(sink);
    ComparisonRender how;
    how.frequencyChoice = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view word = argv[i];
        if (word == "--seconds")
            how.maxSeconds = std::atof(argv[i + 1]);
        else if (word == "--rate")
            how.frequencyChoice = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
    }
    std::printf("| module | format | correlation | length | loudness | lost |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const auto& path : bench::corpusModules()) {
        const std::string name = path.filename().string();
        std::optional<TrackerFormat> format;
        if (name.starts_with("mod_")) format = TrackerFormat::Mod;
        if (name.starts_with("xm_")) format = TrackerFormat::Xm;
        if (name.starts_with("it_")) format = TrackerFormat::It;
        if (!format) continue;
        LoadedModule loaded = loadModuleFile(path.string()); // the format's level
        row(name, *loaded.module, *format, how);
    }
    for (const TrackerFormat format : {TrackerFormat::Xm, TrackerFormat::It}) {
        const std::unique_ptr<Module> demo = cli::buildDemoModule();
        row("demo", *demo, format, how);
    }
    return 0;
}
