#pragma once
// Floating values turned into integers without undefined behaviour. A cast
// of NaN, of an infinity or of a value beyond the integer type is undefined
// (and on x86 gives a huge number that a caller may take for a length).

#include <concepts>
#include <limits>

namespace sx {

// Truncates toward zero; NaN gives `ifNaN`, values beyond the type's range
// (infinities included) give its nearest end.
template <std::integral T, std::floating_point F>
constexpr T saturatingCast(F value, T ifNaN = T{0}) {
    if (value != value) return ifNaN; // NaN
    // The type's ends as F may round up to the next power of two; every
    // value below that bound fits.
    constexpr F high = static_cast<F>(std::numeric_limits<T>::max());
    constexpr F low = static_cast<F>(std::numeric_limits<T>::min());
    if (value >= high) return std::numeric_limits<T>::max();
    if (value <= low) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

} // namespace sx
