// Tracker texts become UTF-8: code page 437 or 1252, cut at the first zero,
// and never cut inside a character.

#include "files/import/tracker_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace sx::test {
namespace {

TEST(TrackerText, CodePagesBecomeUtf8) {
    const std::vector<std::uint8_t> bytes = {'A', 0x82, 0xB3, 0xE1, 0x80, 0, 'x'};
    EXPECT_EQ(textFromOem(bytes), "A\xC3\xA9\xE2\x94\x82\xC3\x9F\xC3\x87");      // "Aé│ßÇ"
    EXPECT_EQ(textFromAnsi(bytes), "A\xE2\x80\x9A\xC2\xB3\xC3\xA1\xE2\x82\xAC"); // "A‚³á€"
    EXPECT_EQ(withoutTrailingBlanks("name   "), "name");
    EXPECT_EQ(withoutTrailingBlanks("   "), "");
}

TEST(TrackerText, LimitsNeverSplitACharacter) {
    const std::string boxes = "\xE2\x94\x82\xE2\x94\x82"; // two 3-byte characters
    EXPECT_EQ(limitUtf8(boxes, 6), boxes);
    EXPECT_EQ(limitUtf8(boxes, 5), "\xE2\x94\x82");
    EXPECT_EQ(limitUtf8(boxes, 3), "\xE2\x94\x82");
    EXPECT_EQ(limitUtf8(boxes, 2), "");
    EXPECT_EQ(limitUtf8("abc", 2), "ab");
}

} // namespace
} // namespace sx::test
