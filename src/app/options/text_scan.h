#pragma once
// Small scanners for the value texts of the options file. They accept what
// the file's writers produce and a little more, never read past the text, and
// saturate numbers that do not fit instead of overflowing.

#include <cstdint>
#include <string_view>

namespace sx::textscan {

// An option's number: "0x"/"0X" and hexadecimal digits (taken as an unsigned
// 32-bit number), else an optional "-" and decimal digits. Parsing stops at
// the first character that does not fit; no digits give 0.
std::int32_t optionNumber(std::string_view text);

// Reads a text piece by piece in the manner of a scanf format.
class Scanner {
public:
    explicit Scanner(std::string_view text) : rest_(text) {}
    // Consumes `c` when it is the next character.
    bool literal(char c);
    // A signed decimal number after optional blanks (like "%ld"), saturated
    // to the 32-bit range.
    bool number(std::int32_t& out);
    [[nodiscard]] std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// Case-insensitive comparison of two ASCII texts.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace sx::textscan
