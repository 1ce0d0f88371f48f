#include "cli_module.h"

#include "demo_song.h"

#include "app/errors.h"
#include "model/module.h"

namespace sx::cli {

std::unique_ptr<Module> openModule(std::string_view path) {
    if (path == "--demo") return buildDemoModule();
    throw SX_Error_Misc("This build cannot load module files yet.");
}

} // namespace sx::cli
