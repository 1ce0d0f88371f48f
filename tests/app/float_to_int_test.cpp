/*
 * Checks saturatingCast from floating point to integer types. NaN gives zero or the second
 * argument given, infinities and values beyond the type clamp to its ends, and values inside the
 * range truncate toward zero.
 */
#include "app/float_to_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace sx {
namespace {

TEST(FloatToInt, NaNInfinitiesAndValuesBeyondTheTypeSaturate) {
    using I64 = std::numeric_limits<std::int64_t>;
    using U64 = std::numeric_limits<std::uint64_t>;
    using I32 = std::numeric_limits<std::int32_t>;
    const double inf = HUGE_VAL;
    EXPECT_EQ(saturatingCast<std::int64_t>(std::nan("")), 0);
    EXPECT_EQ(saturatingCast<std::int64_t>(std::nan(""), std::int64_t{-7}), -7);
    EXPECT_EQ(saturatingCast<std::int64_t>(inf), I64::max());
    EXPECT_EQ(saturatingCast<std::int64_t>(-inf), I64::min());
    EXPECT_EQ(saturatingCast<std::int64_t>(9.3e18), I64::max());
    // For unsigned targets, negative values saturate to 0.
    EXPECT_EQ(saturatingCast<std::uint64_t>(-1.0), 0u);
    EXPECT_EQ(saturatingCast<std::uint64_t>(1.9e19), U64::max());
    // Just past either end clamps: 2147483647.5 to the maximum, -2147483649.0 to the minimum.
    EXPECT_EQ(saturatingCast<std::int32_t>(2147483647.5), I32::max());
    EXPECT_EQ(saturatingCast<std::int32_t>(-2147483649.0), I32::min());
    // Float input too: 3e9 exceeds 2147483647.
    EXPECT_EQ(saturatingCast<std::int32_t>(3e9f), I32::max());
    // Inside the range: truncated toward zero, as a cast would.
    EXPECT_EQ(saturatingCast<std::int32_t>(-2.9), -2);
    EXPECT_EQ(saturatingCast<std::int32_t>(2147483646.9), 2147483646);
    EXPECT_EQ(saturatingCast<std::uint16_t>(65535.99), 65535);
    EXPECT_EQ(saturatingCast<std::int16_t>(-32768.5f), -32768);
}

} // namespace
} // namespace sx
