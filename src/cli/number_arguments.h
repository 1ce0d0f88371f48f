#pragma once
// Every number the command line takes goes through here: a whole word of
// digits (no blanks, no trailing letters), finite, and inside the range the
// option allows. A word that is not such a number throws BadNumber with a
// sentence naming the option and its range, which the command prints with
// its usage (exit code 2).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sx::cli {

class BadNumber : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T> struct NumberRange {
    T low;
    T high;
    // A decimal range may leave out its low end (--max-seconds: above 0).
    bool lowIncluded = true;
};

// A whole number in low..high; `what` names it in the message ("--song").
std::int64_t wholeArgument(std::string_view word, NumberRange<std::int64_t> range,
                           std::string_view what);

// A decimal number ("1.5", "2e3"); NaN, infinities and values beyond a
// double are refused like any other word outside the range.
double decimalArgument(std::string_view word, NumberRange<double> range, std::string_view what);

// The word without one trailing "%" (percentages may be written either way).
std::string_view withoutPercent(std::string_view word);

// "N..M" as the messages write a range.
std::string rangeText(NumberRange<std::int64_t> range);
std::string rangeText(NumberRange<double> range);

} // namespace sx::cli
