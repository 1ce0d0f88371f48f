// The inner loops. Each routine copies what it needs from the voice into
// locals (so that nothing aliases through the voice while it writes the
// output), keeps the 16.16 position in one 64-bit register and has no
// branch per frame on width, layout, direction or volume method.
//
// Stepping is position ± (stepInt + carry of positionFrac + stepFrac). Going
// forwards that is the 16.16 number position.frac growing by the step;
// going backwards it is position·65536 − frac + 65535 shrinking by the step,
// whose integer part is again the position.

#include "audio/mix_routines.h"

#include "audio/volume_table.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sx {

std::int32_t roundToNearest(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return static_cast<std::int32_t>(std::nearbyint(value));
#endif
}

namespace {

inline std::int32_t roundFast(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return static_cast<std::int32_t>(std::nearbyint(value));
#endif
}

constexpr std::int64_t kOne = 65536;

// The position as one register: see the file comment.
template <bool Backwards> struct Cursor {
    std::int64_t value;
    std::int64_t step;

    explicit Cursor(const MixVoice& voice)
        : step(static_cast<std::int64_t>(voice.stepInt) * kOne + voice.stepFrac) {
        if constexpr (Backwards)
            value = static_cast<std::int64_t>(voice.position) * kOne - voice.positionFrac + 65535;
        else
            value = static_cast<std::int64_t>(voice.position) * kOne + voice.positionFrac;
    }
    [[nodiscard]] std::int64_t index() const { return value >> 16; }
    void next() {
        if constexpr (Backwards)
            value -= step;
        else
            value += step;
    }
    void skip(std::uint32_t frames) {
        if constexpr (Backwards)
            value -= step * frames;
        else
            value += step * frames;
    }
    void store(MixVoice& voice) const {
        const std::int64_t position = value >> 16;
        voice.position = static_cast<std::int32_t>(position);
        if constexpr (Backwards)
            voice.positionFrac = static_cast<std::uint16_t>(position * kOne + 65535 - value);
        else
            voice.positionFrac = static_cast<std::uint16_t>(value & 0xFFFF);
    }
};

constexpr int stride(MixLayout layout) {
    return layout == MixLayout::Mono ? 1 : 2;
}

template <bool Backwards> void mixSilent(MixVoice& voice, std::uint32_t frames, std::int32_t*) {
    Cursor<Backwards> cursor(voice);
    cursor.skip(frames);
    cursor.store(voice);
}

template <MixLayout L, bool Backwards>
void mix8(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out) {
    Cursor<Backwards> cursor(voice);
    const auto* __restrict left = reinterpret_cast<const std::uint8_t*>(voice.data);
    const auto* __restrict right = reinterpret_cast<const std::uint8_t*>(voice.dataRight);
    const std::int16_t* __restrict tableLeft = voice.tableLeft ? voice.tableLeft->data() : nullptr;
    const std::int16_t* __restrict tableRight =
        voice.tableRight ? voice.tableRight->data() : nullptr;
    std::int64_t value = cursor.value;
    const std::int64_t step = Backwards ? -cursor.step : cursor.step;
#pragma GCC unroll 4
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int64_t p = value >> 16;
        value += step;
        if constexpr (L == MixLayout::Mono) {
            out[0] += tableLeft[left[p]];
        } else if constexpr (L == MixLayout::Both) {
            const std::uint8_t b = left[p];
            out[0] += tableLeft[b];
            out[1] += tableRight[b];
        } else if constexpr (L == MixLayout::LeftOnly) {
            out[0] += tableLeft[left[p]];
        } else if constexpr (L == MixLayout::RightOnly) {
            out[1] += tableRight[left[p]];
        } else if constexpr (L == MixLayout::Centre) {
            const std::int32_t v = tableLeft[left[p]];
            out[0] += v;
            out[1] += v;
        } else {
            out[0] += tableLeft[left[p]];
            out[1] += tableRight[right[p]];
        }
        out += stride(L);
    }
    cursor.value = value;
    cursor.store(voice);
}

