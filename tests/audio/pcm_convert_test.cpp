#include "audio/pcm_convert.h"

#include "audio/simd_path.h"
#include "simd_path_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace sx::test {
namespace {

TEST(PcmConvert, BothClippingModesToSixteenAndEightBit) {
    const std::array<std::int32_t, 7> in = {0, 1, -1, 32767, -32768, 40000, -40000};
    struct Case {
        bool sixteen;
        std::uint32_t clipping;
        std::array<std::int32_t, 7> want; // 16-bit as signed values, 8-bit as bytes
    };
    const Case cases[] = {
        // No clipping keeps the low 16 bits: 40000 wraps to -25536.
        {true, kClipNone, {0, 1, -1, 32767, -32768, -25536, 25536}},
        {true, kClipNormal, {0, 1, -1, 32767, -32768, 32767, -32768}},
        // 8-bit: bits 8..15 with the top bit inverted; clipped: 255 above, 0 below.
        {false, kClipNone, {128, 128, 127, 255, 0, 28, 227}},
        {false, kClipNormal, {128, 128, 127, 255, 0, 255, 0}},
        // Soft: the top quarter bends towards full scale.
        {true, kClipSoft, {0, 1, -1, 30815, -30815, 32397, -32397}},
        {false, kClipSoft, {128, 128, 127, 248, 7, 254, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sixteen << " " << c.clipping);
        std::array<std::uint8_t, 14> out{};
        const bool done = c.sixteen ? convertTo16(in.data(), in.size(), out.data(), c.clipping)
                                    : convertTo8(in.data(), in.size(), out.data(), c.clipping);
        ASSERT_TRUE(done);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const std::int32_t got =
                c.sixteen ? static_cast<std::int16_t>(out[2 * i] | (out[2 * i + 1] << 8)) : out[i];
            EXPECT_EQ(got, c.want[i]) << "value " << in[i];
        }
    }
}

TEST(PcmConvert, SoftClippingKeepsThreeQuartersAndNeverReachesFullScale) {
    std::int32_t previous = -32768;
    for (std::int32_t value = -200000; value <= 200000; value += 7) {
        const std::int32_t soft = softClip16(value);
        if (std::abs(value) <= 24576) {
            ASSERT_EQ(soft, value);
        }
        ASSERT_GE(soft, previous) << value; // never folds back
        ASSERT_LE(std::abs(soft), 32767);
        ASSERT_EQ(softClip16(-value), -soft);
        previous = soft;
    }
    // Smooth where it starts: a step past the knee moves the value by a step.
    EXPECT_NEAR(softClip(24576.0 + 100), 24576.0 + 100, 0.01);
    EXPECT_LE(softClip(1e9), 32768.0);
}

// The vector loops against the per-value rule, on every path this processor
// has: runs of every length around the vector widths, values all over the
// 32-bit range and at the clipping edges.
TEST(PcmConvert, EveryPathConvertsLikeTheOneValueRule) {
    std::mt19937 rng(5);
    std::vector<std::int32_t> in(203);
    const std::int32_t edges[] = {32767, 32768, -32768, -32769, 255, 256, -256, -257, 0, -1};
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = i % 3 == 0   ? edges[i / 3 % std::size(edges)]
                : i % 3 == 1 ? static_cast<std::int32_t>(rng())
                             : static_cast<std::int32_t>(rng() % 100000) - 50000;
    for (const SimdPath path : availableSimdPaths()) {
        const SimdPathScope scope(path);
        for (const std::uint32_t clipping : {kClipNone, kClipNormal}) {
            for (const std::size_t count : {std::size_t{203}, std::size_t{37}, std::size_t{16}}) {
                SCOPED_TRACE(testing::Message() << simdPathName(path) << " clipping " << clipping
                                                << " count " << count);
                std::vector<std::uint8_t> out16(2 * count + 1, 0xEE), out8(count + 1, 0xEE);
                ASSERT_TRUE(convertTo16(in.data(), count, out16.data(), clipping));
                ASSERT_TRUE(convertTo8(in.data(), count, out8.data(), clipping));
                for (std::size_t i = 0; i < count; ++i) {
                    const std::int32_t v =
                        clipping == kClipNormal ? std::clamp(in[i], -32768, 32767) : in[i];
                    const auto u = static_cast<std::uint32_t>(v);
                    ASSERT_EQ(out16[2 * i], static_cast<std::uint8_t>(u)) << i;
                    ASSERT_EQ(out16[2 * i + 1], static_cast<std::uint8_t>(u >> 8)) << i;
                    ASSERT_EQ(out8[i], static_cast<std::uint8_t>((u >> 8) ^ 0x80)) << i;
                }
                EXPECT_EQ(out16.back(), 0xEE); // nothing written past the end
                EXPECT_EQ(out8.back(), 0xEE);
            }
        }
    }
}

TEST(PcmConvert, AnUnknownClippingModeWritesNothing) {
    const std::int32_t in[2] = {1000, -1000};
    std::uint8_t out[4] = {7, 7, 7, 7};
    EXPECT_FALSE(convertTo16(in, 2, out, 3));
    EXPECT_FALSE(convertTo8(in, 2, out, 7));
    for (std::uint8_t byte : out)
        EXPECT_EQ(byte, 7);
}

} // namespace
} // namespace sx::test
