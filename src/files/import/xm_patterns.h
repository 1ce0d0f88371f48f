#pragma once
// FastTracker 2 pattern data and effects.

#include "model/cells.h"

#include <cstdint>
#include <optional>
#include <span>

namespace sx {

class Block;

// An XM note as our note: 1..12 unchanged, 13..83 lowered by an octave,
// 97 (key off) as note-off; anything else 0 (nothing stored).
[[nodiscard]] std::uint8_t convertXmNote(std::uint8_t note);

// The volume column; empty when it has no counterpart.
[[nodiscard]] std::optional<CommandCell> convertXmVolume(std::uint8_t volume);

// An effect type and parameter after effect memory has been applied.
// hasParameter is false when a packed cell carried the type alone.
[[nodiscard]] std::optional<CommandCell> convertXmEffect(std::uint8_t type, std::uint8_t parameter,
                                                         bool hasParameter);

// Decodes one pattern's packed data into a block with two pages: notes,
// page 0 volume column, page 1 effects. Cells of channels beyond the block
// are read and dropped; the data ending early leaves the rest empty.
void decodeXmPattern(std::span<const std::uint8_t> data, Block& block, int channels);

} // namespace sx
