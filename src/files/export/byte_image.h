/*
 * Collects bytes in a growing vector. The appenders add 8-bit values, little-endian 16- and 32-bit
 * values, big-endian 16-bit values, raw spans, runs of zeros and fixed-width texts at the end.
 * putLe16 and putLe32 overwrite bytes already appended, so a caller can reserve space and fill in
 * a value once it is known.
 */
#pragma once
// A file image built in memory: little- and big-endian fields, fixed-width
// texts, and values patched in at earlier positions.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sx {

class ByteImage {
public:
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // This moves the vector out, leaving bytes_ in its moved-from state.
    [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(bytes_); }

    // Only the low 8 bits are kept.
    void u8(unsigned value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }
    void le16(unsigned value) {
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
    }
    void le32(std::uint32_t value) {
        le16(value & 0xFFFF);
        le16(value >> 16);
    }
    void be16(unsigned value) {
        u8((value >> 8) & 0xFF);
        u8(value & 0xFF);
    }
    void raw(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // The bytes cut or zero-padded to exactly `width`.
    void text(std::string_view bytes, std::size_t width) {
        const std::size_t n = std::min(bytes.size(), width);
        for (std::size_t i = 0; i < n; ++i)
            u8(static_cast<std::uint8_t>(bytes[i]));
        // "abc" with width 5 gives a, b, c, 0, 0. A longer text is cut at width with no
        // terminator.
        zeros(width - n);
    }
    void putLe16(std::size_t at, unsigned value) {
        // at() throws std::out_of_range unless both bytes have already been appended.
        bytes_.at(at) = static_cast<std::uint8_t>(value & 0xFF);
        bytes_.at(at + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    void putLe32(std::size_t at, std::uint32_t value) {
        putLe16(at, value & 0xFFFF);
        putLe16(at + 2, value >> 16);
    }
    void padTo(std::size_t alignment) {
        // padTo(4) at size 6 appends two zeros.
        while (bytes_.size() % alignment != 0)
            u8(0);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace sx
