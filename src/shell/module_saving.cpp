/*
 * Maps the Save As choices to the saver's options and writes the module through them; it also
 * decides by the extension whether a plain Save can write the file again.
 */
#include "shell/module_saving.h"

#include "edit/module_editor.h"

#include <algorithm>
#include <cctype>

namespace sx {

void saveEditedModule(ModuleEditor& editor, std::string_view path, const SaveOptions& options) {
    saveModuleFile(editor.module(), path, options);
    // WithoutSamples also sets allSongs, so that save clears the mark as well.
    if (options.allSongs) editor.markSaved();
}

SaveOptions saveOptionsFor(SaveChoice choice) {
    SaveOptions options;
    // Whole sets both flags, and CurrentSongWithoutSamples sets neither.
    options.withInstruments = choice == SaveChoice::Whole || choice == SaveChoice::CurrentSong;
    options.allSongs = choice == SaveChoice::Whole || choice == SaveChoice::WithoutSamples;
    return options;
}

bool isSonorixModulePath(std::string_view path) {
    if (path.size() < 4) return false;
    // Only the last four characters are lowered, so "SONG.SRX" matches; a path shorter than ".srx"
    // was refused above.
    std::string tail(path.substr(path.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".srx";
}

} // namespace sx
