#pragma once
// Opening the module a command works on: a module file, or "--demo" for
// the built-in demo song.

#include <memory>
#include <string_view>

namespace sx {
class Module;
}

namespace sx::cli {

// Throws SX_Error with the loader's message.
std::unique_ptr<Module> openModule(std::string_view path);

} // namespace sx::cli
