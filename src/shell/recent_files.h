#pragma once
// The File menu's list of recently opened and saved modules, newest first.
// It is the program's state, not a setting: it is kept in a file of its own
// beside the autosaved copies ($XDG_STATE_HOME/sonorix/recent-files), one
// path a line, and written whenever it changes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class RecentFiles {
public:
    static constexpr std::size_t kMaxFiles = 8;

    // A list kept in `file` (empty: in memory only).
    explicit RecentFiles(std::filesystem::path file = {});

    [[nodiscard]] const std::vector<std::string>& files() const { return files_; }
    // Puts the path first; an older entry of the same path goes, and the
    // oldest falls off past kMaxFiles. An empty path is ignored.
    void add(std::string_view path);
    // For a file that cannot be opened any more.
    void remove(std::string_view path);

    // Reads the list back (a missing or unreadable file gives an empty
    // list); writes it through a temporary file. Failures to write are
    // ignored: the list is a convenience.
    void load();
    void save() const;

private:
    std::filesystem::path file_;
    std::vector<std::string> files_;
};

} // namespace sx
