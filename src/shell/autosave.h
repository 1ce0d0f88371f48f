#pragma once
// Autosave and crash recovery. While the module is modified it is written
// every few minutes ("Misc Options: Autosave Minutes", 0: never) to
// $XDG_STATE_HOME/sonorix/autosave-<process id>.srx, through the file
// layer's temporary file, so a crash during the write leaves the previous
// copy whole. A clean exit, a save of the whole module and a new or opened
// module remove the copy. A copy whose process is no longer running was left
// by a crash: the next start offers to recover it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class Module;

// $XDG_STATE_HOME/sonorix, else ~/.local/state/sonorix (a relative
// XDG_STATE_HOME is ignored); empty when neither is known.
std::filesystem::path autosaveDirectory(const char* xdgStateHome, const char* home);

inline constexpr std::string_view kRecoverQuestion =
    "Sonorix did not end properly last time.\nRecover the module it saved at %s?";

class Autosave {
public:
    Autosave(std::filesystem::path directory, long processId);

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }
    // Writes the module (all songs, with samples), creating the folder;
    // without a folder (no home) nothing. Throws the file layer's SX_Error.
    void write(const Module& module) const;
    // Removes this process's copy, if any.
    void discard() const;

    // Copies left by processes that are no longer running (per `running`),
    // newest first.
    [[nodiscard]] static std::vector<std::filesystem::path>
    leftOver(const std::filesystem::path& directory, const std::function<bool(long)>& running);
    // Whether a process of that id is running on this machine.
    static bool processRunning(long processId);

private:
    std::filesystem::path directory_;
    std::filesystem::path file_;
};

} // namespace sx
