#include "files/lzo_wrapper.h"

#include "app/errors.h"
#include "files/file_limits.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace sx {

namespace {

bool lzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

void putU32LE(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32LE(const std::uint8_t* in) {
    return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
           (std::uint32_t{in[3]} << 24);
}

// The worst case LZO1X-1 output for n input bytes, as the library documents it.
std::size_t lzoWorstCase(std::size_t n) {
    return n + n / 16 + 64 + 3;
}

} // namespace

bool hasWrapperMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kWrapperMagic.size() &&
           std::memcmp(bytes.data(), kWrapperMagic.data(), kWrapperMagic.size()) == 0;
}

WrapperHeader parseWrapperHeader(std::span<const std::uint8_t, kWrapperHeaderSize> header) {
    return WrapperHeader{getU32LE(header.data() + 12), getU32LE(header.data() + 16)};
}

bool wrapperHeaderPlausible(const WrapperHeader& header, std::uint64_t fileSize) {
    if (fileSize < kWrapperHeaderSize) return false;
    return header.packedLength <= fileSize - kWrapperHeaderSize &&
           header.unpackedLength <= kMaxUnpackedSize &&
           header.unpackedLength <= std::uint64_t{header.packedLength} * kMaxLzoExpansion;
}

std::optional<std::vector<std::uint8_t>> wrapCompress(std::span<const std::uint8_t> data) {
    if (!lzoReady() || data.size() > kMaxUnpackedSize) return std::nullopt;
    std::vector<std::uint8_t> wrapped;
    std::vector<std::uint8_t> workMemory;
    try {
        wrapped.resize(kWrapperHeaderSize + lzoWorstCase(data.size()));
        workMemory.resize(LZO1X_1_MEM_COMPRESS);
    } catch (const std::bad_alloc&) {
        return std::nullopt; // stored uncompressed instead
    }
    lzo_uint packedLength = 0;
    const int result =
        lzo1x_1_compress(data.data(), data.size(), wrapped.data() + kWrapperHeaderSize,
                         &packedLength, workMemory.data());
    if (result != LZO_E_OK || packedLength >= data.size()) return std::nullopt;
    std::memcpy(wrapped.data(), kWrapperMagic.data(), kWrapperMagic.size());
    putU32LE(wrapped.data() + 12, static_cast<std::uint32_t>(data.size()));
    putU32LE(wrapped.data() + 16, static_cast<std::uint32_t>(packedLength));
    wrapped.resize(kWrapperHeaderSize + packedLength);
    return wrapped;
}

std::optional<std::vector<std::uint8_t>> unwrapLzo(std::span<const std::uint8_t> packed,
                                                   std::uint32_t unpackedLength) {
    // The shortest LZO1X stream is its 3-byte end marker; the decompressor
    // looks at the first byte before it checks the input length.
    if (!lzoReady() || packed.size() < 3) return std::nullopt;
    std::vector<std::uint8_t> output;
    try {
        output.resize(unpackedLength);
    } catch (const std::bad_alloc&) {
        throw SX_Error_Nomem(unpackedLength);
    }
    // The safe decompressor stops at the end of the output instead of
    // writing past it, and reports input that is cut short.
    lzo_uint producedLength = unpackedLength;
    const int result = lzo1x_decompress_safe(packed.data(), packed.size(), output.data(),
                                             &producedLength, nullptr);
    if (result != LZO_E_OK || producedLength != unpackedLength) return std::nullopt;
    return output;
}

} // namespace sx
