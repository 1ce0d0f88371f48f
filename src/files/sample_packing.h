#pragma once
// ADPCM-packed sample channels read from and written to a module file.

#include "codecs/adpcm.h"

#include <cstdint>

namespace sx {

class ModuleFile;
class SampleData;

// Writes the channel's stream at the file position; returns its bytes.
std::uint32_t writePackedChannel(ModuleFile& file, const SampleData& data, int channel,
                                 AdpcmCodec codec);
// Reads a stream of `bytes` bytes into the channel (already sized); the
// position ends after the stream.
void readPackedChannel(ModuleFile& file, SampleData& data, int channel, AdpcmCodec codec,
                       std::uint32_t bytes);

} // namespace sx
