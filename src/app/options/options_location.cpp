/*
 * Chooses where the options file is read from and written to, reads it at start-up without letting
 * errors escape, and writes it after creating its folder.
 */
#include "app/options/options_location.h"

#include "app/errors.h"
#include "app/options/options.h"
#include "app/options/plain_file.h"

#include <cstdlib>
#include <system_error>

namespace sx {

std::filesystem::path userOptionsFilePath(const char* xdgConfigHome, const char* home) {
    std::filesystem::path base;
    // Example: "/x/cfg" gives /x/cfg/sonorix/Sonorix.cfg; a relative "cfg" with HOME "/home/u"
    // gives /home/u/.config/sonorix/Sonorix.cfg.
    if (xdgConfigHome && *xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute())
        base = xdgConfigHome;
    else if (home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        return std::filesystem::path(kOptionsFileName);
    return base / "sonorix" / kOptionsFileName;
}

std::filesystem::path locateOptionsFile() {
    std::error_code error;
    const std::filesystem::path local(kOptionsFileName);
    // An error while checking counts as not existing, and the user folder is used.
    if (std::filesystem::exists(local, error)) return local;
    return userOptionsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

bool readStartupOptions(Options& options, const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return false;
    try {
        options.readFile(path.string());
        return true;
    } catch (const SX_Error&) {
        return false;
    }
}

void saveSettings(const Options& options, const std::filesystem::path& path) {
    // A bare file name has no parent path, and no folder is created.
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) throw SX_Error_File(kCantOpenFileText, path.string());
    }
    options.writeFile(path.string());
}

} // namespace sx
