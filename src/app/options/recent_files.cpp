/*
 * Keeps a newest-first list of at most kMaxFiles distinct paths. The options file saves it as one
 * quoted line per path and rebuilds it by appending each value in order.
 */
#include "app/options/recent_files.h"

#include <algorithm>

namespace sx {

void RecentFiles::add(std::string_view path) {
    if (path.empty()) return;
    // Removing first moves a repeated path to the front instead of listing it twice; with eight
    // entries already, a new path pushes the eighth off.
    remove(path);
    files_.insert(files_.begin(), std::string(path));
    if (files_.size() > kMaxFiles) files_.resize(kMaxFiles);
}

void RecentFiles::remove(std::string_view path) {
    std::erase_if(files_, [path](const std::string& file) { return file == path; });
}

void RecentFiles::append(std::string_view path) {
    if (path.empty() || files_.size() >= kMaxFiles) return;
    if (std::find(files_.begin(), files_.end(), path) != files_.end()) return;
    files_.emplace_back(path);
}

void RecentFiles::readValue(std::string_view text) {
    // `"a.mod"` becomes a.mod; a value with no closing quote loses only its opening one.
    if (text.size() >= 2 && text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        text = text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1);
    }
    append(text);
}

void RecentFiles::writeLines(std::vector<std::string>& out) const {
    for (const std::string& file : files_)
        out.push_back(std::string(kRecentFileOptionName) + " = \"" + file + "\"");
}

} // namespace sx
