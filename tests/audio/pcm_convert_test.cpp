#include "audio/pcm_convert.h"

#include <gtest/gtest.h>

#include <array>

namespace sx {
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

TEST(PcmConvert, AnUnknownClippingModeWritesNothing) {
    const std::int32_t in[2] = {1000, -1000};
    std::uint8_t out[4] = {7, 7, 7, 7};
    EXPECT_FALSE(convertTo16(in, 2, out, 2));
    EXPECT_FALSE(convertTo8(in, 2, out, 7));
    for (std::uint8_t byte : out)
        EXPECT_EQ(byte, 7);
}

} // namespace
} // namespace sx
