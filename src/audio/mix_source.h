#pragma once
// What the device output plays: the mixer's fill, as a plain function and
// its context, so the output needs nothing of the mixer's type.

#include <cstddef>
#include <cstdint>

namespace sx {

struct MixSource {
    void* context = nullptr;
    // Writes `bytes32` bytes of signed 32-bit values (stereo: left, right).
    void (*fill)(void* context, std::int32_t* buffer, std::size_t bytes32) = nullptr;
    // Optional: makes the effect groups ready for fills of up to `frames`
    // frames; false when that failed.
    bool (*prepare)(void* context, std::uint32_t frames) = nullptr;
};

} // namespace sx
