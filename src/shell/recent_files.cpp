/*
 * Keeps the recent-files list in memory and mirrors it to its state file. add and remove rewrite
 * the whole file through writeStateLines after each change, and load reads it back, one path a
 * line.
 */
#include "shell/recent_files.h"

#include "shell/state_file.h"

#include <algorithm>
#include <fstream>

namespace sx {

RecentFiles::RecentFiles(std::filesystem::path file) : file_(std::move(file)) {}

void RecentFiles::add(std::string_view path) {
    // A path containing a newline is refused as well, because it would split into two lines in the
    // file.
    if (path.empty() || path.find('\n') != std::string_view::npos) return;
    std::erase_if(files_, [path](const std::string& file) { return file == path; });
    files_.insert(files_.begin(), std::string(path));
    // The duplicate is removed before trimming, so a re-added path never pushes another entry off.
    if (files_.size() > kMaxFiles) files_.resize(kMaxFiles);
    save();
}

void RecentFiles::remove(std::string_view path) {
    std::erase_if(files_, [path](const std::string& file) { return file == path; });
    save();
}

void RecentFiles::load() {
    files_.clear();
    if (file_.empty()) return;
    std::ifstream in(file_);
    std::string line;
    while (files_.size() < kMaxFiles && std::getline(in, line)) {
        // Blank lines and repeats in the file are skipped, and reading stops at kMaxFiles, keeping
        // the file's newest-first order.
        if (line.empty() || std::find(files_.begin(), files_.end(), line) != files_.end()) continue;
        files_.push_back(line);
    }
}

void RecentFiles::save() const {
    if (!file_.empty()) writeStateLines(file_, files_);
}

} // namespace sx
