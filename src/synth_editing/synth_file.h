#pragma once
// Standalone synthsound files (".sxsyn"): a synth or hybrid instrument
// record of the module format with the magic "QSH\0" in its length field,
// the instrument's decay, volume and (for a hybrid) its loop, and each
// program stored at its own length. The volume takes the first of the
// record's three reserved bytes, which older files leave 0 and older
// readers pass over.

#include "files/module_file.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace sx {

class Instrument;
class Module;
class ModuleFile;
class SynthSound;
class WarningList;

inline constexpr std::string_view kSynthFileExtension = "sxsyn";
inline constexpr std::string_view kSynthFileFilter = "Sonorix Synthsound File (*.sxsyn)";
inline constexpr std::string_view kNoFilename = "No filename supplied!";

struct SynthSoundFile {
    std::unique_ptr<SynthSound> sound; // null when the file's type is not synth or hybrid
    std::uint16_t decay = 0;
    std::uint8_t volume = 0;     // 0 in files written before it was kept
    std::uint32_t loopStart = 0; // frames
    std::uint32_t loopLength = 0;
    bool loopOn = false;
};

// Reads a synthsound file from its start. Throws SX_Error_File for a file
// that is not one, and SX_EOF when it ends early; a type other than synth
// or hybrid is refused as the module reader refuses it (a warning, no
// sound).
[[nodiscard]] SynthSoundFile readSynthSoundFile(ModuleFile& file, WarningList& warnings);

// The reader the sample loader calls for "QSH\0" files: the sound replaces
// the slot's data; unless the settings are kept, the decay, the loop, the
// volume (when the file has one) and the name (the file's) come from the
// file, and an instrument left at volume 0 gets Instrument::kSoundingVolume
// as a loaded sample does. Warnings are shown at the end.
void loadSynthSoundFile(Module& module, int slot, ModuleFile& file, bool keepSettings);

// Writes a synth or hybrid sound with its instrument's decay, volume and loop
// (`how`: whether the file layer asks before replacing a file).
// Throws SX_Error_Misc(kNoFilename) for an empty path, and the file
// layer's errors.
void saveSynthSoundFile(const SynthSound& sound, const Instrument& instrument,
                        std::string_view path, OpenForWriting how = {});

} // namespace sx
