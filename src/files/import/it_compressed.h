#pragma once
// Impulse Tracker's compressed samples: blocks of a u16 packed size and a
// stream of variable-width deltas, least significant bit first. Each block
// starts afresh and unpacks into at most 32768 frames of 8-bit or 16384
// frames of 16-bit data.

#include <cstdint>
#include <span>

namespace sx {

class ModuleFile;

inline constexpr std::uint32_t kItBlockFrames8 = 32768;
inline constexpr std::uint32_t kItBlockFrames16 = 16384;

// Fills `out` from one packed block. A block that runs out of bits before
// `out` is full throws SX_EOF; a width code no encoder writes throws the
// corrupted-file error.
void decodeItBlock8(std::span<const std::uint8_t> packed, std::span<std::int8_t> out);
void decodeItBlock16(std::span<const std::uint8_t> packed, std::span<std::int16_t> out);

// Reads frames of compressed data, block after block, from the file's
// position into `out` (int8_t or int16_t values by width).
void readItCompressed8(ModuleFile& file, std::span<std::int8_t> out);
void readItCompressed16(ModuleFile& file, std::span<std::int16_t> out);

} // namespace sx
