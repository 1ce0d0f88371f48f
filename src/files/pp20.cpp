#include "files/pp20.h"

#include "app/errors.h"
#include "files/file_limits.h"

#include <algorithm>
#include <array>
#include <new>

namespace sx {

namespace {

// Hands out the bits of the packed stream from its end towards its start,
// each byte lowest bit first. Running past the start marks the reader as
// exhausted; the values it then returns are meaningless and the caller
// gives up.
class BackwardBitReader {
public:
    explicit BackwardBitReader(std::span<const std::uint8_t> stream)
        : stream_(stream), next_(stream.size()) {}

    [[nodiscard]] bool exhausted() const { return exhausted_; }

    std::uint32_t bit() {
        if (bitsLeft_ == 0) {
            if (next_ == 0) {
                exhausted_ = true;
                return 0;
            }
            current_ = stream_[--next_];
            bitsLeft_ = 8;
        }
        const std::uint32_t value = current_ & 1u;
        current_ >>= 1;
        --bitsLeft_;
        return value;
    }

    // A value of `count` bits, the first bit read becoming the highest.
    // Values that do not fit in 32 bits saturate (no offset can be that far).
    std::uint32_t bits(unsigned count) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < count && !exhausted_; ++i) {
            value = std::min<std::uint64_t>((value << 1) | bit(), 0xFFFFFFFFull);
        }
        return static_cast<std::uint32_t>(value);
    }

private:
    std::span<const std::uint8_t> stream_;
    std::size_t next_;
    std::uint32_t current_ = 0;
    unsigned bitsLeft_ = 0;
    bool exhausted_ = false;
};

} // namespace

bool hasPP20Magic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'P' && bytes[2] == '2' &&
           bytes[3] == '0';
}

std::uint32_t pp20StatedLength(std::span<const std::uint8_t> file) {
    if (file.size() < kPP20HeaderSize + kPP20TrailerSize) return 0;
    const auto trailer = file.last(kPP20TrailerSize);
    return (std::uint32_t{trailer[0]} << 16) | (std::uint32_t{trailer[1]} << 8) | trailer[2];
}

std::optional<std::vector<std::uint8_t>> unpackPP20(std::span<const std::uint8_t> file) {
    if (!hasPP20Magic(file) || file.size() < kPP20HeaderSize + kPP20TrailerSize) {
        return std::nullopt;
    }
    const std::array<unsigned, 4> offsetWidths{file[4], file[5], file[6], file[7]};
    const auto stream =
        file.subspan(kPP20HeaderSize, file.size() - kPP20HeaderSize - kPP20TrailerSize);
    const std::uint32_t length = pp20StatedLength(file);
    // A length the stream could not possibly produce is refused before any
    // memory is taken for it.
    if (length > kMaxUnpackedSize || length > stream.size() * kMaxPP20Expansion) {
        return std::nullopt;
    }

    std::vector<std::uint8_t> output;
    try {
        output.resize(length);
    } catch (const std::bad_alloc&) {
        throw SX_Error_Nomem(length);
    }

    BackwardBitReader reader(stream);
    reader.bits(file.back());    // bits that pad the end of the stream
    std::size_t filled = length; // output[filled..length) is written
    while (filled > 0) {
        if (reader.bit() == 0) {
            std::size_t run = 1;
            std::uint32_t count = 0;
            do {
                count = reader.bits(2);
                run += count;
            } while (count == 3 && !reader.exhausted());
            if (reader.exhausted() || run > filled) return std::nullopt;
            for (std::size_t i = 0; i < run; ++i) {
                output[--filled] = static_cast<std::uint8_t>(reader.bits(8));
            }
            if (reader.exhausted()) return std::nullopt;
            if (filled == 0) break;
        }

        const std::uint32_t code = reader.bits(2);
        std::size_t copyLength = code + 2;
        std::uint32_t offset = 0;
        if (code == 3) {
            const unsigned width = reader.bit() != 0 ? offsetWidths[3] : 7;
            offset = reader.bits(width);
            std::uint32_t count = 0;
            do {
                count = reader.bits(3);
                copyLength += count;
            } while (count == 7 && !reader.exhausted());
        } else {
            offset = reader.bits(offsetWidths[code]);
        }
        if (reader.exhausted() || copyLength > filled) return std::nullopt;
        // The source is offset + 1 bytes above the byte being written and
        // must already be part of the output.
        if (std::uint64_t{filled} + offset >= length) return std::nullopt;
        for (std::size_t i = 0; i < copyLength; ++i) {
            --filled;
            output[filled] = output[filled + offset + 1];
        }
    }
    return output;
}

} // namespace sx
