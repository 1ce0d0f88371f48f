// sonorix-cli plugins: the installed LV2 plugins, one a line: URI, kind
// ("effect" or "instrument") and name; a plugin we cannot run ends its
// line with the feature it needs.

#include "cli/commands.h"

#include "plugins/plugin_catalog.h"

#include <cstdio>
#include <iostream>

namespace sx::cli {

int runPlugins(Arguments args) {
    if (!args.empty()) {
        std::cerr << "usage: sonorix-cli plugins\n";
        return 2;
    }
    for (const plugins::PluginInfo& plugin : plugins::catalog().plugins()) {
        std::printf("%s %s %s", plugin.uri.c_str(), std::string(kindName(plugin.kind)).c_str(),
                    plugin.name.c_str());
        if (!plugin.usable())
            std::printf(" (refused: needs %s)", plugin.missingFeatures.front().c_str());
        std::printf("\n");
    }
    return 0;
}

} // namespace sx::cli
