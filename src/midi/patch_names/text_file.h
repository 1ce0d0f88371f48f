#pragma once
// Whole text files through the file layer, for the MIDI lists: read into
// memory (at most `limit` bytes, so a huge file costs no huge allocation)
// and written through a temporary file that replaces the target only when
// complete.

#include <cstdint>
#include <string>
#include <string_view>

namespace sx {

[[nodiscard]] std::string readTextFile(std::string_view path, std::uint64_t limit);
void writeTextFile(std::string_view path, std::string_view text);

} // namespace sx
