/*
 * Implements the editor's in-place value operations over a SampleRange: reversing, inverting, sign
 * flipping, DC offset, volume ramps, mixing, noise, echoes and mu-law companding. Most of them
 * pass through mapValues, which widens each value to 64 bits for the arithmetic and clamps the
 * result back to 16 bits. Operations that visit channels themselves run channel by channel and,
 * within a channel, from first to last frame. peakValue and averageDeviation only read, and feed
 * the volume presets and the DC dialog.
 */
#include "sample_editing/sample_processing.h"

#include "app/float_to_int.h"
#include "model/sample_data.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace sx {

namespace {

// Calls fn(value) -> new value for every frame and channel of the range.
template <typename Fn> void mapValues(SampleData& data, const SampleRange& range, Fn&& fn) {
    // The channel is the outer loop, so a stateful fn such as addNoise's sees every frame of the
    // first channel before the second.
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel)
        for (std::uint32_t frame = range.first; frame <= range.last; ++frame)
            data.setValue(frame, channel,
                          clampValue(fn(static_cast<std::int64_t>(data.value(frame, channel)))));
}

} // namespace

void reverseFrames(SampleData& data, const SampleRange& range) {
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel) {
        std::uint32_t low = range.first;
        std::uint32_t high = range.last;
        // The two ends meet in the middle. A one-frame range swaps nothing, and high never drops
        // below low, so it cannot underflow.
        while (low < high) {
            const std::int16_t a = data.value(low, channel);
            data.setValue(low, channel, data.value(high, channel));
            data.setValue(high, channel, a);
            ++low;
            --high;
        }
    }
}

void invertValues(SampleData& data, const SampleRange& range) {
    // The complement maps -32768 to 32767 and 32767 to -32768, so no value needs clamping.
    mapValues(data, range, [](std::int64_t v) { return -v - 1; });
}

void flipSigns(SampleData& data, const SampleRange& range) {
    mapValues(data, range, [](std::int64_t v) {
        // Only the top bit flips: 0 becomes -32768 and -1 becomes 32767.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(v) ^ 0x8000u);
    });
}

void adjustDc(SampleData& data, const SampleRange& range, std::int32_t amount) {
    // Values pushed past either limit saturate instead of wrapping.
    mapValues(data, range, [amount](std::int64_t v) { return v + amount; });
}

std::int32_t averageDeviation(const SampleData& data, const SampleRange& range) {
    std::int64_t sum = 0;
    for (std::uint32_t frame = range.first; frame <= range.last; ++frame) {
        if (data.stereo()) {
            // Two int16 values are summed as int, so the sum cannot overflow. The halving
            // truncates toward zero.
            sum += (data.value(frame, kLeftChannel) + data.value(frame, kRightChannel)) / 2;
        } else {
            sum += data.value(frame, kLeftChannel);
        }
    }
    // For example, 4 frames of value 1024 give a sum of 4096, which becomes 16, then 4, and -4 is
    // returned.
    return static_cast<std::int32_t>(-(sum / 256 / static_cast<std::int64_t>(range.frames())));
}

void changeVolume(SampleData& data, const SampleRange& range, const VolumeChange& change) {
    const double n = range.frames();
    const double startFactor = change.startPercent / 100.0;
    // The factor grows by this step after each frame, so the last frame gets start + (n-1) ×
    // growth. For example, 0 to 100 per cent over 4 frames gives 0, 0.25, 0.5 and 0.75.
    const double growth = (change.endPercent - change.startPercent) / (n * 100.0);
    double q = 1.0;
    // A first pass only measures the loudest scaled value, repeating the same ramp, without
    // writing.
    if (change.checkClipping) {
        double largest = 0;
        for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel) {
            double factor = startFactor;
            for (std::uint32_t frame = range.first; frame <= range.last; ++frame) {
                largest = std::max(largest, std::abs(data.value(frame, channel) * factor));
                factor += growth;
            }
        }
        if (largest > 32767.0) {
            // For example, a loudest point of 65534 with maxClip 0 gives m 100 and q 0.5.
            const int m = std::clamp(change.maxClip + 100, 10, 999);
            q = 32767.0 / largest * m / 100.0;
        }
    }
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel) {
        double factor = startFactor;
        for (std::uint32_t frame = range.first; frame <= range.last; ++frame) {
            const double scaled = data.value(frame, channel) * factor * q;
            // The double is converted by saturatingCast and then clamped to the 16-bit range.
            data.setValue(frame, channel, clampValue(saturatingCast<std::int64_t>(scaled)));
            factor += growth;
        }
    }
}

