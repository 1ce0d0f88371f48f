#pragma once
// The File menu's list of recently opened and saved modules, newest first.
// It lives in the options file as one "Misc Options: Recent File" line per
// file, so Save Settings keeps it with the other settings.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

inline constexpr std::string_view kRecentFileOptionName = "Misc Options: Recent File";

class RecentFiles {
public:
    static constexpr std::size_t kMaxFiles = 8;

    [[nodiscard]] const std::vector<std::string>& files() const { return files_; }
    // Puts the path first; an older entry of the same path goes, and the
    // oldest falls off past kMaxFiles. An empty path is ignored.
    void add(std::string_view path);
    // Keeps the order; used for a file that cannot be opened any more.
    void remove(std::string_view path);
    // Reading the options file appends in file order (newest first there).
    void append(std::string_view path);

    // The options file forms: one `name = "path"` line per file, and one
    // value text read back (quotes dropped).
    void writeLines(std::vector<std::string>& out) const;
    void readValue(std::string_view text);

private:
    std::vector<std::string> files_;
};

} // namespace sx
