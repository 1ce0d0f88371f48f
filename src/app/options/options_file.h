#pragma once
// The options file: a header line, one "name = value" line per saved row
// (text-valued rows write their own forms), and "#End"; lines end in CR LF
// when written, and a bare LF is accepted when read.

#include "app/options/plain_file.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sx {

class Options;

inline constexpr std::string_view kOptionsHeader = "#Sonorix_options";
inline constexpr std::string_view kOptionsEnd = "#End";
inline constexpr std::string_view kNotValidConfigText =
    "File \"%s\" is not a valid Sonorix config file.";
// The four bytes that open a programmable keys file.
inline constexpr std::string_view kProgrammableKeysMagic = "SXK1";
// Longest line held; the character after it is dropped and the line ends.
inline constexpr std::size_t kMaxOptionsLine = 299;
// Longest option name taken from a line.
inline constexpr std::size_t kMaxOptionName = 280;

// The whole file as it is written.
std::string formatOptionsFile(const Options& options);

// Reads option lines into the table. Rows set before a failure stay set.
// Throws the not-valid error (with `fileName`) when no header was seen.
void readOptionsStream(Options& options, ByteSource& source, std::string_view fileName);

// Reads a file; a file that starts with "SXK1" goes to the table's
// programmable keys reader instead (without one it is not a valid file).
void readOptionsFile(Options& options, const std::string& path);
void writeOptionsFile(const Options& options, const std::string& path);

} // namespace sx
