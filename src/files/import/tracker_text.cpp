/*
 * Converts the fixed-width text fields of tracker modules between the DOS code page 437 and the
 * UTF-8 kept in the model, and trims or shortens the results. Reading stops at the first zero byte
 * and passes bytes below 0x80 through unchanged. textToOem works the other way: it decodes each
 * UTF-8 sequence and searches the high-byte table for it.
 */
#include "files/import/tracker_text.h"

#include "app/text.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

// Unicode code points of bytes 0x80..0xFF in code page 437.
constexpr std::array<char16_t, 128> kOemHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Appends each byte as UTF-8 up to the first zero byte; `high` maps bytes 0x80..0xFF to a code
// point.
template <typename HighByte>
std::string convert(std::span<const std::uint8_t> bytes, HighByte high) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte == 0) break;
        appendUtf8(out, byte < 0x80 ? char32_t{byte} : high(byte));
    }
    return out;
}

} // namespace

std::string textToOem(std::string_view text) {
    const std::string valid = validText(text);
    std::string out;
    for (std::size_t i = 0; i < valid.size();) {
        const auto lead = static_cast<std::uint8_t>(valid[i]);
        // The lead byte gives the sequence length and the mask keeps its payload bits. For C3 A9
        // the length is 2, so c starts as 0x03 and then becomes 0x03 << 6 | 0x29 = 0xE9.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound on i stops the loop at the end of the text when the last sequence is cut
        // short.
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < valid.size(); ++k)
            c = c << 6 | (static_cast<std::uint8_t>(valid[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const auto found = std::find(kOemHigh.begin(), kOemHigh.end(), static_cast<char16_t>(c));
        // The table holds 16-bit values, so a code point above 0xFFFF is refused even if its
        // truncated cast matched. A match at index k becomes byte 0x80 + k.
        out += c <= 0xFFFF && found != kOemHigh.end()
                   ? static_cast<char>(0x80 + (found - kOemHigh.begin()))
                   : '?';
    }
    return out;
}

std::string textFromOem(std::span<const std::uint8_t> bytes) {
    return convert(bytes, [](std::uint8_t byte) { return char32_t{kOemHigh[byte - 0x80]}; });
}

std::string textFromAnsi(std::span<const std::uint8_t> bytes) {
    // Only the bytes before the first zero reach the 1252 conversion, or all of them when there is
    // no zero.
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return textFromCodePage1252(bytes.first(static_cast<std::size_t>(zero - bytes.begin())));
}

std::string withoutTrailingBlanks(std::string text) {
    const auto end = text.find_last_not_of(' ');
    // Text that is empty or made only of blanks becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string limitUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte dropped. For "aé" (61 C3 A9) with maxBytes 2, text[2] is A9, so
    // cut steps back to 1 and only "a" remains.
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.erase(cut);
    return text;
}

} // namespace sx
