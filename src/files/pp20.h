#pragma once
// Unpacking of files packed with the PP20 (PowerPacker) scheme: "PP20", four
// offset widths, a bit stream read from the end of the file backwards, and a
// trailer holding the 24-bit unpacked length and the bits to skip.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sx {

inline constexpr std::size_t kPP20HeaderSize = 8;  // "PP20" and the four offset widths
inline constexpr std::size_t kPP20TrailerSize = 4; // unpacked length (24 bits) and skip

// True when the bytes start with "PP20".
bool hasPP20Magic(std::span<const std::uint8_t> bytes);

// The unpacked length a PP20 file states in its trailer (0 when it is too
// short to have one).
std::uint32_t pp20StatedLength(std::span<const std::uint8_t> file);

// Unpacks a whole PP20 file. Returns nothing when the file is damaged: too
// short, a stated length the stream cannot produce, a bit reader running
// past the start of the data, or a copy reaching beyond the output. Throws
// SX_Error_Nomem when the output cannot be allocated.
std::optional<std::vector<std::uint8_t>> unpackPP20(std::span<const std::uint8_t> file);

} // namespace sx
