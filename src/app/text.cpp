/*
 * Converts between 8-bit byte strings and UTF-8 model text. characterOfByte and byteOfCharacter
 * map single bytes to code points and back through the 32-entry kHighControls table. decodeAt
 * recognises one well-formed UTF-8 sequence, and forEachCharacter walks the bytes with it, taking
 * any byte that does not start such a sequence as one code page 1252 character. Validation,
 * repair, truncation, counting and the code page converters are all built on that walk and on
 * appendUtf8, so they repair invalid bytes the same way.
 */
#include "app/text.h"

#include <array>
#include <optional>

namespace sx {

namespace {

// Code page 1252 differs from Latin-1 only in 0x80..0x9F; its five unused
// positions (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 code points.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up equal their code points, e.g. 0xE9 gives U+00E9.
char32_t characterOfByte(std::uint8_t byte) {
    if (byte < 0x80 || byte >= 0xA0) return byte;
    return kHighControls[byte - 0x80];
}

// Code points 0x80..0x9F other than the five kept in the table are absent, so U+0080 gives nothing
// and textToCodePage1252 writes '?'.
std::optional<std::uint8_t> byteOfCharacter(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

struct Decoded {
    char32_t character;
    std::size_t length;
};

// The well-formed UTF-8 sequence at `at`, or nothing.
std::optional<Decoded> decodeAt(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return Decoded{c, length};
}

// Calls fn(character) for every character of the bytes, repairing as
// validText() does; stops early when fn returns false.
template <typename Fn> void forEachCharacter(std::string_view bytes, Fn&& fn) {
    // A failed decode advances one byte: C3 28 yields U+00C3 for C3 alone, then 28 decodes as '('.
    for (std::size_t at = 0; at < bytes.size();) {
        if (const auto decoded = decodeAt(bytes, at)) {
            if (!fn(decoded->character)) return;
            at += decoded->length;
        } else {
            if (!fn(characterOfByte(static_cast<std::uint8_t>(bytes[at])))) return;
            ++at;
        }
    }
}

} // namespace

std::string textFromCodePage1252(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Each byte becomes one to three UTF-8 bytes (the largest table entry is below 0x10000), so
    // the reservation is only a lower bound.
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes)
        appendUtf8(out, characterOfByte(byte));
    return out;
}

std::string textFromCodePage1252(std::string_view bytes) {
    return textFromCodePage1252(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string textToCodePage1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&](char32_t c) {
        out.push_back(static_cast<char>(byteOfCharacter(c).value_or('?')));
        return true;
    });
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto decoded = decodeAt(bytes, at);
        if (!decoded) return false;
        at += decoded->length;
    }
    return true;
}

std::string validText(std::string_view bytes) {
    // Valid input is copied unchanged. The reservation is just a guess, since each repaired byte
    // takes two or three.
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    forEachCharacter(bytes, [&](char32_t c) {
        appendUtf8(out, c);
        return true;
    });
    return out;
}

std::string boundedText(std::string_view bytes, std::size_t maxCharacters) {
    std::string out;
    std::size_t count = 0;
    forEachCharacter(bytes, [&](char32_t c) {
        // Checking before appending makes maxCharacters 0 give empty text and stops the walk at
        // the limit; "héllo" with 2 gives "hé", three bytes.
        if (count == maxCharacters) return false;
        appendUtf8(out, c);
        ++count;
        return true;
    });
    return out;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // Each byte that decodeAt rejects counts as one character.
    forEachCharacter(text, [&](char32_t) {
        ++count;
        return true;
    });
    return count;
}

// Chooses the sequence length by range, e.g. 0x20AC gives E2 82 AC. Expects a code point up to
// 0x10FFFF; within this file, values come from decodeAt or characterOfByte, which stay in range.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace sx
