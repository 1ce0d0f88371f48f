// Model text: bytes of any origin become valid UTF-8, code page 1252 names
// come back byte for byte, and cuts never split a character.

#include "app/text.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(Text, EveryByteValueSurvivesCodePage1252) {
    std::string bytes;
    for (int value = 1; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    const std::string text = textFromCodePage1252(bytes);
    EXPECT_TRUE(isValidUtf8(text));
    EXPECT_EQ(characterCount(text), 255u);
    EXPECT_EQ(textToCodePage1252(text), bytes);
    // The characters are the code page's: 0x80 is the euro sign, 0xE9 é, and
    // an unused position keeps its C1 code point.
    EXPECT_EQ(textFromCodePage1252(std::string_view("\x80\xE9\x81")), "\u20AC\u00E9\u0081");
    EXPECT_EQ(textToCodePage1252("\u65E5 \u00E9"), "? \xE9");
}

TEST(Text, BytesThatAreNotUtf8AreReadAsCodePage1252) {
    struct Case {
        const char* what;
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"valid text stays", "caf\u00E9 \u266B", "caf\u00E9 \u266B"},
        {"a Latin-1 byte", "caf\xE9", "caf\u00E9"},
        {"a sequence cut short at the end", "ab\xC3", "ab\u00C3"},
        {"an overlong slash", "\xC0\xAF", "\u00C0\u00AF"},
        {"a surrogate half", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\u00F4\u0090\u20AC\u20AC"},
        {"a stray continuation byte", "\x80x", "\u20ACx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.text);
        EXPECT_EQ(validText(c.bytes), c.text);
        EXPECT_TRUE(isValidUtf8(validText(c.bytes)));
    }
}

TEST(Text, CutsCountCharactersAndNeverSplitOne) {
    std::string accents;
    for (int i = 0; i < 41; ++i)
        accents += "\u00E9";
    const std::string cut = boundedText(accents, 40);
    EXPECT_EQ(cut, accents.substr(0, 80));
    EXPECT_EQ(boundedText("ab\xE9\xE9", 3), "ab\u00E9");
    EXPECT_EQ(boundedText("abc", 0), "");
}

} // namespace
} // namespace sx
