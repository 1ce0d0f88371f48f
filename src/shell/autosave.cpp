/*
 * Manages one autosave copy per process, named from its process id, in the autosave directory.
 * write() saves the module there through saveModuleFile, and discard() removes the copy.
 * leftOver() scans a directory for copies whose process `running` reports as gone, newest first.
 */
#include "shell/autosave.h"

#include "files/module_saver.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <system_error>

namespace sx {

namespace {

constexpr std::string_view kPrefix = "autosave-";
constexpr std::string_view kSuffix = ".srx";

// The process id in a copy's file name, or -1 when it is not ours.
long processOfFile(const std::string& name) {
    // autosave-123.srx gives 123. An empty, non-numeric, partly numeric or non-positive id gives
    // -1, as in autosave-12x.srx or autosave-0.srx.
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return -1;
    const std::string_view digits(name.data() + kPrefix.size(),
                                  name.size() - kPrefix.size() - kSuffix.size());
    long id = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc{} || end != digits.data() + digits.size() || id <= 0) return -1;
    return id;
}

} // namespace

std::filesystem::path autosaveDirectory(const char* xdgStateHome, const char* home) {
    // Only an absolute XDG_STATE_HOME counts. An empty home gives an empty path, which write()
    // treats as nowhere to save.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
        return std::filesystem::path(xdgStateHome) / "sonorix";
    if (home != nullptr && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "state" / "sonorix";
    return {};
}

Autosave::Autosave(std::filesystem::path directory, long processId)
    : directory_(std::move(directory)),
      file_(directory_ /
            (std::string(kPrefix) + std::to_string(processId) + std::string(kSuffix))) {}

void Autosave::write(const Module& module) const {
    if (directory_.empty()) return; // no home folder: nowhere to keep it
    std::error_code ignored;
    // Errors from making the folder are ignored; only the save's own errors reach the caller.
    std::filesystem::create_directories(directory_, ignored);
    SaveOptions options;
    options.skipOverwriteCheck = true;
    saveModuleFile(module, file_.string(), options);
}

void Autosave::discard() const {
    std::error_code ignored;
    // A copy that does not exist is not an error.
    std::filesystem::remove(file_, ignored);
}

std::vector<std::filesystem::path> Autosave::leftOver(const std::filesystem::path& directory,
                                                      const std::function<bool(long)>& running) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    std::error_code error;
    // With the error_code overloads, a missing or unreadable directory yields no entries instead
    // of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const long id = processOfFile(entry.path().filename().string());
        // Names that are not ours are skipped before `running` is asked, so it only ever sees
        // positive ids.
        if (id < 0 || running(id) || !entry.is_regular_file(error)) continue;
        found.emplace_back(entry.last_write_time(error), entry.path());
    }
    // Sorts the (time, path) pairs in descending order, so the newest write comes first. An entry
    // whose time could not be read gets the minimum time and sorts last.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::filesystem::path> paths;
    for (auto& item : found)
        paths.push_back(std::move(item.second));
    return paths;
}

bool Autosave::processRunning(long processId) {
    // Signal 0 only checks that the process exists; EPERM means it exists but belongs to another
    // user, so it still counts as running.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

} // namespace sx
