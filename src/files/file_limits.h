#pragma once
// Bounds on sizes that files state about themselves. A header that claims
// more than these is lying (or is not ours to read), so nothing is allocated
// for it.

#include <cstddef>
#include <cstdint>

namespace sx {

// The most content a packed file (PP20 or our LZO wrapper) may unpack to,
// and the most a compressed save may hold.
inline constexpr std::uint64_t kMaxUnpackedSize = 512ull * 1024 * 1024;

// PP20 spends at least 3 bits on every 7 bytes it produces (a length
// extension count), so a stream of n bytes cannot unpack to more than
// n * 8 * 7 / 3 bytes; 24 per byte is a safe round upper bound.
inline constexpr std::uint64_t kMaxPP20Expansion = 24;

// LZO1X spends at least one byte on every 255 bytes of a long match, so no
// stream unpacks to more than 256 times its length.
inline constexpr std::uint64_t kMaxLzoExpansion = 256;

} // namespace sx
