#pragma once
// A masked cell as one line of text, for the cell-and-mask fields of the
// Find & Replace and Programmable Keys windows: "C-3 01 0C 4000" (note,
// instrument, command, level), where "???" in place of the note and "?" in
// place of a hex digit mark the parts that do not take part.

#include "tracker_editing/range_basics.h"

#include <optional>
#include <string>
#include <string_view>

namespace sx {

std::string maskedCellText(const MaskedCell& cell);
// Reads the text back; blanks may be left out or added anywhere. None when
// the text is not a note (or "---", "-|-", "???") and eight hex digits or
// question marks; an instrument number above 3F is refused too.
std::optional<MaskedCell> parseMaskedCell(std::string_view text);

} // namespace sx
