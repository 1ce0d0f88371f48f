/*
 * Finds and reads the program's patch name files into one function-local static set.
 * findPatchNameFile tries the working directory, then the config folder taken from XDG_CONFIG_HOME
 * or HOME, then, for installed files, the data folders. loadStartupPatchNames reads the bank list
 * first, showing a warning box when that throws. It then reads the user's list, ignoring failure.
 */
#include "midi/patch_names/patch_name_startup.h"

#include "app/errors.h"
#include "app/install_paths.h"
#include "app/message_sink.h"

#include <cstdlib>
#include <system_error>

namespace sx {

namespace {

std::filesystem::path configFolder() {
    // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "sonorix";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".config" / "sonorix";
    // An empty path means no config folder; findPatchNameFile then skips it.
    return {};
}

} // namespace

PatchNameSet& patchNameSet() {
    // Built on first call and shared by every caller.
    static PatchNameSet set;
    return set;
}

std::filesystem::path findPatchNameFile(std::string_view fileName, bool installed) {
    const std::filesystem::path local(fileName);
    std::vector<std::filesystem::path> candidates = {local};
    if (auto folder = configFolder(); !folder.empty()) candidates.push_back(folder / fileName);
    if (installed)
        for (const auto& folder : dataFolders())
            candidates.push_back(folder / fileName);
    for (const auto& candidate : candidates) {
        std::error_code error;
        // The error_code overload makes an unreadable path count as absent instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    // With no match, the read is tried on the current directory's name.
    return local;
}

void loadStartupPatchNames(PatchNameSet& set) {
    try {
        set.banks = loadBankList(findPatchNameFile(kBankListFileName, true).string());
    } catch (const SX_Error&) {
        // The throw leaves set.banks unassigned, so it is reset to an empty list here.
        set.banks = BankList();
        showMessage({std::string(kBankListMissing), std::string(kWarningTitle),
                     MessageIcon::Warning, MessageButtons::Ok});
    }
    try {
        // merge is false, but the list is cleared only when the header line is met, so a file
        // failing before that leaves the list as it was.
        loadPatchNames(set.user, findPatchNameFile(kUserPatchNamesFileName, false).string(), false);
    } catch (const SX_Error&) {
        // The user may have no list of devices; nothing to say about it.
    }
}

} // namespace sx
