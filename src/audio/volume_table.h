#pragma once
// Volume tables for 8-bit samples: one entry per sample byte, the byte's
// 16-bit value scaled by volume, mix level and voice count.

#include <array>
#include <cstdint>

namespace sx {

class VolumeTable {
public:
    // entry(b) = (s × 256 × volume × level) / (voices × 12700), truncated
    // toward zero and clamped to 16 bits, where s is b as a signed byte.
    void build(std::uint32_t volume, std::uint32_t level, std::uint32_t voices);

    [[nodiscard]] std::int16_t operator[](std::uint8_t byte) const { return entries_[byte]; }
    [[nodiscard]] const std::int16_t* data() const { return entries_.data(); }
    // Changes with every build, and no two builds anywhere share one: what a
    // copy of the entries (a voice's volume lookup) checks against.
    [[nodiscard]] std::uint32_t version() const { return version_; }

private:
    std::array<std::int16_t, 256> entries_{};
    std::uint32_t version_ = 0;
};

// The right shift that stands for a volume in the coarse 16-bit mode:
// 1 → 7, 2-3 → 6, 4-7 → 5, 8-15 → 4, 16-31 → 3, 32-63 → 2, 64-126 → 1, 127 → 0.
std::uint8_t coarseShift(std::uint32_t volume);

// The extra shift for 16-bit samples from the voice count, output mode and
// mix level.
std::uint8_t shiftBaseFor(std::uint32_t voices, bool stereo, bool freePanning, std::uint32_t level);

} // namespace sx