VolumePercentages volumePreset(VolumePreset preset, std::int32_t peak) {
    switch (preset) {
    case VolumePreset::FadeIn:
        return {0, 100};
    case VolumePreset::FadeOut:
        return {100, 0};
    case VolumePreset::Halve:
        return {50, 50};
    case VolumePreset::Double:
        return {200, 200};
    case VolumePreset::Max: {
        // For example, peak 16384 gives about 200 per cent. A silent range (peak 0) stays at 100.
        const double percent = peak > 0 ? 100.0 * 32767.0 / peak : 100.0;
        return {percent, percent};
    }
    }
    // Reached only by a value outside the enumerators. It returns 100 and 100.
    return {};
}

std::int32_t peakValue(const SampleData& data, const SampleRange& range) {
    std::int32_t peak = 0;
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel)
        for (std::uint32_t frame = range.first; frame <= range.last; ++frame)
            peak = std::max(peak, std::abs(static_cast<std::int32_t>(data.value(frame, channel))));
    return peak;
}

void mixInto(SampleData& data, const SampleRange& range, const SampleData& source,
             const MixLevels& levels) {
    if (source.length() == 0) return;
    const std::int64_t s = levels.sourcePercent;
    const std::int64_t t = levels.destinationPercent;
    const bool bothChannels = data.stereo() && range.channels() == 2;
    std::uint32_t from = 0;
    // Source frames are taken from 0 in step with the range, and the loop stops at whichever runs
    // out first.
    for (std::uint32_t frame = range.first; frame <= range.last && from < source.length();
         ++frame, ++from) {
        for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel) {
            const std::int64_t d = data.value(frame, channel);
            std::int64_t mixed;
            if (!source.stereo()) {
                // A mono source adds the same value to every channel. For example, d 1000 at 100
                // per cent plus source 2000 at 50 per cent gives 2000.
                mixed = (d * t + source.value(from, kLeftChannel) * s) / 100;
            } else if (bothChannels) {
                mixed = (d * t + source.value(from, channel) * s) / 100;
            } else {
                const std::int64_t sum =
                    source.value(from, kLeftChannel) + source.value(from, kRightChannel);
                // The source's two channels are averaged into the one destination channel.
                mixed = ((sum * s) / 2 + d * t) / 100;
            }
            data.setValue(frame, channel, clampValue(mixed));
        }
    }
}

NoiseGenerator::NoiseGenerator()
    : state_(static_cast<std::uint32_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

void addNoise(SampleData& data, const SampleRange& range, int level, NoiseGenerator& generator) {
    mapValues(data, range, [&](std::int64_t v) {
        // Each value uses the current state and then steps it, so every frame and channel draws
        // one step, in mapValues' order.
        const std::uint32_t state = generator.state();
        const auto r = static_cast<std::int16_t>(state & 0xFFFF);
        std::int64_t n = (static_cast<std::int64_t>(r) * level) / 128;
        // For example, state 0x00010064 gives r 100, and with level 64, n is 50. Bit 0 is clear,
        // so -50 is added.
        if ((state & 1) == 0) n = -n;
        generator.step();
        return v + n;
    });
}

void addEchoes(SampleData& data, const SampleRange& range, const EchoSettings& echo,
               std::uint32_t rate) {
    if (range.frames() < 2 || echo.milliseconds == 0) return;
    // For example, 22050 Hz and 100 ms give a delay of 2205 frames.
    const std::uint64_t delay = static_cast<std::uint64_t>(rate) * echo.milliseconds / 1000;
    // The delay must fall inside the range, or no frame has a source to echo.
    if (delay == 0 || delay > range.last - range.first) return;
    const auto d = static_cast<std::uint32_t>(delay);
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel) {
        const int source = echo.cross && data.stereo() ? 1 - channel : channel;
        // The frames are walked forwards, so frame - d may already hold an added echo. That is
        // what repeats each echo at percent of the previous one.
        for (std::uint32_t frame = range.first + d; frame <= range.last; ++frame) {
            const std::int64_t added =
                static_cast<std::int64_t>(data.value(frame - d, source)) * echo.percent / 100;
            data.setValue(frame, channel, clampValue(data.value(frame, channel) + added));
        }
    }
}

void compand(SampleData& data, const SampleRange& range, int level) {
    if (level == 0) return;
    const double mu = std::abs(level);
    // ln(1 + mu) normalises the curve so that full scale maps to full scale.
    const double logScale = std::log(1.0 + mu);
    const bool compress = level > 0;
    mapValues(data, range, [&](std::int64_t v) -> std::int64_t {
        if (v == 0) return 0;
        const double x = std::abs(static_cast<double>(v) / 32768.0);
        // Compression: for mu 255 and x 0.5, y is about 0.876 × 32768 (about 28700). Expansion is
        // the inverse curve.
        const double y = compress ? 32768.0 * std::log(1.0 + mu * x) / logScale
                                  : (std::exp(x * logScale) - 1.0) * 32768.0 / mu;
        // The magnitude truncates toward zero, and the sign is restored after the curve.
        const auto magnitude = static_cast<std::int64_t>(y);
        return v < 0 ? -magnitude : magnitude;
    });
}

} // namespace sx
