/*
 * Keeps window and dialog positions in a file of their own. save writes both lists through
 * writeStateLines, and restore reads them back unless the options file is newer.
 */
#include "shell/kept_places.h"

#include "app/options/options.h"
#include "shell/state_file.h"

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

namespace {
constexpr std::string_view kWindowKey = "WindowPosition = ";
constexpr std::string_view kDialogKey = "DialogPosition = ";
constexpr std::size_t kLongestLine = 300; // the rows' own lines are shorter
} // namespace

bool KeptPlaces::restore(Options& options, const std::filesystem::path& optionsFile) const {
    if (file_.empty()) return false;
    std::error_code error;
    const auto kept = std::filesystem::last_write_time(file_, error);
    if (error) return false;
    const auto settings = std::filesystem::last_write_time(optionsFile, error);
    // If the options file was written after the kept file, its positions win and restore answers
    // false. A missing options file does not stop the restore.
    if (!error && settings > kept) return false;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        // Lines longer than this are skipped rather than parsed.
        if (line.size() > kLongestLine) continue;
        const std::string_view text(line);
        if (text.starts_with(kWindowKey))
            options.windowPositions().readValue(text.substr(kWindowKey.size()));
        else if (text.starts_with(kDialogKey))
            options.dialogPositions().readValue(text.substr(kDialogKey.size()));
    }
    return true;
}

void KeptPlaces::save(const Options& options) const {
    if (file_.empty()) return;
    std::vector<std::string> lines;
    options.windowPositions().writeLines(lines);
    options.dialogPositions().writeLines(lines);
    writeStateLines(file_, lines);
}

} // namespace sx
