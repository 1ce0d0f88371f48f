#pragma once
// Tells a module file's kind from its first bytes (after the file layer has
// unpacked PP20 and wrapped files): our own format with its version, one of
// the trackers we import, or a refusal with the reason.

#include <cstdint>
#include <span>
#include <string_view>

namespace sx {

class ModuleFile;

enum class ModuleKind { Sonorix, Mod, S3m, Xm, It };

struct Recognition {
    ModuleKind kind = ModuleKind::Sonorix;
    char version = '3';  // Sonorix: '0'..'3'
    int modChannels = 0; // MOD: the channel count its signature gives
};

// Recognises the bytes at the start of a file (at least the first 1084 when
// the file has them). Throws SX_Error_File with the format's message (old
// Amiga files, packed files, newer versions, "not a SRX/Sonorix module").
Recognition recognizeModule(std::span<const std::uint8_t> head, std::string_view fileName);

// Reads what recognition needs from an open file and puts the position
// back to 0.
Recognition recognizeModule(ModuleFile& file);

} // namespace sx
