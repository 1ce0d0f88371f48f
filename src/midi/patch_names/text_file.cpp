/*
 * Reads a whole file into a string, capped at a byte limit, and writes a string out; each opens a
 * ModuleFile, uses it once and closes it.
 */
#include "midi/patch_names/text_file.h"

#include "files/module_file.h"

#include <algorithm>

namespace sx {

std::string readTextFile(std::string_view path, std::uint64_t limit) {
    ModuleFile file;
    file.openRead(path);
    std::string text(static_cast<std::size_t>(std::min(file.size(), limit)), '\0');
    if (!text.empty())
        text.resize(file.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
    file.close();
    return text;
}

void writeTextFile(std::string_view path, std::string_view text) {
    ModuleFile file;
    file.openWrite(path);
    file.writeText(text);
    file.close();
}

} // namespace sx
