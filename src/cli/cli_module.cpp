/*
 * Opens a module for the command-line tools: "--demo" gives the built-in demo song, and any other
 * path loads with the CLI's options. Loader messages go to stderr, and warnings print only when
 * asked.
 */
#include "cli/cli_module.h"

#include "cli/load_options.h"
#include "demo/demo_song.h"

#include "app/message_sink.h"
#include "files/module_loader.h"
#include "model/module.h"

#include <iostream>

namespace sx::cli {

std::unique_ptr<Module> openModule(std::string_view path, LoadWarnings warnings) {
    if (path == "--demo") return buildDemoModule();
    StderrSink sink(false); // no "Loading module..." lines
    ScopedMessageSink scope(sink);
    LoadedModule loaded = loadModuleFile(path, cliLoadOptions());
    if (warnings == LoadWarnings::Print)
        for (const std::string& warning : loaded.warnings.items())
            std::cerr << "warning: " << warning << '\n';
    return std::move(loaded.module);
}

} // namespace sx::cli
