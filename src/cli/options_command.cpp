#include "cli/commands.h"

#include "app/options/options.h"
#include "app/options/options_file.h"

#include <iostream>
#include <string>

namespace sx::cli {

// Prints the options file of a fresh default table, after reading FILE into
// it with --check. Read errors propagate and are printed by main.
int runOptions(Arguments args) {
    Options table;
    if (args.size() == 1 && args[0] == "--defaults") {
        std::cout << formatOptionsFile(table);
        return 0;
    }
    if (args.size() == 2 && args[0] == "--check") {
        table.readFile(std::string(args[1]));
        std::cout << formatOptionsFile(table);
        return 0;
    }
    std::cerr << "usage: sonorix-cli options --defaults | --check FILE\n";
    return 2;
}

} // namespace sx::cli
