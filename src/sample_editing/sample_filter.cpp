#include "sample_editing/sample_filter.h"

#include "app/errors.h"
#include "app/float_to_int.h"
#include "model/alloc.h"
#include "model/sample_data.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sx {

namespace {

constexpr float kTwoPi = 6.283185f;
constexpr std::uint32_t kProgressFrames = 21;

// The largest kernel we build: far beyond any useful filter (a 1 Hz
// transition at 192 kHz needs about 6.3 million taps), small enough to hold.
constexpr std::uint64_t kMaxTaps = 64ull * 1024 * 1024;

// Σ taps[j] × (ahead[j] + behind[j]) in single precision, in eight running
// sums so that the compiler can keep them in vector registers.
float symmetricSum(const float* taps, const float* ahead, const float* behind, std::size_t n) {
    std::array<float, 8> sums{};
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8)
        for (std::size_t lane = 0; lane < 8; ++lane)
            sums[lane] += taps[j + lane] * (ahead[j + lane] + behind[j + lane]);
    float total = 0;
    for (; j < n; ++j)
        total += taps[j] * (ahead[j] + behind[j]);
    for (float sum : sums)
        total += sum;
    return total;
}

} // namespace

double filterWidth(const FilterRequest& request) {
    switch (request.type) {
    case SampleFilterType::Lowpass:
    case SampleFilterType::Highpass:
        return request.lowerHz;
    case SampleFilterType::Bandpass:
    case SampleFilterType::Bandstop:
        return request.upperHz - request.lowerHz;
    }
    return 0;
}

bool filterUsable(const FilterRequest& request) {
    // A NaN or infinite value would give a kernel of NaNs or infinities.
    const bool finite = std::isfinite(request.lowerHz) && std::isfinite(request.upperHz) &&
                        std::isfinite(request.gainDb);
    return finite && filterWidth(request) > 0 && request.lowerHz > 0;
}

std::uint64_t filterTapCount(const FilterRequest& request, std::uint32_t rate) {
    if (!filterUsable(request) || rate == 0) throw SX_Error_Misc(kFilterWidthText);
    const double taps = 3.3 / (0.1 * filterWidth(request) / rate);
    if (!(taps < static_cast<double>(kMaxTaps))) throw SX_Error_Nomem(0xFFFFFFFFu);
    auto n = static_cast<std::uint64_t>(taps);
    if (n % 2 == 0) ++n;
    return n;
}

std::vector<float> designFilter(const FilterRequest& request, std::uint32_t rate) {
    const std::uint64_t n = filterTapCount(request, rate);
    const std::uint64_t m = n / 2;
    auto taps = allocateVector<float>(m + 1);
    const float c1 = static_cast<float>(request.lowerHz / rate);
    const float c2 = static_cast<float>(request.upperHz / rate);
    const float w1 = kTwoPi * c1;
    const float w2 = kTwoPi * c2;
    const auto gain = static_cast<float>(std::pow(10.0, request.gainDb / 20.0));
    const float total = static_cast<float>(n);
    for (std::uint64_t index = 0; index < m; ++index) {
        const float k =
            static_cast<float>(static_cast<std::int64_t>(index) - static_cast<std::int64_t>(m));
        const float sinc1 = std::sin(k * w1) / (k * w1);
        const float sinc2 = std::sin(k * w2) / (k * w2);
        float tap = 0;
        switch (request.type) {
        case SampleFilterType::Lowpass:
            tap = 2 * c1 * sinc1;
            break;
        case SampleFilterType::Highpass:
            tap = -2 * c1 * sinc1;
            break;
        case SampleFilterType::Bandpass:
            tap = 2 * c2 * sinc2 - 2 * c1 * sinc1;
            break;
        case SampleFilterType::Bandstop:
            tap = 2 * c1 * sinc1 - 2 * c2 * sinc2;
            break;
        }
        const float window = 0.54f + 0.46f * std::cos(kTwoPi * k / total);
        taps[index] = tap * window * gain;
    }
    float centre = 0;
    switch (request.type) {
    case SampleFilterType::Lowpass:
        centre = 2 * c1;
        break;
    case SampleFilterType::Highpass:
        centre = 1 - 2 * c1;
        break;
    case SampleFilterType::Bandpass:
        centre = 2 * (c2 - c1);
        break;
    case SampleFilterType::Bandstop:
        centre = 1 - 2 * (c2 - c1);
        break;
    }
    taps[m] = centre * gain;
    return taps;
}

bool applyFilter(SampleData& data, const SampleRange& range, const std::vector<float>& halfKernel,
                 const Progress& progress) {
    if (halfKernel.empty()) return true;
    const std::size_t m = halfKernel.size() - 1;
    const std::uint32_t frames = range.frames();
    const std::uint64_t total = static_cast<std::uint64_t>(frames) * range.channels();
    // The channel's values with m zeros on either side, forwards and
    // backwards, so that the values ahead of a frame and those behind it
    // are both read in rising order. Only these copies are read: frames
    // already filtered never feed back.
    const std::size_t padded = static_cast<std::size_t>(frames) + 2 * m;
    auto forwards = allocateVector<float>(padded);
    auto backwards = allocateVector<float>(padded);
    std::uint64_t done = 0;
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel) {
        const std::vector<std::int16_t> values = readChannel(data, channel, range.first, frames);
        std::fill(forwards.begin(), forwards.end(), 0.0f);
        for (std::uint32_t i = 0; i < frames; ++i)
            forwards[m + i] = values[i];
        std::reverse_copy(forwards.begin(), forwards.end(), backwards.begin());
        const float centreTap = halfKernel[m];
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Frame i sits at forwards[m + i]; tap j pairs the value m - j
            // frames behind it (forwards[i + j]) with the value m - j frames
            // ahead (forwards[2m + i - j], which is backwards[padded - 1 -
            // 2m - i + j]).
            const float* behind = forwards.data() + i;
            const float* ahead = backwards.data() + (padded - 1 - 2 * m - i);
            const float y =
                symmetricSum(halfKernel.data(), ahead, behind, m) + centreTap * forwards[m + i];
            data.setValue(range.first + i, channel, clampValue(saturatingCast<std::int64_t>(y)));
            ++done;
            if (done % kProgressFrames == 0 &&
                !reportProgress(progress, {static_cast<int>(done * 100 / total), done}))
                return false;
        }
    }
    return true;
}

} // namespace sx
