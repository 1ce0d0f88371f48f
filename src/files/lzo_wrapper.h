#pragma once
// Our compressed-file wrapper: "SonorixCmpr0", the unpacked length and the
// packed length (both u32 little-endian), then the content packed with
// LZO1X-1.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

inline constexpr std::string_view kWrapperMagic = "SonorixCmpr0";
inline constexpr std::size_t kWrapperHeaderSize = 20;

struct WrapperHeader {
    std::uint32_t unpackedLength = 0;
    std::uint32_t packedLength = 0;
};

// True when the bytes start with the whole 12-byte magic.
bool hasWrapperMagic(std::span<const std::uint8_t> bytes);

// Reads the two lengths of a header (the magic is not checked here).
WrapperHeader parseWrapperHeader(std::span<const std::uint8_t, kWrapperHeaderSize> header);

// Whether a header's lengths are believable for a file of `fileSize` bytes:
// the packed data is really there and could expand to the unpacked length,
// which stays within our bound. A header that fails this is a failed
// decompression, and nothing is allocated for it.
bool wrapperHeaderPlausible(const WrapperHeader& header, std::uint64_t fileSize);

// The whole wrapped file for `data`, or nothing when packing does not make
// the content shorter (or LZO cannot be used): then the data is stored as it
// is.
std::optional<std::vector<std::uint8_t>> wrapCompress(std::span<const std::uint8_t> data);

// Unpacks the packed content of a wrapper. Returns nothing on any LZO error,
// including a stream that would produce more or fewer bytes than stated.
// Throws SX_Error_Nomem when the output cannot be allocated.
std::optional<std::vector<std::uint8_t>> unwrapLzo(std::span<const std::uint8_t> packed,
                                                   std::uint32_t unpackedLength);

} // namespace sx
