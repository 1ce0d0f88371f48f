#pragma once
// Saving a module in the newest version of our format ("QXD3", further
// songs "QCN3"): all songs or the current one, with or without the
// instruments' sound data, optionally compressed by the file layer and with
// ADPCM-packed samples.

#include <array>
#include <string_view>

namespace sx {

class Module;
class ModuleFile;

struct SaveOptions {
    bool withInstruments = true; // store the sound data of the used slots
    bool allSongs = true;        // every song; otherwise only the current one
    bool compress = false;       // LZO wrapper on close; samples are then delta coded
    int samplePacking = 0;       // 0 none; 1..3 the ADPCM choice of the save dialog
    bool skipOverwriteCheck = false;
};

// Writes the module to the named file. File errors end the save with their
// message, and the existing file keeps its old content; a refused overwrite
// throws SX_Error_Cancel. The module is never changed.
void saveModuleFile(const Module& module, std::string_view path, const SaveOptions& options);
// Writes the module into a file opened for writing, from position 0; the
// caller closes it.
void writeModule(ModuleFile& file, const Module& module, const SaveOptions& options);

// The slots a save stores: with all songs, every slot that a note names,
// that has a name, or that is in use (sound data or a MIDI channel); with
// the current song only, the slots its notes name.
std::array<bool, 63> slotsToSave(const Module& module, bool allSongs);

} // namespace sx
