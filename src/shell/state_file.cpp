/*
 * Writes a state file whole. The lines go to a ".tmp" file beside it first, and that file is
 * renamed over the old one only when the stream wrote everything.
 */
#include "shell/state_file.h"

#include <fstream>
#include <system_error>

namespace sx {

void writeStateLines(const std::filesystem::path& file, std::span<const std::string> lines) {
    std::error_code error;
    // Errors go into `error` and are not checked; a folder that cannot be made shows up as a
    // failing stream below.
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        // On a failed write the rename is skipped, so the old file stays as it was.
        if (!out) return;
    }
    // The block above has already closed and flushed the stream, so the rename moves a complete
    // file.
    std::filesystem::rename(temporary, file, error);
}

} // namespace sx
