/*
 * Converts a module file into a Sonorix module or a MOD, XM or IT file. runConvert reads its flags
 * into SaveOptions and picks the target with targetOf: the --format word first, otherwise OUT's
 * extension. It refuses the Sonorix-only flags for a tracker target and checks that OUT may be
 * written before anything is loaded. It then loads IN with the command line's load options and
 * prints the load warnings. Last, it either saves the module directly or prepares a tracker
 * export, prints the export's report lines and writes its bytes. Argument mistakes return 2, and
 * anything thrown goes on to main.
 */
#include "cli/commands.h"
#include "cli/load_options.h"
#include "cli/output_file.h"

#include "files/export/tracker_format.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "model/module.h"
#include "module_export/module_export.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace sx::cli {

namespace {

// Exit code 2 marks a command-line mistake, as in the other commands.
int usage() {
    std::cerr << "usage: sonorix-cli convert IN OUT [--format srx|mod|xm|it] [--song-only] "
                 "[--no-samples] [--compress] [--adpcm 1|2|3] [--force]\n";
    return 2;
}

// What a convert writes: our own format, or a tracker's.
struct Target {
    std::optional<TrackerFormat> tracker; // none: our own format
};

// The format --format names, else the one OUT's extension names (ours for
// any other extension).
std::optional<Target> targetOf(std::optional<std::string_view> word, std::string_view path) {
    // An explicit --format wins over the extension. A word that is neither srx nor a known tracker
    // format gives none, which runConvert turns into the usage text.
    if (word) {
        if (*word == "srx") return Target{};
        if (const auto format = trackerFormatOfWord(*word)) return Target{format};
        return std::nullopt;
    }
    // extension() keeps the leading dot, so "out.xm" gives ".xm" and then "xm". An OUT without an
    // extension passes an empty word.
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return Target{trackerFormatOfWord(extension)};
}

} // namespace

int runConvert(Arguments args) {
    std::vector<std::string_view> files;
    SaveOptions options;
    options.skipOverwriteCheck = true; // asked here, before the load
    bool force = false;
    std::optional<std::string_view> formatWord;
    bool srxOnly = false; // an option only our own format takes
    // Any word not starting with "--" counts as a file name, wherever it stands. When --format or
    // --adpcm is repeated, the last value wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (word == "--song-only") {
            options.allSongs = false;
            srxOnly = true;
        } else if (word == "--no-samples") {
            options.withInstruments = false;
            srxOnly = true;
        } else if (word == "--force") {
            force = true;
        } else if (word == "--compress") {
            options.compress = true;
            srxOnly = true;
        } else if (word == "--format") {
            if (i + 1 >= args.size()) return usage();
            formatWord = args[++i];
        } else if (word == "--adpcm") {
            if (i + 1 >= args.size()) return usage();
            const std::string_view mode = args[++i];
            if (mode != "1" && mode != "2" && mode != "3") return usage();
            // The mode has already been checked to be a single digit from 1 to 3, so "2" gives
            // samplePacking 2.
            options.samplePacking = mode[0] - '0';
            srxOnly = true;
        } else if (word.starts_with("--")) {
            return usage();
        } else {
            files.push_back(word);
        }
    }
    // Exactly IN and OUT are required; one file, or three or more, shows the usage.
    if (files.size() != 2) return usage();
    const std::optional<Target> target = targetOf(formatWord, files[1]);
    if (!target) return usage();
    if (target->tracker && srxOnly) {
        std::cerr << "sonorix-cli: --song-only, --no-samples, --compress and --adpcm are for "
                     "Sonorix modules; a "
                  << trackerFormatName(*target->tracker) << " file holds the current song\n";
        return 2;
    }
    // This is checked before the load, so a refused overwrite costs no loading and exits 1.
    if (!mayWriteOutput(files[1], force)) return 1;
    const StopRemovesUnfinishedOutput stop(files[1]);
    StderrSink sink(false); // no status lines on the command line
    ScopedMessageSink scope(sink);
    LoadOptions load = cliLoadOptions();
    // A tracker file is written at its format's level, which leveling would
    // only take off again.
    if (target->tracker) load.finishImport = nullptr;
    const LoadedModule loaded = loadModuleFile(files[0], load);
    for (const std::string& warning : loaded.warnings.items())
        std::cerr << "warning: " << warning << '\n';
    if (!target->tracker) {
        saveModuleFile(*loaded.module, files[1], options);
        return 0;
    }
    const ModuleExport exported = prepareModuleExport(*loaded.module, *target->tracker);
    for (const std::string& line : exported.file.report.lines())
        std::cerr << line << '\n';
    saveTrackerFile(exported.file.bytes, files[1], true);
    return 0;
}

} // namespace sx::cli
