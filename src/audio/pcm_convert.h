#pragma once
// Conversion of the mixer's signed 32-bit values to device PCM.

#include <cstddef>
#include <cstdint>

namespace sx {

inline constexpr std::uint32_t kClipNone = 0;   // "No clipping": keep the low bits
inline constexpr std::uint32_t kClipNormal = 1; // "Normal": limit to -32768..32767

// Writes `samples` values as signed 16-bit little-endian. Returns false, and
// writes nothing, for an unknown clipping mode.
bool convertTo16(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                 std::uint32_t clipping);
// Writes `samples` values as unsigned 8-bit (bits 8..15, top bit inverted).
bool convertTo8(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                std::uint32_t clipping);

} // namespace sx
