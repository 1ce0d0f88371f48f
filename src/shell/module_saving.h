#pragma once
// Saving the open module from the desktop program. A save of every song
// clears the modified mark; a save of one song leaves it as it was, since
// the other songs are still only in memory.

#include "files/module_saver.h"

#include <string_view>

namespace sx {

class ModuleEditor;

void saveEditedModule(ModuleEditor& editor, std::string_view path, const SaveOptions& options);

// The Save As choices; the last two are offered only with two or more songs.
enum class SaveChoice { Whole, WithoutSamples, CurrentSong, CurrentSongWithoutSamples };
inline constexpr std::string_view kSaveFilters[] = {
    "Sonorix Module (*.srx)",
    "Sonorix Module (without samples) (*.srx)",
    "Sonorix Module (current song) (*.srx)",
    "Sonorix Module (current song w/o samples) (*.srx)",
};
SaveOptions saveOptionsFor(SaveChoice choice);

// The sample packing choices of the save dialog, by packing number (0 none).
inline constexpr std::string_view kSamplePackings[] = {
    "No sample packing",
    "ADPCM CCITT G.723 40 kbps",
    "ADPCM CCITT G.721 32 kbps",
    "ADPCM CCITT G.723 24 kbps",
};

// Whether a path names a file in our own format by its extension; Save
// writes such a file again, anything else (an imported MOD, XM, ...) goes
// to Save As.
bool isSonorixModulePath(std::string_view path);

} // namespace sx
