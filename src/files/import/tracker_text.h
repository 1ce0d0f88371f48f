#pragma once
// Names and texts in tracker modules are fixed-width byte fields in the
// character set of the tracker that wrote them: DOS trackers use the OEM
// code page (437), everything else is read as the Windows ANSI code page
// (1252). The model keeps UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sx {

// The bytes up to the first zero, converted from code page 437.
std::string textFromOem(std::span<const std::uint8_t> bytes);
// Model text as code page 437 bytes; a character the code page lacks
// becomes '?'.
std::string textToOem(std::string_view text);
// The bytes up to the first zero, converted from code page 1252.
std::string textFromAnsi(std::span<const std::uint8_t> bytes);
// Drops trailing blanks.
std::string withoutTrailingBlanks(std::string text);
// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string limitUtf8(std::string text, std::size_t maxBytes);

} // namespace sx
