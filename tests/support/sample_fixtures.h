/*
 * Builds SampleData objects from lists of 16-bit values and reads channels back as such lists.
 * sampleOf takes its frame count from the left list, makes the sample stereo only when a right
 * list is given, and writes each channel from frame 0. The other helpers make value lists to feed
 * it: ramps, constants, seeded noise and sines.
 */
#pragma once
// Small samples for the editors' tests, built from their values.

#include "model/sample_data.h"
#include "sample_editing/sample_range.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace sx::test {

using Values = std::vector<std::int16_t>;

inline std::unique_ptr<SampleData> sampleOf(const Values& left, const Values& right = {},
                                            bool sixteenBit = true) {
    auto data = std::make_unique<SampleData>(static_cast<std::uint32_t>(left.size()),
                                             !right.empty(), sixteenBit);
    writeChannel(*data, kLeftChannel, 0, left);
    if (!right.empty()) writeChannel(*data, kRightChannel, 0, right);
    return data;
}

inline Values valuesOf(const SampleData& data, int channel = kLeftChannel) {
    return readChannel(data, channel, 0, data.length());
}

// Each value is from + i × step, narrowed to 16 bits by the cast; ramp(4, 10, -3) gives 10, 7, 4,
// 1.
inline Values ramp(std::size_t n, int from = 0, int step = 1) {
    Values values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<std::int16_t>(from + static_cast<int>(i) * step);
    return values;
}

inline Values constant(std::size_t n, std::int16_t value) {
    return Values(n, value);
}

// A fixed seed repeats the same sequence from run to run with the same standard library.
inline Values randomValues(std::size_t n, std::uint32_t seed, int amplitude = 20000) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> pick(-amplitude, amplitude);
    Values values(n);
    for (auto& value : values)
        value = static_cast<std::int16_t>(pick(generator));
    return values;
}

inline Values sine(std::size_t n, double period, double amplitude = 16000) {
    Values values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * i / period));
    return values;
}

// The whole sample as a range.
inline SampleRange all(const SampleData& data) {
    SampleRange range;
    wholeRange(data, range);
    return range;
}

} // namespace sx::test
