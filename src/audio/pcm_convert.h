#pragma once
// Conversion of the mixer's signed 32-bit values to device PCM.

#include <cstddef>
#include <cstdint>

namespace sx {

inline constexpr std::uint32_t kClipNone = 0;   // "No clipping": keep the low bits
inline constexpr std::uint32_t kClipNormal = 1; // "Normal": limit to -32768..32767
inline constexpr std::uint32_t kClipSoft = 2;   // "Soft": bend towards full scale (softClip)

// The soft clipping curve on the mixer's scale (full scale 32768): values
// within three quarters of full scale pass unchanged; larger ones bend
// smoothly (a tanh, with the slope 1 where it starts) towards full scale,
// which they never pass. Songs that ask for more than full scale (many
// loud voices) lose their tops gently instead of being cut flat.
[[nodiscard]] double softClip(double value);
// softClip rounded to a 16-bit value (-32767..32767).
[[nodiscard]] std::int32_t softClip16(double value);

// Writes `samples` values as signed 16-bit little-endian, clipped as the
// mode says. Returns false, and writes nothing, for an unknown mode.
bool convertTo16(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                 std::uint32_t clipping);
// Writes `samples` values as unsigned 8-bit (bits 8..15, top bit inverted).
bool convertTo8(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                std::uint32_t clipping);

} // namespace sx
