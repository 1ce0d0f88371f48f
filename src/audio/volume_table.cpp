/*
 * Builds the 8-bit volume lookup tables and picks the shifts that scale 16-bit samples. Every
 * build, on any table, takes a new version from one process-wide counter.
 */
#include "audio/volume_table.h"

#include <algorithm>
#include <atomic>

namespace sx {

namespace {
std::atomic<std::uint32_t> builds{0};
} // namespace

void VolumeTable::build(std::uint32_t volume, std::uint32_t level, std::uint32_t voices) {
    const std::int64_t divisor = static_cast<std::int64_t>(voices) * 12700;
    for (int b = 0; b < 256; ++b) {
        // A byte above 127 is negative, e.g. 200 gives s = -56.
        const std::int64_t s = b < 128 ? b : b - 256;
        // Example: s = 127, volume 127, level 100, voices 1 gives 127 × 256 × 127 × 100 / 12700 =
        // 32512. Higher levels clamp at the 16-bit ends.
        const std::int64_t value = s * 256 * volume * level / divisor;
        entries_[static_cast<std::size_t>(b)] =
            static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
    }
    // The +1 makes the first build's version 1, never the 0 of a table not yet built.
    version_ = builds.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint8_t coarseShift(std::uint32_t volume) {
    if (volume >= 127) return 0;
    if (volume >= 64) return 1;
    if (volume >= 32) return 2;
    if (volume >= 16) return 3;
    if (volume >= 8) return 4;
    if (volume >= 4) return 5;
    if (volume >= 2) return 6;
    return 7;
}

std::uint8_t shiftBaseFor(std::uint32_t voices, bool stereo, bool freePanning,
                          std::uint32_t level) {
    int base = 6;
    if (voices <= 1) {
        base = 0;
    } else if (voices == 2) {
        base = 1;
    } else if (voices <= 4) {
        base = 2;
    } else if (voices <= 8) {
        base = 3;
    } else if (voices <= 16) {
        base = 4;
    } else if (voices <= 32) {
        base = 5;
    }
    if (stereo && !freePanning && base > 0) --base;
    // Each high-level threshold reached takes one shift away, never below 0.
    for (std::uint32_t limit : {200u, 400u, 800u})
        if (base > 0 && level >= limit) --base;
    // Example: 8 voices give 3, stereo without free panning gives 2, and level 50 (below 100 only)
    // gives 3 again.
    for (std::uint32_t limit : {100u, 50u, 25u, 13u, 7u, 4u, 2u})
        if (level < limit) ++base;
    return static_cast<std::uint8_t>(base);
}

} // namespace sx
