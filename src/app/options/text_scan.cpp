/*
 * Parses option value texts into 32-bit integers. optionNumber reads a whole value, while Scanner
 * consumes a text step by step for the position and font readers. Both limit out-of-range decimals
 * through decimalMagnitude and clamping rather than wrapping.
 */
#include "app/options/text_scan.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace sx::textscan {

namespace {

bool isDecimal(char c) {
    return c >= '0' && c <= '9';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Decimal digits at the start of `text`, saturated; `used` gets how many.
std::int64_t decimalMagnitude(std::string_view text, std::size_t& used) {
    std::int64_t magnitude = 0;
    used = 0;
    while (used < text.size() && isDecimal(text[used])) {
        // Capping at kMax + 1 keeps the 64-bit product far from overflow and still lets
        // "-2147483648" reach INT32_MIN after negation; "3000000000" stops at 2147483648 and
        // clamps to INT32_MAX.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[used] - '0'), kMax + 1);
        ++used;
    }
    return magnitude;
}

} // namespace

std::int32_t optionNumber(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        // Extra digits keep the value at 0xFFFFFFFF, which the cast then gives as -1; "0x80000000"
        // gives INT32_MIN and "0x" alone gives 0.
        for (std::size_t i = 2; i < text.size() && hexDigit(text[i]) >= 0; ++i)
            value = std::min<std::uint64_t>(value * 16 + hexDigit(text[i]), 0xFFFFFFFFu);
        // The file writes values as unsigned 32-bit hexadecimal numbers.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    // Unlike Scanner::number, no blanks are skipped and '+' is not accepted: "+5" finds no digits
    // and gives 0.
    const bool negative = !text.empty() && text[0] == '-';
    std::size_t used = 0;
    const std::int64_t magnitude = decimalMagnitude(text.substr(negative ? 1 : 0), used);
    return static_cast<std::int32_t>(std::clamp(negative ? -magnitude : magnitude, kMin, kMax));
}

bool Scanner::literal(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
}

bool Scanner::number(std::int32_t& out) {
    // Works on a copy, so on failure rest_ keeps any blanks and sign it skipped; " -12,3" gives
    // -12 and leaves ",3".
    std::string_view text = rest_;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::size_t used = 0;
    const std::int64_t magnitude = decimalMagnitude(text, used);
    if (used == 0) return false;
    out = static_cast<std::int32_t>(std::clamp(negative ? -magnitude : magnitude, kMin, kMax));
    rest_ = text.substr(used);
    return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace sx::textscan