template <MixLayout L, bool Backwards>
void mix16Coarse(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out) {
    Cursor<Backwards> cursor(voice);
    const auto* __restrict left = reinterpret_cast<const std::int16_t*>(voice.data);
    const auto* __restrict right = reinterpret_cast<const std::int16_t*>(voice.dataRight);
    const int shiftLeft = voice.shiftLeft;
    const int shiftRight = voice.shiftRight;
    std::int64_t value = cursor.value;
    const std::int64_t step = Backwards ? -cursor.step : cursor.step;
#pragma GCC unroll 4
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int64_t p = value >> 16;
        value += step;
        if constexpr (L == MixLayout::Mono || L == MixLayout::LeftOnly) {
            out[0] += left[p] >> shiftLeft;
        } else if constexpr (L == MixLayout::Both) {
            const std::int32_t s = left[p];
            out[0] += s >> shiftLeft;
            out[1] += s >> shiftRight;
        } else if constexpr (L == MixLayout::RightOnly) {
            out[1] += left[p] >> shiftRight;
        } else if constexpr (L == MixLayout::Centre) {
            const std::int32_t v = left[p] >> shiftLeft;
            out[0] += v;
            out[1] += v;
        } else {
            out[0] += left[p] >> shiftLeft;
            out[1] += right[p] >> shiftRight;
        }
        out += stride(L);
    }
    cursor.value = value;
    cursor.store(voice);
}

template <MixLayout L, bool Backwards>
void mix16Precise(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out) {
    Cursor<Backwards> cursor(voice);
    const auto* __restrict left = reinterpret_cast<const std::int16_t*>(voice.data);
    const auto* __restrict right = reinterpret_cast<const std::int16_t*>(voice.dataRight);
    const double gainLeft = voice.gainLeft;
    const double gainRight = voice.gainRight;
    std::int64_t value = cursor.value;
    const std::int64_t step = Backwards ? -cursor.step : cursor.step;
#pragma GCC unroll 4
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int64_t p = value >> 16;
        value += step;
        if constexpr (L == MixLayout::Mono || L == MixLayout::LeftOnly) {
            out[0] += roundFast(left[p] * gainLeft);
        } else if constexpr (L == MixLayout::Both) {
            const double s = left[p];
            out[0] += roundFast(s * gainLeft);
            out[1] += roundFast(s * gainRight);
        } else if constexpr (L == MixLayout::RightOnly) {
            out[1] += roundFast(left[p] * gainRight);
        } else if constexpr (L == MixLayout::Centre) {
            const std::int32_t v = roundFast(left[p] * gainLeft);
            out[0] += v;
            out[1] += v;
        } else {
            out[0] += roundFast(left[p] * gainLeft);
            out[1] += roundFast(right[p] * gainRight);
        }
        out += stride(L);
    }
    cursor.value = value;
    cursor.store(voice);
}

// ---- Smoothing ----------------------------------------------------------
//
// The loader moves the read position one frame in the voice's direction and
// returns the sample there, already scaled (8-bit through the volume table,
// 16-bit as round(sample × gain) saturated to 16 bits). Reads are clamped
// into the data: at the end of a pass the history looks one step ahead.
//
// Both channels run side by side in the two lanes of a double vector (a
// one-channel layout computes its channel in both lanes). Every value held
// is an exact integer or an exact product, and each lane rounds exactly as
// the scalar formulas do, so the results are the same bit for bit.

using Lanes = double __attribute__((vector_size(16)));

// Round to nearest, ties to even, for |x| < 2^51: adding and taking away
// 1.5 × 2^52 leaves no fraction bits.
constexpr double kRounder = 6755399441055744.0;

inline Lanes roundLanes(Lanes x) {
    const Lanes rounder = {kRounder, kRounder};
    return (x + rounder) - rounder;
}

