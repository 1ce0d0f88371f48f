/*
 * Turns the mixer's signed 32-bit values into 16-bit little-endian or unsigned 8-bit device
 * samples under one of three clipping modes. Soft clipping runs a scalar loop through softClip16.
 * The other two modes pick AVX2 or SSE2 loops by simdPath, and each vector loop hands its leftover
 * tail to the scalar to16/to8. The vector loops give exactly the scalar results: signed-saturating
 * packs stand in for limit, and without clipping the low 16 bits are sign-extended first, so the
 * packs change nothing.
 */
#include "audio/pcm_convert.h"

#include "audio/simd_path.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace sx {

namespace {

// Two comparisons per value.
inline std::int32_t limit(std::int32_t x) {
    // Normal clipping to the 16-bit range: 40000 becomes 32767 and -40000 becomes -32768.
    if (x > 32767) return 32767;
    if (x < -32768) return -32768;
    return x;
}

// One value at a time: the vector loops' tails, and what they must match.
template <bool Clip>
void to16(const std::int32_t* in, std::size_t from, std::size_t samples, std::uint8_t* out) {
    // The low byte goes first (little-endian); without clipping only the low 16 bits survive, so
    // 98304 (0x18000) is written as 0x00, 0x80, which reads as -32768.
    for (std::size_t i = from; i < samples; ++i) {
        const auto v = static_cast<std::uint32_t>(Clip ? limit(in[i]) : in[i]);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

template <bool Clip>
void to8(const std::int32_t* in, std::size_t from, std::size_t samples, std::uint8_t* out) {
    // Bits 8..15 with the sign bit flipped give offset bytes: -32768 gives 0x00, 0 gives 0x80, and
    // 32767 gives 0x7F ^ 0x80 = 0xFF.
    for (std::size_t i = from; i < samples; ++i)
        out[i] = static_cast<std::uint8_t>(
            (static_cast<std::uint32_t>(Clip ? limit(in[i]) : in[i]) >> 8) ^ 0x80);
}

// The vector loops. Packing with signed saturation is the "Normal" clip;
// without clipping, the low 16 bits are sign-extended first so the packing
// keeps them as they are. 8-bit output is bits 8..15, top bit inverted.

template <bool Clip> __m128i sixteenBits(__m128i v) {
    // With clipping, the signed saturation of the pack does the limiting itself.
    if constexpr (Clip) return v;
    // Shifting left, then arithmetically right, by 16 makes the value fit 16 bits, so the pack
    // passes it through unchanged: 0x18000 becomes -32768, matching the scalar cast.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

template <bool Clip> void to16Sse2(const std::int32_t* in, std::size_t samples, std::uint8_t* out) {
    std::size_t i = 0;
    // Eight values per step: two four-lane loads pack into eight 16-bit values, the 16 bytes at
    // out + 2i.
    for (; i + 8 <= samples; i += 8) {
        const __m128i a =
            sixteenBits<Clip>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        const __m128i b =
            sixteenBits<Clip>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
    }
    // The remaining 0..7 values, converted one at a time.
    to16<Clip>(in, i, samples, out);
}

template <bool Clip> void to8Sse2(const std::int32_t* in, std::size_t samples, std::uint8_t* out) {
    std::size_t i = 0;
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= samples; i += 16) {
        const auto at = [&](std::size_t k) {
            return sixteenBits<Clip>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + k)));
        };
        // After the saturating pack each value fits -32768..32767, and the arithmetic shift by 8
        // leaves -128..127, which the byte pack keeps exactly before the flip.
        const __m128i low = _mm_srai_epi16(_mm_packs_epi32(at(0), at(4)), 8);
        const __m128i high = _mm_srai_epi16(_mm_packs_epi32(at(8), at(12)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_xor_si128(_mm_packs_epi16(low, high), flip));
    }
    // The remaining 0..15 values go through the scalar loop.
    to8<Clip>(in, i, samples, out);
}

template <bool Clip>
__attribute__((target("avx2"))) void to16Avx2(const std::int32_t* in, std::size_t samples,
                                              std::uint8_t* out) {
    std::size_t i = 0;
    // Sixteen values per step, 32 output bytes.
    for (; i + 16 <= samples; i += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8));
        if constexpr (!Clip) {
            a = _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
            b = _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16);
        }
        // The packing works within each 128-bit half: put the quarters in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), packed);
    }
    to16<Clip>(in, i, samples, out);
}

