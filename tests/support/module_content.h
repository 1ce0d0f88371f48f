#pragma once
// What an undo must bring back: the module's dump without the cursor
// positions (moving the cursor is no edit and is not undone).

#include "cli/module_dump.h"
#include "model/module.h"

#include <string>

namespace sx::test {

inline std::string moduleContent(const Module& module) {
    auto dump = dumpModule(module);
    for (auto& song : dump["songs"])
        song.erase("position");
    return dump.dump();
}

} // namespace sx::test
