#pragma once
// Text in the model is UTF-8 that the program can always show, print as
// JSON and write back. Files hold 8-bit names: our module format stores
// them in code page 1252 (the Windows ANSI set the format was made with),
// file names and other foreign text may hold any bytes at all. These
// helpers turn such bytes into model text and back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sx {

// Every byte as its code page 1252 character. The five positions the code
// page leaves unused keep their C1 code points, so that every byte value
// has a character of its own and encoding gives the bytes back exactly.
std::string textFromCodePage1252(std::span<const std::uint8_t> bytes);
std::string textFromCodePage1252(std::string_view bytes);
// The text as code page 1252 bytes, one per character; a character the
// code page does not have becomes '?'. Invalid UTF-8 is first repaired as
// validText() does.
std::string textToCodePage1252(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view bytes);
// Bytes of unknown origin as valid UTF-8: well-formed sequences are kept;
// every other byte is read as its code page 1252 character.
std::string validText(std::string_view bytes);
// valid text cut to at most maxCharacters characters, never inside one.
std::string boundedText(std::string_view bytes, std::size_t maxCharacters);
// Appends a character as UTF-8.
void appendUtf8(std::string& out, char32_t c);
// The number of characters of valid UTF-8 text.
[[nodiscard]] std::size_t characterCount(std::string_view text);

} // namespace sx
