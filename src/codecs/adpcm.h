#pragma once
// CCITT ADPCM for sample data: G.721 (32 kbit/s, 4-bit codes) and G.723
// (24 kbit/s with 3-bit codes, 40 kbit/s with 5-bit codes), computed as the
// recommendations' reference algorithm does, step for step, so that our
// streams decode the same everywhere.
//
// Samples enter and leave as 16-bit linear PCM; the coder works on the
// standard's 14-bit range (input >> 2, output << 2).

#include <array>
#include <cstdint>

namespace sx {

// The codec numbers stored (plus one) as the pack subtype of a module's
// sample record, in the order of the save dialog's "Compression:" list.
enum class AdpcmCodec : int {
    G723_40 = 0, // 5-bit codes
    G721 = 1,    // 4-bit codes
    G723_24 = 2, // 3-bit codes
};

inline constexpr int kAdpcmCodecCount = 3;

// Bits per code of a codec.
[[nodiscard]] int adpcmCodeBits(AdpcmCodec codec);
// The codec for a pack subtype 1..3; false for any other value.
[[nodiscard]] bool adpcmCodecFromSubtype(std::uint32_t subtype, AdpcmCodec& codec);

// The state of one channel's coder (encoder and decoder keep the same).
struct AdpcmState {
    std::int32_t yl = 34816;                                // slow scale factor
    std::int16_t yu = 544;                                  // fast scale factor
    std::int16_t dms = 0;                                   // short-term energy average
    std::int16_t dml = 0;                                   // long-term energy average
    std::int16_t ap = 0;                                    // speed control
    std::array<std::int16_t, 2> a{};                        // pole predictor coefficients
    std::array<std::int16_t, 6> b{};                        // zero predictor coefficients
    std::array<std::int16_t, 2> pk{};                       // signs of previous partial signals
    std::array<std::int16_t, 6> dq{32, 32, 32, 32, 32, 32}; // quantised differences (float form)
    std::array<std::int16_t, 2> sr{32, 32};                 // reconstructed signals (float form)
    std::int8_t td = 0;                                     // tone detect

    void reset() { *this = AdpcmState{}; }
};

// Encodes one 16-bit linear value; returns the code (codeBits wide).
[[nodiscard]] int adpcmEncode(AdpcmState& state, AdpcmCodec codec, std::int16_t value);
// Decodes one code; returns the reconstructed signal × 4 (not yet limited to
// 16 bits: the caller clamps).
[[nodiscard]] int adpcmDecode(AdpcmState& state, AdpcmCodec codec, int code);

// Packs codes of n bits into bytes: each code enters above the bits held,
// whole bytes leave from the bottom, least significant bits first.
class AdpcmBitPacker {
public:
    explicit AdpcmBitPacker(int codeBits) : bits_(codeBits) {}
    // Appends a code; returns true and sets `byte` when a byte completed.
    // Codes are at most 5 bits, so one code completes at most one byte.
    bool put(int code, std::uint8_t& byte) {
        accumulator_ |= static_cast<std::uint32_t>(code & ((1 << bits_) - 1)) << held_;
        held_ += bits_;
        if (held_ < 8) return false;
        byte = static_cast<std::uint8_t>(accumulator_ & 0xFF);
        accumulator_ >>= 8;
        held_ -= 8;
        return true;
    }
    [[nodiscard]] int held() const { return held_; }

private:
    int bits_;
    std::uint32_t accumulator_ = 0;
    int held_ = 0;
};

// Takes codes of n bits back out of bytes, in the packer's order.
class AdpcmBitUnpacker {
public:
    explicit AdpcmBitUnpacker(int codeBits) : bits_(codeBits) {}
    [[nodiscard]] bool needsByte() const { return held_ < bits_; }
    void feed(std::uint8_t byte) {
        accumulator_ |= static_cast<std::uint32_t>(byte) << held_;
        held_ += 8;
    }
    // Only when !needsByte().
    int take() {
        const int code = static_cast<int>(accumulator_ & ((1u << bits_) - 1));
        accumulator_ >>= bits_;
        held_ -= bits_;
        return code;
    }

private:
    int bits_;
    std::uint32_t accumulator_ = 0;
    int held_ = 0;
};

} // namespace sx