// Saturate: whether round(sample × gain) can leave 16 bits (gain above
// 32767/32768); the loader is chosen per call.
template <bool Sixteen, bool Saturate> struct SmoothSource {
    const void* left;
    const void* right;
    const std::int16_t* tableLeft;
    const std::int16_t* tableRight;
    Lanes gain;

    // The scaled samples of both lanes at a frame inside the data.
    Lanes load(std::int64_t index) const {
        if constexpr (Sixteen) {
#if defined(__SSE2__)
            // Both samples into one register, sign-extended, converted at once.
            const auto l =
                static_cast<std::uint16_t>(static_cast<const std::int16_t*>(left)[index]);
            const auto r =
                static_cast<std::uint16_t>(static_cast<const std::int16_t*>(right)[index]);
            const __m128i pair = _mm_cvtsi32_si128(static_cast<int>(l | (std::uint32_t{r} << 16)));
            const Lanes raw = reinterpret_cast<Lanes>(
                _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(pair, pair), 16)));
#else
            const Lanes raw = {static_cast<double>(static_cast<const std::int16_t*>(left)[index]),
                               static_cast<double>(static_cast<const std::int16_t*>(right)[index])};
#endif
            Lanes scaled = raw * gain;
            if constexpr (!Saturate) return roundLanes(scaled);
            const Lanes low = {-32768.0, -32768.0};
            const Lanes high = {32767.0, 32767.0};
#if defined(__SSE2__)
            scaled = reinterpret_cast<Lanes>(_mm_min_pd(
                _mm_max_pd(reinterpret_cast<__m128d>(scaled), reinterpret_cast<__m128d>(low)),
                reinterpret_cast<__m128d>(high)));
#else
            scaled = scaled < low ? low : scaled;
            scaled = scaled > high ? high : scaled;
#endif
            return roundLanes(scaled);
        } else {
            return Lanes{
                static_cast<double>(tableLeft[static_cast<const std::uint8_t*>(left)[index]]),
                static_cast<double>(tableRight[static_cast<const std::uint8_t*>(right)[index]])};
        }
    }
};

// Rounds both lanes to nearest (ties to even) and adds them to the output.
// A read position kept inside 0..last when the call may reach an end.
template <bool Clamp> inline std::int64_t inside(std::int64_t position, std::int64_t last) {
    if constexpr (Clamp)
        return std::clamp<std::int64_t>(position, 0, last);
    else
        return position;
}

template <MixLayout L> inline void addRounded(std::int32_t* __restrict out, Lanes y) {
#if defined(__SSE2__)
    const __m128i rounded = _mm_cvtpd_epi32(reinterpret_cast<__m128d>(y));
    const auto left = _mm_cvtsi128_si32(rounded);
    if constexpr (L == MixLayout::Both || L == MixLayout::StereoSample) {
        const __m128i sum =
            _mm_add_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)), rounded);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), sum);
        return;
    }
#else
    y = roundLanes(y);
    const auto left = static_cast<std::int32_t>(y[0]);
#endif
    if constexpr (L == MixLayout::Mono || L == MixLayout::LeftOnly) {
        out[0] += left;
    } else if constexpr (L == MixLayout::RightOnly) {
        out[1] += left;
    } else if constexpr (L == MixLayout::Centre) {
        out[0] += left;
        out[1] += left;
    } else {
        out[0] += left;
        out[1] += static_cast<std::int32_t>(y[1]);
    }
}

