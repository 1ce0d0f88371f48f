#include "audio/voice_levels.h"

#include "audio/mix_voice.h"

#include <algorithm>
#include <cstdlib>

namespace sx {

namespace {

// The largest magnitude among the probed frames of one channel, on 32768.
std::uint32_t channelPeak(const std::byte* data, bool sixteenBit, std::int32_t first,
                          std::int32_t last, std::int32_t stride) {
    std::int32_t peak = 0;
    if (sixteenBit) {
        const auto* frames = reinterpret_cast<const std::int16_t*>(data);
        for (std::int32_t p = first; p <= last; p += stride)
            peak = std::max(peak, std::abs(std::int32_t{frames[p]}));
    } else {
        const auto* frames = reinterpret_cast<const std::int8_t*>(data);
        for (std::int32_t p = first; p <= last; p += stride)
            peak = std::max(peak, std::abs(std::int32_t{frames[p]}) * 256);
    }
    return static_cast<std::uint32_t>(peak);
}

} // namespace

std::uint32_t voiceLevel(const MixVoice& voice, std::int32_t from) {
    if (voice.volume == 0 || voice.data == nullptr || voice.length == 0) return 0;
    // The frames the routine read lie between where it began and where it
    // stopped; every read stays inside the data.
    const std::int32_t last = static_cast<std::int32_t>(voice.length) - 1;
    const std::int32_t first = std::clamp(std::min(from, voice.position), 0, last);
    const std::int32_t end = std::clamp(std::max(from, voice.position), 0, last);
    const std::int32_t span = end - first + 1;
    const std::int32_t stride =
        std::max<std::int32_t>(1, span / static_cast<std::int32_t>(kLevelProbes));
    std::uint32_t peak = channelPeak(voice.data, voice.sixteenBit(), first, end, stride);
    if (voice.stereoSample() && voice.dataRight != nullptr)
        peak = std::max(peak, channelPeak(voice.dataRight, voice.sixteenBit(), first, end, stride));
    return peak * voice.volume / 127;
}

} // namespace sx
