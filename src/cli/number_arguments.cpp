/*
 * Turns command-line words into checked numbers. wholeArgument and decimalArgument parse the
 * entire word with from_chars and test the value against a NumberRange. On any failure they call
 * refuse, which throws BadNumber with a sentence built from the option name, the kind of number,
 * the range as rangeText writes it and the word as typed. Decimal range ends go through
 * decimalText, so whole values print without a fraction.
 */
#include "cli/number_arguments.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sx::cli {

namespace {

// Whole values below 1e15 print with no fraction or exponent, so 600 gives "600" and 1e6 gives
// "1000000". Other values use %g, so 0.5 gives "0.5" and 1e20 gives "1e+20".
std::string decimalText(double value) {
    char text[32];
    if (value == std::floor(value) && std::abs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

[[noreturn]] void refuse(std::string_view what, std::string_view kind, const std::string& range,
                         std::string_view word) {
    throw BadNumber(std::string(what) + " must be " + std::string(kind) + " " + range + ", not \"" +
                    std::string(word) + "\"");
}

} // namespace

std::string rangeText(NumberRange<std::int64_t> range) {
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

std::string rangeText(NumberRange<double> range) {
    if (!range.lowIncluded)
        return "above " + decimalText(range.low) + " and at most " + decimalText(range.high);
    return decimalText(range.low) + ".." + decimalText(range.high);
}

std::int64_t wholeArgument(std::string_view word, NumberRange<std::int64_t> range,
                           std::string_view what) {
    std::int64_t value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // Trailing letters ("12x") leave stop short of end, a value too large for int64 sets an error,
    // and from_chars does not read a leading '+', so "+5" is refused too. An empty word and a
    // value outside low..high are refused the same way.
    if (word.empty() || error != std::errc{} || stop != end || value < range.low ||
        value > range.high)
        refuse(what, "a whole number in", rangeText(range), word);
    return value;
}

double decimalArgument(std::string_view word, NumberRange<double> range, std::string_view what) {
    double value = 0;
    const char* end = word.data() + word.size();
    // from_chars reads no locale and no leading blanks; it does read "nan"
    // and "inf", which the finiteness check turns away.
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // With the low end left out, the range {0, 1e6, false} refuses "0" but takes "0.001". The high
    // test is written as !(value <= high), so a NaN could not pass it either.
    const bool aboveLow = range.lowIncluded ? value >= range.low : value > range.low;
    if (word.empty() || error != std::errc{} || stop != end || !std::isfinite(value) || !aboveLow ||
        !(value <= range.high))
        refuse(what, range.lowIncluded ? "a number in" : "a number", rangeText(range), word);
    return value;
}

// Only one '%' is taken off, so "50%%" comes back as "50%" and is then refused as a number.
std::string_view withoutPercent(std::string_view word) {
    if (!word.empty() && word.back() == '%') word.remove_suffix(1);
    return word;
}

} // namespace sx::cli
