#pragma once
// Sample files: RIFF WAVE, AIFF, IFF 8SVX (plain and Fibonacci-delta), IFF
// MAUD, SAFF (read only) and raw data, loaded into and saved from one
// instrument slot.

#include "files/module_file.h"

#include <cstdint>
#include <string_view>

namespace sx {

class Module;

// The longest sample a file may give: a voice counts its position in signed
// 32-bit frames. A longer one is refused before anything is read.
inline constexpr std::uint64_t kMaxSampleFrames = 2147483647;
inline constexpr std::string_view kSampleTooLong =
    "The sample in file \"%s\" is longer than 2147483647 frames.\n"
    "Sonorix only supports samples up to that length.";

enum class SampleSaveFormat : int {
    Wave = 0,
    Aiff = 1,
    Maud = 2,
    Svx8 = 3,
    RawUnsigned = 4,
    RawSigned = 5,
};

// The reader of synthsound files, recognised by their magic "QSH\0": the
// synth editing library's loadSynthSoundFile, which the programs pass where
// samples are loaded. Without one such files are refused.
using SynthSoundFileReader = void (*)(Module& module, int slot, ModuleFile& file,
                                      bool keepSettings);

// Loads a sample file into a slot. The format is told by the first four
// bytes. With keepSettings only the sample data is replaced; the
// instrument's rate, volume, loop and name stay. Throws SX_Error_File with
// the format's message; the slot keeps its old sample when the error comes
// before the new data is attached.
// The name an instrument loaded from a file takes: the file name without
// folder and extension. File names may hold any bytes; the instrument keeps
// them as text, cut to its length in characters.
[[nodiscard]] std::string instrumentNameFromPath(std::string_view path);

void loadSampleFile(Module& module, int slot, std::string_view path, bool keepSettings,
                    SynthSoundFileReader synthReader = nullptr);
// The same from a file that is already open for reading at its start.
void loadSampleFile(Module& module, int slot, ModuleFile& file, bool keepSettings,
                    SynthSoundFileReader synthReader = nullptr);

// Writes the slot's sample in the given format (file-layer errors only);
// `how` as for ModuleFile::openWrite (compression is not used).
void saveSampleFile(const Module& module, int slot, std::string_view path, SampleSaveFormat format,
                    OpenForWriting how = {});

// The AIFF rate as an 80-bit extended number, and back.
void encodeExtendedRate(std::uint32_t rate, std::uint8_t out[10]);
double decodeExtended(const std::uint8_t in[10]);

} // namespace sx
