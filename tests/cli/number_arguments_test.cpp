/*
 * Checks the parsers for numeric command-line options. A decimal or whole-number word must fill
 * the whole word, be finite and fall inside a NumberRange; otherwise BadNumber is thrown with a
 * message naming the option, the range and the word. A trailing percent sign can be stripped
 * before parsing.
 */
#include "cli/number_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace sx::cli {
namespace {

// One input word and whether the parser should accept it.
struct Word {
    const char* text;
    bool taken;
};

TEST(NumberArguments, DecimalTakesOnlyFiniteNumbersInRange) {
    // Both ends are closed here, so 0 and 600 pass, "-0" passes as equal to 0, and "600.0001" is
    // refused as just above the top.
    constexpr NumberRange<double> fade{0, 600};
    const Word words[] = {
        {"0", true},         {"600", true},       {"1.5", true},    {"2e2", true},   {"-0", true},
        {"600.0001", false}, {"-1", false},       {"nan", false},   {"NAN", false},  {"inf", false},
        {"-inf", false},     {"infinity", false}, {"1e400", false}, {"", false},     {" 1", false},
        {"1 ", false},       {"1s", false},       {"+1", false},    {"0x10", false}, {"1,5", false},
    };
    // The trace tags each failure with its word, since the whole table shares one loop.
    for (const Word& word : words) {
        SCOPED_TRACE(word.text);
        if (word.taken) {
            EXPECT_NO_THROW(decimalArgument(word.text, fade, "--fade"));
        } else {
            EXPECT_THROW(decimalArgument(word.text, fade, "--fade"), BadNumber);
        }
    }
    EXPECT_DOUBLE_EQ(decimalArgument("0.25", fade, "--fade"), 0.25);
}

TEST(NumberArguments, AnOpenLowEndRefusesTheEndItselfAndTinyValuesPass) {
    // The third field opens the low end: 0 and -0.0 are refused, a positive value as small as
    // 0.00001 passes, and the top 1e6 stays included.
    constexpr NumberRange<double> limit{0, 1e6, false};
    EXPECT_THROW(decimalArgument("0", limit, "--max-seconds"), BadNumber);
    EXPECT_THROW(decimalArgument("-0.0", limit, "--max-seconds"), BadNumber);
    EXPECT_DOUBLE_EQ(decimalArgument("0.00001", limit, "--max-seconds"), 0.00001);
    EXPECT_DOUBLE_EQ(decimalArgument("1000000", limit, "--max-seconds"), 1e6);
}

TEST(NumberArguments, WholeTakesDigitsInRangeOnly) {
    // Whole numbers refuse a decimal point, an exponent or a sign even when the value would be
    // whole. The 23-digit word, too large for 64 bits, is refused rather than wrapped.
    constexpr NumberRange<std::int64_t> loops{0, 1000};
    const Word words[] = {
        {"0", true},
        {"1000", true},
        {"-1", false},
        {"1001", false},
        {"1.0", false},
        {"1e2", false},
        {"", false},
        {"12a", false},
        {"+5", false},
        {"nan", false},
        {"99999999999999999999999", false},
    };
    for (const Word& word : words) {
        SCOPED_TRACE(word.text);
        if (word.taken) {
            EXPECT_NO_THROW(wholeArgument(word.text, loops, "--loops"));
        } else {
            EXPECT_THROW(wholeArgument(word.text, loops, "--loops"), BadNumber);
        }
    }
}

// A closed range is shown as low..high, an open low end as "above low and at most high", and the
// refused word is quoted.
TEST(NumberArguments, TheMessageNamesTheOptionItsRangeAndTheWord) {
    try {
        decimalArgument("nan", {0, 600}, "--fade");
        FAIL() << "nan was taken";
    } catch (const BadNumber& refused) {
        EXPECT_EQ(std::string(refused.what()), "--fade must be a number in 0..600, not \"nan\"");
    }
    try {
        decimalArgument("inf", {0, 1e6, false}, "--max-seconds");
        FAIL() << "inf was taken";
    } catch (const BadNumber& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "--max-seconds must be a number above 0 and at most 1000000, not \"inf\"");
    }
    try {
        wholeArgument("x", {1, 256}, "-j");
        FAIL() << "x was taken";
    } catch (const BadNumber& refused) {
        EXPECT_EQ(std::string(refused.what()), "-j must be a whole number in 1..256, not \"x\"");
    }
}

// Only a final '%' is dropped; a lone '%' leaves the empty string, which both number parsers
// refuse.
TEST(NumberArguments, APercentSignMayFollowANumber) {
    EXPECT_EQ(withoutPercent("50%"), "50");
    EXPECT_EQ(withoutPercent("50"), "50");
    EXPECT_EQ(withoutPercent("%"), "");
}

} // namespace
} // namespace sx::cli
