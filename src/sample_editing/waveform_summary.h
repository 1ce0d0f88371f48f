#pragma once
// What a waveform display needs of a sample without reading every frame:
// the lowest and highest value of each block of frames, per channel, at
// block sizes that double from level to level (mip levels). A display asks
// for one peak per pixel column and gets it from the coarsest level whose
// blocks still fit in a column, so a ten-million-frame sample costs the
// same to draw as a short one. Built once per sample change; it takes at
// most 1/64 of the sample's own memory.
//
// The summary holds no pointer to the sample: it is a plain value, built
// on the main thread from the slot's data (never under the audio lock), and
// stays valid for that data only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sx {

class SampleData;

// The range of values under one pixel column (or block). An empty peak
// (nothing under the column) has low > high.
struct Peak {
    std::int16_t low = 32767;
    std::int16_t high = -32768;

    [[nodiscard]] bool empty() const { return low > high; }
    void add(std::int16_t value) {
        if (value < low) low = value;
        if (value > high) high = value;
    }
    void add(const Peak& other) {
        if (other.low < low) low = other.low;
        if (other.high > high) high = other.high;
    }
    bool operator==(const Peak&) const = default;
};

class WaveformSummary {
public:
    WaveformSummary() = default;
    // Summarises every channel of `data` (an empty sample gives an empty
    // summary).
    explicit WaveformSummary(const SampleData& data);

    [[nodiscard]] std::uint32_t frames() const { return frames_; }
    [[nodiscard]] int channels() const { return static_cast<int>(channels_.size()); }
    // Frames per block of the finest level: 512 for 16-bit data, 1024 for
    // 8-bit (so that the summary stays within 1/64 of the sample).
    [[nodiscard]] std::uint32_t baseBlock() const { return baseBlock_; }
    [[nodiscard]] std::size_t levels() const;
    // The bytes the summary holds.
    [[nodiscard]] std::size_t memoryBytes() const;

    // One peak per column: column c covers frames [start + c × step,
    // start + (c + 1) × step) of `channel`, limited to the sample (columns
    // past the end stay empty). Columns narrower than a block are read from
    // `data`, which must be the data the summary was built from; wider ones
    // come from the summary: every block that holds a frame of the column
    // counts whole, so a peak may reach less than a block (and a block is
    // never wider than a column) beyond the column's own frames.
    void columns(const SampleData& data, int channel, double start, double step,
                 std::span<Peak> out) const;

    // The peak of frames first..last (inclusive) read straight from the data.
    [[nodiscard]] static Peak exact(const SampleData& data, int channel, std::uint32_t first,
                                    std::uint32_t last);

private:
    // levels[k][i]: the peak of frames [i × (base << k), (i + 1) × (base << k)).
    using Levels = std::vector<std::vector<Peak>>;
    std::uint32_t frames_ = 0;
    std::uint32_t baseBlock_ = 256;
    std::vector<Levels> channels_;
};

} // namespace sx
