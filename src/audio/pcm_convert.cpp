#include "audio/pcm_convert.h"

namespace sx {

namespace {
// Two comparisons per value.
inline std::int32_t limit(std::int32_t x) {
    if (x > 32767) return 32767;
    if (x < -32768) return -32768;
    return x;
}
} // namespace

bool convertTo16(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                 std::uint32_t clipping) {
    if (clipping == kClipNone) {
        for (std::size_t i = 0; i < samples; ++i) {
            const auto v = static_cast<std::uint32_t>(in[i]);
            out[2 * i] = static_cast<std::uint8_t>(v);
            out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        return true;
    }
    if (clipping == kClipNormal) {
        for (std::size_t i = 0; i < samples; ++i) {
            const auto v = static_cast<std::uint32_t>(limit(in[i]));
            out[2 * i] = static_cast<std::uint8_t>(v);
            out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        return true;
    }
    return false;
}

bool convertTo8(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                std::uint32_t clipping) {
    if (clipping == kClipNone) {
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(in[i]) >> 8) ^ 0x80);
        return true;
    }
    if (clipping == kClipNormal) {
        for (std::size_t i = 0; i < samples; ++i)
            out[i] =
                static_cast<std::uint8_t>((static_cast<std::uint32_t>(limit(in[i])) >> 8) ^ 0x80);
        return true;
    }
    return false;
}

} // namespace sx
