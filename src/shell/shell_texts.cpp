/*
 * Builds the main window's texts from the module and the build's version numbers, and the file
 * name that Save As proposes. Each function formats a new string on its own, using snprintf into a
 * fixed buffer where numbers are involved.
 */
#include "shell/shell_texts.h"

#include "model/module.h"

#include <cstdio>

namespace sx {

std::string shortVersionText() {
    char text[32];
    // The minor number is padded to three digits, so major 0 and minor 1 give "0.001".
    std::snprintf(text, sizeof text, "%ld.%03ld", static_cast<long>(SONORIX_VERSION_MAJOR),
                  static_cast<long>(SONORIX_VERSION_MINOR));
    return text;
}

std::string longVersionText() {
    char text[64];
    // The bracketed part prints major and minor again, in hexadecimal without padding, and then
    // the patch in decimal: 0, 1 and 0 give "0.001 (0.1.0)".
    std::snprintf(
        text, sizeof text, "%ld.%03ld (%lx.%lx.%ld)", static_cast<long>(SONORIX_VERSION_MAJOR),
        static_cast<long>(SONORIX_VERSION_MINOR), static_cast<unsigned long>(SONORIX_VERSION_MAJOR),
        static_cast<unsigned long>(SONORIX_VERSION_MINOR),
        static_cast<long>(SONORIX_VERSION_PATCH));
    return text;
}

std::string windowTitle(const Module* module) {
    const std::string name = module != nullptr ? module->currentSong().name() : "<no song loaded>";
    return name + " - Sonorix V" + shortVersionText();
}

std::string instrumentBoxText(const Module& module, int slot) {
    char number[8];
    // The slot is shown counting from 1 in two hex digits, so slot 9 gives "0A: ".
    std::snprintf(number, sizeof number, "%02lX: ", static_cast<unsigned long>(slot + 1));
    const std::string& name = module.instrument(slot).name();
    if (!name.empty()) return number + name;
    // A nameless slot reads "<unnamed>" when slotInUse reports it in use, else "<empty>".
    return std::string(number) + (module.slotInUse(slot) ? "<unnamed>" : "<empty>");
}

std::string proposedModuleFileName(std::string_view songName) {
    std::string stem;
    // A placeholder such as "<unnamed>" is no name.
    if (!(songName.starts_with('<') && songName.ends_with('>'))) {
        for (const char c : songName) {
            // Characters no desktop file system or dialog takes well.
            const bool unsafe = static_cast<unsigned char>(c) < 0x20 ||
                                std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
            // Each unsafe character becomes '_' instead of being dropped, so "a/b" gives "a_b".
            stem += unsafe ? '_' : c;
        }
        // Spaces and dots are trimmed from both ends: " My.Song. " gives "My.Song".
        while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
            stem.pop_back();
        while (!stem.empty() && (stem.front() == ' ' || stem.front() == '.'))
            stem.erase(stem.begin());
    }
    if (stem.empty() || stem.find_first_not_of('_') == std::string::npos) stem = "Untitled";
    return stem + ".srx";
}

} // namespace sx
