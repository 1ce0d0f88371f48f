#pragma once
// How the song recorder turns the mixer's values (signed, full scale
// -32768..32767) into the bytes of a file: the width, the byte order and
// the sign of each format, "Normal" or soft clipping, and the fade-out at
// the end of a song that repeats.

#include <cstdint>
#include <span>

namespace sx {

struct SampleEncoding {
    std::uint32_t bits = 16;   // 8, 16, 24, or 32 for IEEE float
    bool bigEndian = false;    // 16- and 24-bit words
    bool unsignedBytes = true; // 8-bit: 0x80 is silence
    bool softClip = false;     // integer widths bend towards full scale (softClip)
    double gain = 1.0;         // every value is multiplied by this first
    [[nodiscard]] bool floating() const { return bits == 32; }
    [[nodiscard]] std::uint32_t bytes() const { return bits / 8; }
};

// A linear fade to silence over `frames` frames, starting at frame `start`
// of the recording; frames after it are silent.
struct FadeOut {
    std::uint64_t start = 0;
    std::uint64_t frames = 0;
    // The gain of a frame: 1 before the fade, 0 from its end on.
    [[nodiscard]] double gainAt(std::uint64_t frame) const;
};

// Encodes `frames` frames of `channels` interleaved values that begin at
// recording frame `first` into `out` (frames × channels × width bytes),
// faded when a fade is given. Integer widths clip ("Normal", or softly when
// the encoding says); float keeps every value, full scale being ±1.0.
// 24-bit words carry the 16-bit scale times 256 (the fade and the soft
// curve use the extra bits).
void encodeSamples(std::span<const std::int32_t> values, std::uint32_t channels,
                   const SampleEncoding& encoding, std::uint64_t first, const FadeOut* fade,
                   std::uint8_t* out);

// The same values as 32-bit integers at full scale (±2^31), for encoders
// that take those (FLAC through the sound library): the clipped word of
// encoding's width (8, 16 or 24 bits) shifted to the top, with its gain and
// clipping (its byte order and sign do not apply).
void scaleToInt32(std::span<const std::int32_t> values, std::uint32_t channels,
                  const SampleEncoding& encoding, std::uint64_t first, const FadeOut* fade,
                  std::int32_t* out);

} // namespace sx
