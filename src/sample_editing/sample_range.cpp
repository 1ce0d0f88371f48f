/*
 * Turns an editor selection into a concrete SampleRange inside a sample, and copies whole runs of
 * one channel to and from signed 16-bit vectors. 8-bit samples are widened by 256 on reading and
 * keep the high byte on writing. resolveRange must succeed, because it fails for an empty sample,
 * before its range is used by the processing functions.
 */
#include "sample_editing/sample_range.h"

#include "model/alloc.h"
#include "model/sample_data.h"

#include <algorithm>
#include <cstring>

namespace sx {

bool resolveRange(const SampleSelection& selection, const SampleData& data, SampleRange& range) {
    const std::uint32_t length = data.length();
    if (length == 0) return false;
    const int lastChannel = data.stereo() ? kRightChannel : kLeftChannel;
    range.firstChannel = std::clamp(selection.firstChannel, kLeftChannel, lastChannel);
    // The last channel is clamped to no lower than the first, so the range is never reversed.
    range.lastChannel = std::clamp(selection.lastChannel, range.firstChannel, lastChannel);
    // wholeRange depends on this: the default selection (0, 0) is empty, so it covers every frame.
    if (selection.empty()) {
        range.first = 0;
        range.last = length - 1;
    } else {
        // A selection dragged backwards is put in order and clipped. For example, start 500 and
        // end 100 in a 300-frame sample give 100..299.
        range.first = std::min(std::min(selection.start, selection.end), length - 1);
        range.last = std::min(std::max(selection.start, selection.end), length - 1);
    }
    return true;
}

bool wholeRange(const SampleData& data, SampleRange& range) {
    return resolveRange(SampleSelection{}, data, range);
}

std::vector<std::int16_t> readChannel(const SampleData& data, int channel, std::uint32_t first,
                                      std::uint32_t count) {
    auto values = allocateVector<std::int16_t>(count);
    const std::byte* raw = data.channelData(channel);
    // When nothing can be read, the vector is returned as allocated.
    if (raw == nullptr || first >= data.length()) return values;
    // The count is trimmed to the frames that exist from first onwards.
    count = std::min(count, data.length() - first);
    if (data.sixteenBit()) {
        std::memcpy(values.data(), raw + static_cast<std::size_t>(first) * 2,
                    static_cast<std::size_t>(count) * 2);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            values[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(raw[first + i]) * 256);
    }
    return values;
}

void writeChannel(SampleData& data, int channel, std::uint32_t first,
                  const std::vector<std::int16_t>& values) {
    std::byte* raw = data.channelData(channel);
    if (raw == nullptr || first >= data.length()) return;
    const auto count =
        static_cast<std::uint32_t>(std::min<std::size_t>(values.size(), data.length() - first));
    if (data.sixteenBit()) {
        std::memcpy(raw + static_cast<std::size_t>(first) * 2, values.data(),
                    static_cast<std::size_t>(count) * 2);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            raw[first + i] = static_cast<std::byte>(static_cast<std::int8_t>(values[i] >> 8));
    }
}

} // namespace sx
