/*
 * Prints a module as JSON on stdout. "--new" dumps a freshly constructed Module. A single
 * non-option argument is loaded with the command line's load options, and its warnings go both to
 * stderr and into the dump's warnings array. Any other argument list, including a file name that
 * starts with "--", gets the usage text and exit 2.
 */
#include "cli/commands.h"
#include "cli/load_options.h"
#include "cli/module_dump.h"

#include "files/module_loader.h"
#include "model/module.h"

#include <iostream>

namespace sx::cli {

int runDump(Arguments args) {
    if (args.size() == 1 && args[0] == "--new") {
        Module module;
        writeModuleDump(std::cout, module);
        std::cout << '\n';
        return 0;
    }
    if (args.size() == 1 && !args[0].starts_with("--")) {
        StderrSink sink(false); // no status lines on the command line
        ScopedMessageSink scope(sink);
        const LoadedModule loaded = loadModuleFile(args[0], cliLoadOptions());
        for (const std::string& warning : loaded.warnings.items())
            std::cerr << "warning: " << warning << '\n';
        writeModuleDump(std::cout, *loaded.module, loaded.warnings.items());
        std::cout << '\n';
        return 0;
    }
    std::cerr << "usage: sonorix-cli dump FILE | dump --new\n";
    return 2;
}

} // namespace sx::cli