template <bool Clip>
__attribute__((target("avx2"))) void to8Avx2(const std::int32_t* in, std::size_t samples,
                                             std::uint8_t* out) {
    std::size_t i = 0;
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    // Thirty-two values per step, from four loads of eight.
    for (; i + 32 <= samples; i += 32) {
        __m256i v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8 * k));
            if constexpr (!Clip) v[k] = _mm256_srai_epi32(_mm256_slli_epi32(v[k], 16), 16);
        }
        const __m256i low =
            _mm256_srai_epi16(_mm256_permute4x64_epi64(_mm256_packs_epi32(v[0], v[1]), 0xD8), 8);
        const __m256i high =
            _mm256_srai_epi16(_mm256_permute4x64_epi64(_mm256_packs_epi32(v[2], v[3]), 0xD8), 8);
        // The byte pack also works per 128-bit half, so the same reorder puts the quarters back in
        // sample order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(bytes, flip));
    }
    to8<Clip>(in, i, samples, out);
}

// The knee, 24576, is where bending starts; the span, 8192, is the headroom the curve approaches
// but never passes.
constexpr double kFullScale = 32768;
constexpr double kSoftKnee = 0.75 * kFullScale;
constexpr double kSoftSpan = kFullScale - kSoftKnee;

// Soft clipping has only this scalar loop; each value goes through the double-precision curve.
void softTo16(const std::int32_t* in, std::size_t samples, std::uint8_t* out) {
    for (std::size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<std::uint32_t>(softClip16(in[i]));
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void softTo8(const std::int32_t* in, std::size_t samples, std::uint8_t* out) {
    for (std::size_t i = 0; i < samples; ++i)
        out[i] =
            static_cast<std::uint8_t>((static_cast<std::uint32_t>(softClip16(in[i])) >> 8) ^ 0x80);
}

} // namespace

double softClip(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude <= kSoftKnee) return value;
    // The excess over the knee is squeezed into the span by tanh: 30000 is 5424 over, tanh(5424 /
    // 8192) is about 0.58, giving about 29325; the sign is restored afterwards.
    const double bent = kSoftKnee + kSoftSpan * std::tanh((magnitude - kSoftKnee) / kSoftSpan);
    return value < 0 ? -bent : bent;
}

std::int32_t softClip16(double value) {
    // Rounds in the current rounding mode; the clamp keeps the range symmetric at ±32767, so
    // -32768 never appears, and catches a tanh that rounds to full scale.
    const double rounded = std::nearbyint(softClip(value));
    return static_cast<std::int32_t>(std::clamp(rounded, -32767.0, 32767.0));
}

bool convertTo16(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                 std::uint32_t clipping) {
    // Soft mode is tested first and never reaches the vector paths.
    if (clipping == kClipSoft) {
        softTo16(in, samples, out);
        return true;
    }
    // An unknown mode fails here, before any byte is written.
    if (clipping != kClipNone && clipping != kClipNormal) return false;
    const bool clip = clipping == kClipNormal;
    // Any path other than AVX2 takes the SSE2 loops.
    if (simdPath() == SimdPath::Avx2)
        clip ? to16Avx2<true>(in, samples, out) : to16Avx2<false>(in, samples, out);
    else
        clip ? to16Sse2<true>(in, samples, out) : to16Sse2<false>(in, samples, out);
    return true;
}

bool convertTo8(const std::int32_t* in, std::size_t samples, std::uint8_t* out,
                std::uint32_t clipping) {
    if (clipping == kClipSoft) {
        softTo8(in, samples, out);
        return true;
    }
    if (clipping != kClipNone && clipping != kClipNormal) return false;
    const bool clip = clipping == kClipNormal;
    if (simdPath() == SimdPath::Avx2)
        clip ? to8Avx2<true>(in, samples, out) : to8Avx2<false>(in, samples, out);
    else
        clip ? to8Sse2<true>(in, samples, out) : to8Sse2<false>(in, samples, out);
    return true;
}

} // namespace sx
