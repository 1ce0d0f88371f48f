#pragma once
// What a sample editor operation works on: the selection (first and last
// frame, inclusive, and a first and last channel), or the whole sample when
// nothing is selected. Plus fast channel access for the heavier operations.

#include <cstdint>
#include <vector>

namespace sx {

class SampleData;

inline constexpr int kLeftChannel = 0; // also the only channel of a mono sample
inline constexpr int kRightChannel = 1;

// The editor's selection. Start equal to end means no selection; the cursor
// is the start.
struct SampleSelection {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    int firstChannel = kLeftChannel;
    int lastChannel = kRightChannel;

    [[nodiscard]] bool empty() const { return start == end; }
    [[nodiscard]] bool bothChannels() const {
        return firstChannel == kLeftChannel && lastChannel == kRightChannel;
    }
};

// Frames first..last (inclusive) of channels firstChannel..lastChannel, all
// inside the sample.
struct SampleRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    int firstChannel = kLeftChannel;
    int lastChannel = kLeftChannel;

    [[nodiscard]] std::uint32_t frames() const { return last - first + 1; }
    [[nodiscard]] int channels() const { return lastChannel - firstChannel + 1; }
};

// The selection inside `data`: the whole sample without a selection, the
// frames and channels limited to what the sample has. False when the sample
// is empty (there is nothing to work on).
bool resolveRange(const SampleSelection& selection, const SampleData& data, SampleRange& range);
// Every frame and channel of the sample (false when it is empty).
bool wholeRange(const SampleData& data, SampleRange& range);

// Frames first..first+count-1 of a channel as signed 16-bit values, and back.
std::vector<std::int16_t> readChannel(const SampleData& data, int channel, std::uint32_t first,
                                      std::uint32_t count);
void writeChannel(SampleData& data, int channel, std::uint32_t first,
                  const std::vector<std::int16_t>& values);

// Limits a computed value to the range a sample stores.
[[nodiscard]] inline std::int16_t clampValue(std::int64_t value) {
    return static_cast<std::int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

} // namespace sx
