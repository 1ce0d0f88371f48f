#pragma once
// Opening the module a command works on: a module file, or "--demo" for
// the built-in demo song.

#include <memory>
#include <string_view>

namespace sx {
class Module;
}

namespace sx::cli {

// Whether the loader's warnings go to stderr (a file opened again for a
// second pass has said them once already).
enum class LoadWarnings { Print, Quiet };

// Throws SX_Error with the loader's message.
std::unique_ptr<Module> openModule(std::string_view path,
                                   LoadWarnings warnings = LoadWarnings::Print);

} // namespace sx::cli
