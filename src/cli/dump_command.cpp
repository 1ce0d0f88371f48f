#include "commands.h"
#include "module_dump.h"

#include "model/module.h"

#include <iostream>

namespace sx::cli {

int runDump(Arguments args) {
    if (args.size() == 1 && args[0] == "--new") {
        Module module;
        std::cout << dumpModule(module).dump(2) << '\n';
        return 0;
    }
    std::cerr << "usage: sonorix-cli dump --new\n";
    return 2;
}

} // namespace sx::cli
