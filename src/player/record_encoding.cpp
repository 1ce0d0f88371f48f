/*
 * Turns interleaved 32-bit mixed values at 16-bit scale into file bytes of 8, 16 or 24-bit
 * integers or 32-bit floats, or into left-aligned 32-bit integers. Each value has an overall gain
 * applied, together with an optional linear fade picked by frame. Value i belongs to frame first +
 * i / channels, so all channels of a frame share one gain.
 */
#include "player/record_encoding.h"

#include "audio/pcm_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sx {

double FadeOut::gainAt(std::uint64_t frame) const {
    // For example, with a start of 1000 and 500 frames, frame 1250 gives 0.5, and frames from 1500
    // on give 0.
    if (frame < start) return 1.0;
    const std::uint64_t into = frame - start;
    // A fade of zero frames goes straight to 0 at its start, with no division by zero.
    if (into >= frames) return 0.0;
    return 1.0 - static_cast<double>(into) / static_cast<double>(frames);
}

namespace {

// The value of one frame's sample at the scale `scale` (1 for 16-bit
// words, 256 for 24-bit ones), faded.
double scaled(std::int32_t value, double scale, double gain) {
    return static_cast<double>(value) * scale * gain;
}

std::int32_t clipped(double value, std::int32_t low, std::int32_t high) {
    // The value is rounded to the nearest integer before clamping, so halves are not simply
    // truncated.
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(value), double(low), double(high)));
}

void putWord(std::uint8_t* out, std::uint32_t word, std::uint32_t bytes, bool bigEndian) {
    for (std::uint32_t b = 0; b < bytes; ++b) {
        const auto byte = static_cast<std::uint8_t>(word >> (8 * b));
        // Big-endian writes the high byte first; for example, 0x123456 in 3 bytes gives 12 34 56.
        out[bigEndian ? bytes - 1 - b : b] = byte;
    }
}

// A value faded by `gain` as a 16-bit word, clipped ("Normal") or bent.
std::int32_t sixteenBitWord(std::int32_t value, double gain, bool soft) {
    if (soft) return softClip16(scaled(value, 1.0, gain));
    // A gain of exactly 1 skips the floating-point round trip.
    if (gain == 1.0) return std::clamp(value, -32768, 32767);
    return clipped(scaled(value, 1.0, gain), -32768, 32767);
}

// The same at 256 times the scale, in 24 bits.
std::int32_t twentyFourBitWord(std::int32_t value, double gain, bool soft) {
    const double at16 = scaled(value, 1.0, gain);
    // For example, a value of 100 at gain 1 gives 25600.
    return clipped((soft ? softClip(at16) : at16) * 256.0, -8388608, 8388607);
}

} // namespace

void encodeSamples(std::span<const std::int32_t> values, std::uint32_t channels,
                   const SampleEncoding& encoding, std::uint64_t first, const FadeOut* fade,
                   std::uint8_t* out) {
    const std::uint32_t width = encoding.bytes();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double gain =
            encoding.gain * (fade != nullptr ? fade->gainAt(first + i / channels) : 1.0);
        const std::int32_t value = values[i];
        std::uint8_t* at = out + i * width;
        switch (encoding.bits) {
        case 8:
        case 16: {
            const std::int32_t word = sixteenBitWord(value, gain, encoding.softClip);
            if (encoding.bits == 16) {
                putWord(at, static_cast<std::uint32_t>(word), 2, encoding.bigEndian);
                break;
            }
            // 8-bit output keeps the high byte of the 16-bit word; for example, -256 (0xFF00)
            // gives 0xFF, or 0x7F when unsigned.
            auto byte = static_cast<std::uint8_t>((word >> 8) & 0xFF);
            if (encoding.unsignedBytes) byte ^= 0x80;
            *at = byte;
            break;
        }
        case 24: {
            const std::int32_t word = twentyFourBitWord(value, gain, encoding.softClip);
            putWord(at, static_cast<std::uint32_t>(word), 3, encoding.bigEndian);
            break;
        }
        // Any other width writes a 32-bit float, where 32768 becomes 1.0; memcpy takes its bit
        // pattern.
        default: {
            const auto sample = static_cast<float>(scaled(value, 1.0 / 32768.0, gain));
            std::uint32_t word = 0;
            std::memcpy(&word, &sample, 4);
            putWord(at, word, 4, encoding.bigEndian);
            break;
        }
        }
    }
}

void scaleToInt32(std::span<const std::int32_t> values, std::uint32_t channels,
                  const SampleEncoding& encoding, std::uint64_t first, const FadeOut* fade,
                  std::int32_t* out) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double gain =
            encoding.gain * (fade != nullptr ? fade->gainAt(first + i / channels) : 1.0);
        if (encoding.bits == 24) {
            const std::int32_t word = twentyFourBitWord(values[i], gain, encoding.softClip);
            // 24-bit words are shifted into the top 24 bits, and 16 and 8-bit words into the top
            // 16.
            out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(word) << 8);
            continue;
        }
        std::int32_t word = sixteenBitWord(values[i], gain, encoding.softClip);
        // For example, 0x1234 becomes 0x1200.
        if (encoding.bits == 8) word &= ~0xFF; // the high byte, as 8-bit files keep it
        out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(word) << 16);
    }
}

} // namespace sx
