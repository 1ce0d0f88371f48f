// The inner loops. Each routine copies what it needs from the voice into
// locals (so that nothing aliases through the voice while it writes the
// output), keeps the 16.16 position in one 64-bit register and has no
// branch per frame on width, layout, direction or volume method.
//
// Stepping is position ± (stepInt + carry of positionFrac + stepFrac). Going
// forwards that is the 16.16 number position.frac growing by the step;
// going backwards it is position·65536 − frac + 65535 shrinking by the step,
// whose integer part is again the position.

#include "mix_routines.h"

#include "volume_table.h"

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

struct SmoothChannel {
    const void* data;
    const std::int16_t* table; // 8-bit
    double gain;               // 16-bit
    std::array<std::int16_t, 3>* history;
};

template <bool Sixteen>
inline std::int32_t loadScaled(const SmoothChannel& channel, std::int64_t index) {
    if constexpr (Sixteen) {
        const std::int32_t v =
            roundFast(static_cast<const std::int16_t*>(channel.data)[index] * channel.gain);
        return std::clamp(v, -32768, 32767);
    } else {
        return channel.table[static_cast<const std::uint8_t*>(channel.data)[index]];
    }
}

template <MixLayout L, bool Sixteen, int Channels>
void smoothUp(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out,
              const std::array<SmoothChannel, 2>& channels, int direction) {
    const std::int64_t last =
        static_cast<std::int64_t>(std::max<std::uint32_t>(voice.length, 1)) - 1;
    std::int64_t position = voice.position;
    std::uint32_t frac = voice.positionFrac;
    const std::uint32_t stepFrac = voice.stepFrac;
    std::int32_t h[2][3];
    for (int c = 0; c < Channels; ++c)
        for (int j = 0; j < 3; ++j)
            h[c][j] = (*channels[static_cast<std::size_t>(c)].history)[j];
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = frac / 65536.0;
        const double half = t * 0.5;
        const double square = t * t * 0.5;
        std::int32_t y[2];
        for (int c = 0; c < Channels; ++c) {
            const double a = h[c][2] - h[c][0];
            const double b = h[c][0] - 2 * h[c][1] + h[c][2];
            y[c] = roundFast(h[c][1] + half * a + square * b);
        }
        if constexpr (L == MixLayout::Mono || L == MixLayout::LeftOnly) {
            out[0] += y[0];
        } else if constexpr (L == MixLayout::RightOnly) {
            out[1] += y[0];
        } else if constexpr (L == MixLayout::Centre) {
            out[0] += y[0];
            out[1] += y[0];
        } else {
            out[0] += y[0];
            out[1] += y[1];
        }
        out += stride(L);
        frac += stepFrac;
        const std::int32_t carry = static_cast<std::int32_t>(frac >> 16);
        frac &= 0xFFFF;
        position += carry * direction;
        const std::int64_t index = std::clamp<std::int64_t>(position, 0, last);
        for (int c = 0; c < Channels; ++c) {
            const std::int32_t fresh =
                loadScaled<Sixteen>(channels[static_cast<std::size_t>(c)], index);
            // Shift the history only on a carry, without a branch.
            const std::int32_t keep = carry - 1; // 0 on a carry, -1 without
            h[c][0] = (h[c][0] & keep) | (h[c][1] & ~keep);
            h[c][1] = (h[c][1] & keep) | (h[c][2] & ~keep);
            h[c][2] = (h[c][2] & keep) | (fresh & ~keep);
        }
    }
    for (int c = 0; c < Channels; ++c)
        for (int j = 0; j < 3; ++j)
            (*channels[static_cast<std::size_t>(c)].history)[j] =
                static_cast<std::int16_t>(h[c][j]);
    voice.position = static_cast<std::int32_t>(position);
    voice.positionFrac = static_cast<std::uint16_t>(frac);
}

template <MixLayout L, bool Sixteen, int Channels>
void smoothAverage(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out,
                   const std::array<SmoothChannel, 2>& channels, int direction) {
    const std::int64_t last =
        static_cast<std::int64_t>(std::max<std::uint32_t>(voice.length, 1)) - 1;
    std::int64_t position = voice.position;
    std::uint32_t frac = voice.positionFrac;
    const std::uint32_t stepInt = voice.stepInt;
    const std::uint32_t stepFrac = voice.stepFrac;
    const double divisor =
        static_cast<double>(static_cast<std::int64_t>(stepInt) * kOne + stepFrac);
    std::int32_t s1[2];
    for (int c = 0; c < Channels; ++c)
        s1[c] = (*channels[static_cast<std::size_t>(c)].history)[1];
    auto load = [&](std::int64_t at) {
        const std::int64_t index = std::clamp<std::int64_t>(at, 0, last);
        for (int c = 0; c < Channels; ++c)
            s1[c] = loadScaled<Sixteen>(channels[static_cast<std::size_t>(c)], index);
    };
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::int64_t sum[2];
        for (int c = 0; c < Channels; ++c)
            sum[c] = (kOne - frac) * s1[c];
        for (std::uint32_t k = 1; k < stepInt; ++k) {
            position += direction;
            load(position);
            for (int c = 0; c < Channels; ++c)
                sum[c] += kOne * s1[c];
        }
        frac += stepFrac;
        if (frac > 0xFFFF) {
            frac &= 0xFFFF;
            position += direction;
            load(position);
            for (int c = 0; c < Channels; ++c)
                sum[c] += kOne * s1[c];
        }
        position += direction;
        load(position);
        std::int32_t y[2];
        for (int c = 0; c < Channels; ++c) {
            sum[c] += static_cast<std::int64_t>(frac) * s1[c];
            y[c] = roundFast(static_cast<double>(sum[c]) / divisor);
        }
        if constexpr (L == MixLayout::Mono || L == MixLayout::LeftOnly) {
            out[0] += y[0];
        } else if constexpr (L == MixLayout::RightOnly) {
            out[1] += y[0];
        } else if constexpr (L == MixLayout::Centre) {
            out[0] += y[0];
            out[1] += y[0];
        } else {
            out[0] += y[0];
            out[1] += y[1];
        }
        out += stride(L);
    }
    for (int c = 0; c < Channels; ++c)
        (*channels[static_cast<std::size_t>(c)].history)[1] = static_cast<std::int16_t>(s1[c]);
    voice.position = static_cast<std::int32_t>(position);
    voice.positionFrac = static_cast<std::uint16_t>(frac);
}

template <MixLayout L, bool Sixteen>
void mixSmooth(MixVoice& voice, std::uint32_t frames, std::int32_t* __restrict out) {
    constexpr int channelCount = (L == MixLayout::Both || L == MixLayout::StereoSample) ? 2 : 1;
    std::array<SmoothChannel, 2> channels{};
    const auto* tableLeft = voice.tableLeft ? voice.tableLeft->data() : nullptr;
    const auto* tableRight = voice.tableRight ? voice.tableRight->data() : nullptr;
    if constexpr (L == MixLayout::RightOnly) {
        channels[0] = {voice.data, tableRight, voice.gainRight, &voice.historyRight};
    } else {
        channels[0] = {voice.data, tableLeft, voice.gainLeft, &voice.historyLeft};
        channels[1] = {L == MixLayout::StereoSample ? voice.dataRight : voice.data, tableRight,
                       voice.gainRight, &voice.historyRight};
    }
    const int direction = voice.backwards() ? -1 : 1;
    if (voice.stepInt == 0)
        smoothUp<L, Sixteen, channelCount>(voice, frames, out, channels, direction);
    else
        smoothAverage<L, Sixteen, channelCount>(voice, frames, out, channels, direction);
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
