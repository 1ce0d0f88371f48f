#pragma once
// Where the options file lives. A "Sonorix.cfg" in the current directory is
// used when there is one (the program's traditional place); otherwise the
// user's configuration folder, $XDG_CONFIG_HOME/sonorix/Sonorix.cfg (by
// default ~/.config/sonorix/Sonorix.cfg). The place is chosen once at
// start-up: Save Settings writes where the settings were read from.

#include <filesystem>
#include <string_view>

namespace sx {

class Options;

inline constexpr std::string_view kOptionsFileName = "Sonorix.cfg";

// The file in the user's configuration folder. `xdgConfigHome` and `home`
// are the environment's values (null when unset); a relative
// XDG_CONFIG_HOME is ignored. Without either, the current directory's file.
std::filesystem::path userOptionsFilePath(const char* xdgConfigHome, const char* home);

// The file to read at start-up and to write with Save Settings.
std::filesystem::path locateOptionsFile();

// Start-up: reads the file when it exists; every error is swallowed and the
// options keep what was set up to that point. True when read without error.
bool readStartupOptions(Options& options, const std::filesystem::path& path);

// Save Settings: creates the folder when needed, then writes the file.
// Throws SX_Error_File.
void saveSettings(const Options& options, const std::filesystem::path& path);

} // namespace sx
