#pragma once
// Where a program finds the data files installed with it (the standard
// patch names). An installed program looks relative to its own folder
// (<prefix>/bin gives <prefix>/share/sonorix), so a package, or a prefix
// copied elsewhere, works wherever it is put; a program in the build tree
// finds the copies placed beside it.

#include <filesystem>
#include <vector>

namespace sx {

// The folder of the running program; empty when it cannot be told.
std::filesystem::path programFolder();

// The folders to look in for data files, in order: beside the program,
// then the installed data folder relative to it. Empty without a folder.
std::vector<std::filesystem::path> dataFolders(const std::filesystem::path& programFolder);
std::vector<std::filesystem::path> dataFolders();

} // namespace sx