template <MixLayout L, bool Clamp, typename Source>
void smoothUp(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out,
              const Source source, std::array<Lanes, 3>& history, int direction) {
    const std::int64_t last =
        static_cast<std::int64_t>(std::max<std::uint32_t>(voice.length, 1)) - 1;
    std::int64_t position = voice.position;
    // The history as a ring of four: every frame loads the sample at the
    // read position into the slot after s2, and a carry moves the ring on by
    // one, which makes that sample s2 without shuffling anything.
    alignas(16) std::array<Lanes, 4> ring = {history[0], history[1], history[2], history[2]};
    std::uint32_t k = 0;
    // The fraction steps as an integer (a short dependency chain); t is made
    // from it each frame, exact: a multiple of 1/65536 below 1, and so is t².
    std::uint32_t frac = voice.positionFrac;
    const std::uint32_t stepFrac = voice.stepFrac;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const Lanes s0 = ring[k & 3];
        const Lanes s1 = ring[(k + 1) & 3];
        const Lanes s2 = ring[(k + 2) & 3];
        const double t0 = static_cast<double>(static_cast<std::int32_t>(frac)) * (1.0 / 65536.0);
        const Lanes t = {t0, t0};
        // t × a / 2 equals (t / 2) × a exactly, and likewise for t².
        const Lanes half = t * 0.5;
        const Lanes square = t * t * 0.5;
        const Lanes a = s2 - s0;
        const Lanes b = s0 - 2.0 * s1 + s2;
        addRounded<L>(out, s1 + half * a + square * b);
        out += stride(L);
        frac += stepFrac;
        const std::uint32_t carry = frac >> 16;
        frac &= 0xFFFF;
        position += static_cast<std::int64_t>(carry) * direction;
        ring[(k + 3) & 3] = source.load(inside<Clamp>(position, last));
        k += carry;
    }
    history = {ring[k & 3], ring[(k + 1) & 3], ring[(k + 2) & 3]};
    voice.position = static_cast<std::int32_t>(position);
    voice.positionFrac = static_cast<std::uint16_t>(frac);
}

template <MixLayout L, bool Clamp, typename Source>
void smoothAverage(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out,
                   const Source source, std::array<Lanes, 3>& history, int direction) {
    const std::int64_t last =
        static_cast<std::int64_t>(std::max<std::uint32_t>(voice.length, 1)) - 1;
    std::int64_t position = voice.position;
    std::uint32_t frac = voice.positionFrac;
    const std::uint32_t stepInt = voice.stepInt;
    const std::uint32_t stepFrac = voice.stepFrac;
    const double d = static_cast<double>(static_cast<std::int64_t>(stepInt) * kOne + stepFrac);
    const Lanes divisor = {d, d};
    const Lanes whole = {65536.0, 65536.0};
    Lanes s1 = history[1];
    // Sums of exact integer products stay exact in doubles (below 2^53).
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double first = static_cast<double>(kOne - frac);
        Lanes sum = Lanes{first, first} * s1;
        for (std::uint32_t k = 1; k < stepInt; ++k) {
            position += direction;
            s1 = source.load(inside<Clamp>(position, last));
            sum += whole * s1;
        }
        frac += stepFrac;
        if (frac > 0xFFFF) {
            frac &= 0xFFFF;
            position += direction;
            s1 = source.load(inside<Clamp>(position, last));
            sum += whole * s1;
        }
        position += direction;
        s1 = source.load(inside<Clamp>(position, last));
        const double weight = static_cast<double>(frac);
        sum += Lanes{weight, weight} * s1;
        addRounded<L>(out, sum / divisor);
        out += stride(L);
    }
    history[1] = s1;
    voice.position = static_cast<std::int32_t>(position);
    voice.positionFrac = static_cast<std::uint16_t>(frac);
}

