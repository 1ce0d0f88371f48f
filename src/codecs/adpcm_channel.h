#pragma once
// One channel of a sample as an ADPCM stream: the codes of every frame,
// packed least significant bits first and flushed with zero codes until the
// bit count comes out even.

#include "codecs/adpcm.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sx {

class SampleData;

// Where a compressed stream goes, a chunk at a time.
class AdpcmByteSink {
public:
    virtual ~AdpcmByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// Where a compressed stream comes from; read fills the whole buffer or
// fails (the module file throws at its end).
class AdpcmByteSource {
public:
    virtual ~AdpcmByteSource() = default;
    virtual void read(std::span<std::uint8_t> bytes) = 0;
};

// Encodes every frame of the channel from a fresh coder state; returns the
// number of bytes written.
std::uint32_t compressChannel(AdpcmByteSink& out, const SampleData& data, int channel,
                              AdpcmCodec codec);

// Decodes at most `streamBytes` bytes into the channel of `data` (already
// sized), from a fresh coder state. Decoding stops at the sample's length or
// when the stream is used up; frames not reached keep their value.
void decompressChannel(AdpcmByteSource& in, SampleData& data, int channel, AdpcmCodec codec,
                       std::uint32_t streamBytes);

} // namespace sx
