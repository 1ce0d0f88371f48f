#pragma once
// The program's patch names: the user's list and the standard bank list,
// read at start-up. The bank list "PatchNames_XG.txt" is installed with the
// program (share/sonorix); the user's list "PatchNames.txt" is the user's
// own.

#include "midi/patch_names/patch_names.h"

#include <filesystem>

namespace sx {

inline constexpr std::string_view kBankListFileName = "PatchNames_XG.txt";
inline constexpr std::string_view kUserPatchNamesFileName = "PatchNames.txt";
inline constexpr std::string_view kBankListMissing = "Could not load XG patch name list.";

struct PatchNameSet {
    PatchNameList user;
    BankList banks;
};

// The program-wide set.
PatchNameSet& patchNameSet();

// Where a list file is looked for, in this order: the current directory,
// $XDG_CONFIG_HOME/sonorix/ (~/.config/sonorix/), and, for a file installed
// with the program, the data folders (app/install_paths.h). The first that
// exists; the current directory's name when none does.
std::filesystem::path findPatchNameFile(std::string_view fileName, bool installed);

// Reads the bank list (a warning box "Could not load XG patch name list."
// when that fails, leaving GM and XG names empty), then the user's list
// (silently: a missing or broken list leaves what was read).
void loadStartupPatchNames(PatchNameSet& set);

} // namespace sx