template <MixLayout L, bool Sixteen>
void mixSmooth(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out) {
    constexpr bool twoChannels = L == MixLayout::Both || L == MixLayout::StereoSample;
    const std::int16_t* tableLeft = voice.tableLeft ? voice.tableLeft->data() : nullptr;
    const std::int16_t* tableRight = voice.tableRight ? voice.tableRight->data() : nullptr;
    // Which history each lane keeps: a right-only voice keeps the right one.
    std::array<std::int16_t, 3>& first =
        L == MixLayout::RightOnly ? voice.historyRight : voice.historyLeft;
    std::array<std::int16_t, 3>& second = twoChannels ? voice.historyRight : first;
    const void* leftData = voice.data;
    const void* rightData = L == MixLayout::StereoSample ? voice.dataRight : voice.data;
    const std::int16_t* leftTable = L == MixLayout::RightOnly ? tableRight : tableLeft;
    const std::int16_t* rightTable =
        twoChannels || L == MixLayout::RightOnly ? tableRight : tableLeft;
    const double leftGain = L == MixLayout::RightOnly ? voice.gainRight : voice.gainLeft;
    const double rightGain =
        twoChannels || L == MixLayout::RightOnly ? voice.gainRight : voice.gainLeft;
    std::array<Lanes, 3> history;
    for (std::size_t j = 0; j < 3; ++j)
        history[j] = Lanes{static_cast<double>(first[j]), static_cast<double>(second[j])};
    const int direction = voice.backwards() ? -1 : 1;
    // The loader clamps its reads only when this call can come near an
    // end of the data.
    const std::int64_t step = std::int64_t{voice.stepInt} * kOne + voice.stepFrac;
    const std::int64_t reach = ((step * frames + voice.positionFrac) >> 16) + 1;
    const std::int64_t lastFrame = std::int64_t{voice.length} - 1;
    const bool nearEnd = direction > 0 ? voice.position < 0 || voice.position + reach > lastFrame
                                       : voice.position > lastFrame || voice.position - reach < 0;
    const auto run = [&](auto source) {
        if (nearEnd) {
            if (voice.stepInt == 0)
                smoothUp<L, true>(voice, frames, out, source, history, direction);
            else
                smoothAverage<L, true>(voice, frames, out, source, history, direction);
        } else {
            if (voice.stepInt == 0)
                smoothUp<L, false>(voice, frames, out, source, history, direction);
            else
                smoothAverage<L, false>(voice, frames, out, source, history, direction);
        }
    };
    const Lanes gains = {leftGain, rightGain};
    if constexpr (Sixteen) {
        constexpr double kNoSaturation = 32767.0 / 32768.0;
        if (std::abs(leftGain) > kNoSaturation || std::abs(rightGain) > kNoSaturation)
            run(SmoothSource<true, true>{leftData, rightData, leftTable, rightTable, gains});
        else
            run(SmoothSource<true, false>{leftData, rightData, leftTable, rightTable, gains});
    } else {
        run(SmoothSource<false, false>{leftData, rightData, leftTable, rightTable, gains});
    }
    for (std::size_t j = 0; j < 3; ++j) {
        first[j] = static_cast<std::int16_t>(history[j][0]);
        if constexpr (twoChannels) second[j] = static_cast<std::int16_t>(history[j][1]);
    }
}

using Row = std::array<MixRoutine, 6>;

template <MixLayout L> constexpr Row plainRow() {
    if constexpr (L == MixLayout::Silent) {
        return {mixSilent<false>, mixSilent<true>,  mixSilent<false>,
                mixSilent<true>,  mixSilent<false>, mixSilent<true>};
    } else {
        return {mix8<L, false>,       mix8<L, true>,          mix16Coarse<L, false>,
                mix16Coarse<L, true>, mix16Precise<L, false>, mix16Precise<L, true>};
    }
}

template <MixLayout L> constexpr Row smoothRow() {
    if constexpr (L == MixLayout::Silent) {
        return plainRow<L>();
    } else {
        return {mixSmooth<L, false>, mixSmooth<L, false>, mixSmooth<L, true>,
                mixSmooth<L, true>,  mixSmooth<L, true>,  mixSmooth<L, true>};
    }
}

constexpr std::array<Row, 7> kPlain = {
    plainRow<MixLayout::Silent>(),      plainRow<MixLayout::Mono>(),
    plainRow<MixLayout::Both>(),        plainRow<MixLayout::LeftOnly>(),
    plainRow<MixLayout::RightOnly>(),   plainRow<MixLayout::Centre>(),
    plainRow<MixLayout::StereoSample>()};

constexpr std::array<Row, 7> kSmooth = {
    smoothRow<MixLayout::Silent>(),      smoothRow<MixLayout::Mono>(),
    smoothRow<MixLayout::Both>(),        smoothRow<MixLayout::LeftOnly>(),
    smoothRow<MixLayout::RightOnly>(),   smoothRow<MixLayout::Centre>(),
    smoothRow<MixLayout::StereoSample>()};

} // namespace

MixRoutine mixRoutine(MixLayout layout, MixWidth width, bool backwards, bool smoothing) {
    const auto& table = smoothing ? kSmooth : kPlain;
    const std::size_t column = static_cast<std::size_t>(width) * 2 + (backwards ? 1 : 0);
    return table[static_cast<std::size_t>(layout)][column];
}

} // namespace sx
