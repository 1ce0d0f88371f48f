/*
 * Lengthens a sample without changing its pitch by playing short stretches of its frames twice.
 * timeStretchFrames fixes the target length. timeStretch splits the source into equal parts, and
 * after each part it steps back one period, cross-fades into the earlier frames and plays that
 * period again, one channel at a time. estimatePeriod suggests a period by autocorrelation of the
 * left channel.
 */
#include "sample_editing/time_stretch.h"

#include "model/alloc.h"
#include "model/sample_data.h"
#include "sample_editing/sample_limits.h"
#include "sample_editing/sample_range.h"

#include <algorithm>
#include <vector>

namespace sx {

namespace {

constexpr std::int64_t kMaxCrossFade = 500;
// Progress is reported after every this many repeats.
constexpr std::int64_t kProgressRepeats = 256;

} // namespace

std::uint64_t timeStretchFrames(std::uint32_t length, const TimeStretchRequest& request) {
    const std::uint64_t percent =
        static_cast<std::uint64_t>(std::clamp(request.stretchByPercent, 100, 200) - 100);
    // Integer division floors the added frames: 1000 frames at 110 give 1100, but 5 frames at 110
    // give 5, which timeStretch treats as nothing to add.
    return length + std::uint64_t{length} * percent / 100;
}

std::unique_ptr<SampleData> timeStretch(const SampleData& data, const TimeStretchRequest& request,
                                        const Progress& progress) {
    const std::int64_t length = data.length();
    if (length == 0) return nullptr;
    const auto added =
        static_cast<std::int64_t>(timeStretchFrames(data.length(), request)) - length;
    if (added == 0) return nullptr;

    std::int64_t period = std::max<std::int64_t>(request.blockSize, 1);
    std::int64_t repeats = added / period;
    // With fewer frames to add than one period, the period shrinks until it fits at least once; 20
    // frames to add with a block of 32 give a period of 20.
    while (repeats == 0) {
        --period;
        repeats = added / period;
    }
    // The frames left over are spread over the repeats. 1000 frames at 110 add 100; a block of 32
    // gives 3 repeats with 4 left over, so the period becomes 33 and perRepeat 333.
    period += (added - repeats * period) / repeats;
    const std::int64_t perRepeat = length / repeats;
    // Each repeat writes perRepeat + period frames and advances the source by perRepeat, so the
    // repeats together never pass total.
    const std::int64_t crossFade = std::min(perRepeat, kMaxCrossFade);

    auto result = makeSampleLike(data, static_cast<std::uint64_t>(length + added));
    const std::int64_t total = length + added;
    const int channels = data.stereo() ? 2 : 1;
    for (int channel = 0; channel < channels; ++channel) {
        const std::vector<std::int16_t> in =
            readChannel(data, channel, 0, static_cast<std::uint32_t>(length));
        auto out = allocateVector<std::int16_t>(static_cast<std::size_t>(total));
        // A repeat steps back by one period; near the start that would be
        // before the first frame, so source positions are held inside.
        auto at = [&](std::int64_t s) {
            return in[static_cast<std::size_t>(std::clamp<std::int64_t>(s, 0, length - 1))];
        };
        std::int64_t s = 0;
        std::int64_t d = 0;
        auto copy = [&](std::int64_t count) {
            for (std::int64_t i = 0; i < count && d < total; ++i)
                out[static_cast<std::size_t>(d++)] = at(s++);
        };
        for (std::int64_t repeat = 0; repeat < repeats; ++repeat) {
            // Progress runs over all channels together, and repeat 0 always reports; an abort
            // returns null and discards the work done so far.
            if (repeat % kProgressRepeats == 0) {
                const auto done = static_cast<std::uint64_t>(channel * repeats + repeat);
                const auto all = static_cast<std::uint64_t>(channels * repeats);
                if (!reportProgress(progress, {static_cast<int>(done * 100 / all), done}))
                    return nullptr;
            }
            copy(perRepeat - crossFade);
            // t keeps the position the source would continue from, and s steps back one period.
            // The fade weights the stepped-back frames from 0 upward and the continuing ones from
            // 1 downward.
            std::int64_t t = s;
            s -= period;
            for (std::int64_t i = 0; i < crossFade && d < total; ++i) {
                const float w = static_cast<float>(i) / static_cast<float>(crossFade);
                const auto value = static_cast<std::int64_t>(static_cast<float>(at(s)) * w) +
                                   static_cast<std::int64_t>(static_cast<float>(at(t)) * (1 - w));
                out[static_cast<std::size_t>(d++)] = clampValue(value);
                ++s;
                ++t;
            }
            copy(period);
        }
        // The rest comes from the end of the source.
        s = length - (total - d);
        while (d < total && s < length)
            out[static_cast<std::size_t>(d++)] = at(s++);
        writeChannel(*result, channel, 0, out);
    }
    return result;
}

std::optional<std::uint32_t> estimatePeriod(const SampleData& data, const Progress& progress) {
    const std::uint32_t n = data.length();
    const std::vector<std::int16_t> x = readChannel(data, kLeftChannel, 0, n);
    std::uint32_t best = 0;
    double bestR = 0;
    // Samples shorter than 64 frames give a lastLag under 4, so no lag is tried and 0 is returned.
    const std::uint32_t lastLag = n / 16;
    for (std::uint32_t lag = 4; lag <= lastLag; ++lag) {
        const std::uint32_t count = n - lag;
        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            sum += static_cast<double>(x[i]) * x[i + lag];
        const double r = sum / count;
        // Because bestR starts at 0, a lag whose mean correlation is negative never becomes the
        // best.
        if (r >= bestR) {
            bestR = r;
            best = lag;
        }
        const int percent = static_cast<int>(static_cast<std::uint64_t>(lag) * 100 / lastLag);
        if (!reportProgress(progress, {percent, best})) return std::nullopt;
    }
    return best;
}

} // namespace sx
