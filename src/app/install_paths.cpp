/*
 * Finds the running program's folder through the /proc/self/exe link and lists the data folders to
 * search from it; a failed link read gives no folders.
 */
#include "app/install_paths.h"

#include <system_error>

// From the install layout (GNUInstallDirs), relative to the programs' folder.
#ifndef SONORIX_DATA_FROM_PROGRAM
#define SONORIX_DATA_FROM_PROGRAM "../share/sonorix"
#endif

namespace sx {

std::filesystem::path programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::vector<std::filesystem::path> dataFolders(const std::filesystem::path& programFolder) {
    if (programFolder.empty()) return {};
    // lexically_normal folds the "..", so /usr/bin gives /usr/share/sonorix without touching the
    // disk.
    return {programFolder, (programFolder / SONORIX_DATA_FROM_PROGRAM).lexically_normal()};
}

std::vector<std::filesystem::path> dataFolders() {
    return dataFolders(programFolder());
}

} // namespace sx
