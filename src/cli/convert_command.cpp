#include "cli/commands.h"
#include "cli/load_options.h"
#include "cli/output_file.h"

#include "files/module_loader.h"
#include "files/module_saver.h"
#include "model/module.h"

#include <iostream>
#include <string>

namespace sx::cli {

namespace {

int usage() {
    std::cerr << "usage: sonorix-cli convert IN OUT [--song-only] [--no-samples] [--compress] "
                 "[--adpcm 1|2|3] [--force]\n";
    return 2;
}

} // namespace

int runConvert(Arguments args) {
    std::vector<std::string_view> files;
    SaveOptions options;
    options.skipOverwriteCheck = true; // asked here, before the load
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (word == "--song-only") {
            options.allSongs = false;
        } else if (word == "--no-samples") {
            options.withInstruments = false;
        } else if (word == "--force") {
            force = true;
        } else if (word == "--compress") {
            options.compress = true;
        } else if (word == "--adpcm") {
            if (i + 1 >= args.size()) return usage();
            const std::string_view mode = args[++i];
            if (mode != "1" && mode != "2" && mode != "3") return usage();
            options.samplePacking = mode[0] - '0';
        } else if (word.starts_with("--")) {
            return usage();
        } else {
            files.push_back(word);
        }
    }
    if (files.size() != 2) return usage();
    if (!mayWriteOutput(files[1], force)) return 1;
    const StopRemovesUnfinishedOutput stop(files[1]);
    StderrSink sink(false); // no status lines on the command line
    ScopedMessageSink scope(sink);
    const LoadedModule loaded = loadModuleFile(files[0], cliLoadOptions());
    for (const std::string& warning : loaded.warnings.items())
        std::cerr << "warning: " << warning << '\n';
    saveModuleFile(*loaded.module, files[1], options);
    return 0;
}

} // namespace sx::cli
