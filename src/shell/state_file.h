#pragma once
// The small files the program keeps in its state folder (recent files,
// window places): a line each, written whole through a temporary file so
// that a crash while writing leaves the old file, never half of one.

#include <filesystem>
#include <span>
#include <string>

namespace sx {

// Writes the lines to `file` (its folder made when missing). A failure
// leaves the old file as it was; these files are a convenience, so it is
// not reported.
void writeStateLines(const std::filesystem::path& file, std::span<const std::string> lines);

} // namespace sx
