#pragma once
// Allocation that turns running out of memory into SX_Error_Nomem with the
// number of bytes asked for.

#include "app/errors.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace sx {

[[noreturn]] inline void throwNomem(std::size_t bytes) {
    throw SX_Error_Nomem(static_cast<std::uint32_t>(
        std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max())));
}

// A zero-filled vector of n elements.
template <typename T> std::vector<T> allocateVector(std::size_t n) {
    try {
        return std::vector<T>(n);
    } catch (const std::bad_alloc&) {
        throwNomem(n * sizeof(T));
    } catch (const std::length_error&) {
        throwNomem(n * sizeof(T));
    }
}

} // namespace sx
