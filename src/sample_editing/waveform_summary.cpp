/*
 * Builds and queries min/max summaries of a sample's frames. The constructor scans each channel
 * once into blocks of baseBlock frames, then keeps merging neighbouring pairs into a level of half
 * as many peaks until one peak is left. columns picks one level from the column width and merges
 * the blocks each column touches; for columns narrower than a base block it scans the frames
 * directly, as exact always does.
 */
#include "sample_editing/waveform_summary.h"

#include "model/sample_data.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

// Frames per block of the finest level: four bytes a block and channel,
// about twice that over all levels, at most 1/64 of the sample's bytes.
constexpr std::uint32_t kBlock16 = 512;
// 8-bit data has twice the frames per byte, so its blocks are twice as long, which keeps the
// summary at the same share of the sample's memory.
constexpr std::uint32_t kBlock8 = 1024;

// The lowest and highest raw value of count values from p, as sample
// values (8-bit data is the high byte). Plain loops the compiler
// vectorises.
template <typename T> Peak scan(const T* p, std::size_t count) {
    T low = p[0];
    T high = p[0];
    for (std::size_t i = 1; i < count; ++i) {
        low = std::min(low, p[i]);
        high = std::max(high, p[i]);
    }
    // Multiplying 8-bit values by 256 puts both sample depths on the 16-bit scale.
    constexpr int scale = sizeof(T) == 1 ? 256 : 1;
    return {static_cast<std::int16_t>(low * scale), static_cast<std::int16_t>(high * scale)};
}

Peak scanFrames(const SampleData& data, int channel, std::uint32_t first, std::uint32_t count) {
    // No frames give an empty peak; scan could not produce one, because it always reads p[0].
    if (count == 0) return {};
    if (data.sixteenBit()) return scan(data.data16(channel) + first, count);
    return scan(data.data8(channel) + first, count);
}

} // namespace

WaveformSummary::WaveformSummary(const SampleData& data)
    : frames_(data.length()), baseBlock_(data.sixteenBit() ? kBlock16 : kBlock8) {
    const int channelCount = data.channelCount();
    channels_.resize(static_cast<std::size_t>(channelCount));
    for (int channel = 0; channel < channelCount; ++channel) {
        Levels& levels = channels_[static_cast<std::size_t>(channel)];
        // Rounded up, so a partial last block is kept. 3000 frames of 16-bit data give 6 blocks,
        // the last one 440 frames long, and levels of 6, 3, 2 and 1 peaks. An empty sample leaves
        // one empty level.
        const std::size_t blocks = (std::size_t{frames_} + baseBlock_ - 1) / baseBlock_;
        std::vector<Peak> finest(blocks);
        for (std::size_t i = 0; i < blocks; ++i) {
            const auto first = static_cast<std::uint32_t>(i * baseBlock_);
            finest[i] = scanFrames(data, channel, first, std::min(baseBlock_, frames_ - first));
        }
        levels.push_back(std::move(finest));
        while (levels.back().size() > 1) {
            const std::vector<Peak>& below = levels.back();
            std::vector<Peak> above((below.size() + 1) / 2);
            for (std::size_t i = 0; i < above.size(); ++i) {
                // An odd last peak is carried up to the next level alone.
                above[i] = below[2 * i];
                if (2 * i + 1 < below.size()) above[i].add(below[2 * i + 1]);
            }
            levels.push_back(std::move(above));
        }
    }
}

std::size_t WaveformSummary::levels() const {
    // The level count is taken from the first channel; with no channels it is 0.
    return channels_.empty() ? 0 : channels_.front().size();
}

std::size_t WaveformSummary::memoryBytes() const {
    std::size_t bytes = 0;
    for (const Levels& levels : channels_)
        for (const std::vector<Peak>& level : levels)
            bytes += level.capacity() * sizeof(Peak);
    return bytes;
}

Peak WaveformSummary::exact(const SampleData& data, int channel, std::uint32_t first,
                            std::uint32_t last) {
    if (channel < 0 || channel >= data.channelCount() || first > last || first >= data.length())
        return {};
    last = std::min(last, data.length() - 1);
    return scanFrames(data, channel, first, last - first + 1);
}

void WaveformSummary::columns(const SampleData& data, int channel, double start, double step,
                              std::span<Peak> out) const {
    // out is emptied first, so every early return leaves all columns empty. Data of another length
    // is refused, because it cannot be the data that was summarised.
    std::fill(out.begin(), out.end(), Peak{});
    if (channel < 0 || channel >= channels() || frames_ == 0 || step <= 0 ||
        data.length() != frames_)
        return;
    const auto frameAt = [&](std::size_t column) {
        const double frame = std::floor(start + static_cast<double>(column) * step);
        // Clamping to -1..frames_ keeps the cast in range for any start and step; -1 marks a
        // column that starts before the sample.
        return static_cast<std::int64_t>(std::clamp(frame, -1.0, static_cast<double>(frames_)));
    };
    const Levels& levels = channels_[static_cast<std::size_t>(channel)];
    // The coarsest level whose blocks are no wider than a column.
    std::size_t level = 0;
    bool summarised = step >= baseBlock_;
    // Example: a base of 512 and a step of 1500 climb to level 1 (1024-frame blocks), because 2048
    // is wider than 1500.
    while (summarised && level + 1 < levels.size() &&
           static_cast<double>(std::uint64_t{baseBlock_} << (level + 1)) <= step)
        ++level;
    const std::uint64_t block = std::uint64_t{baseBlock_} << level;
    for (std::size_t column = 0; column < out.size(); ++column) {
        std::int64_t first = std::max<std::int64_t>(frameAt(column), 0);
        std::int64_t end = frameAt(column + 1);
        if (end <= first) end = first + 1; // a column narrower than a frame shows that frame
        end = std::min<std::int64_t>(end, frames_);
        // A column that starts at the end of the sample gets end clamped down to its first frame,
        // so it is skipped and stays empty.
        if (first >= end) continue;
        if (!summarised) {
            out[column] = scanFrames(data, channel, static_cast<std::uint32_t>(first),
                                     static_cast<std::uint32_t>(end - first));
            continue;
        }
        const std::vector<Peak>& peaks = levels[level];
        // Every block that holds a frame of the column.
        const auto from = static_cast<std::size_t>(static_cast<std::uint64_t>(first) / block);
        const auto to = std::min(
            peaks.size(),
            static_cast<std::size_t>((static_cast<std::uint64_t>(end) + block - 1) / block));
        Peak peak;
        for (std::size_t i = from; i < to; ++i)
            peak.add(peaks[i]);
        out[column] = peak;
    }
}

} // namespace sx
