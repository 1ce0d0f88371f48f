#pragma once
// FastTracker 2 pattern data and effects.

#include "model/cells.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sx {

class Block;
class EffectTally;
class XmKeyMaps;

// The pan (−16..16) of each slot's sample by instrument number 1..63, which
// a cell naming the instrument sets on its track; none where nothing is set.
using XmSlotPans = std::array<std::optional<std::int8_t>, 64>;

// An XM note as our note: 1..12 unchanged, 13..96 lowered by an octave (the
// player folds notes above its pitch table down by octaves), 97 (key off)
// as note-off; anything else 0 (nothing stored).
[[nodiscard]] std::uint8_t convertXmNote(std::uint8_t note);

// The volume column; empty when it has no counterpart.
[[nodiscard]] std::optional<CommandCell> convertXmVolume(std::uint8_t volume);

// An effect type and parameter after effect memory has been applied (a
// packed cell without a parameter gives 0); empty when it has no
// counterpart.
[[nodiscard]] std::optional<CommandCell> convertXmEffect(std::uint8_t type, std::uint8_t parameter);

// Decodes one pattern's packed data into a block with two pages: notes,
// page 0 volume column, page 1 effects. Cells of channels beyond the block
// are read and dropped; the data ending early leaves the rest empty. Each
// note's instrument number is the slot its instrument's key map gives for
// it; a note without one that needs another slot of the channel's
// instrument than the one in force gets that slot's number. A cell naming
// an instrument sets the track's pan to its sample's, as Fast Tracker 2
// does: a pan command is placed beside it (on a third page when both
// columns are taken) unless the cell pans itself or the track is known to
// be there already.
// Counts the effects into `tally` when given one.
void decodeXmPattern(std::span<const std::uint8_t> data, Block& block, int channels,
                     const XmKeyMaps& keyMaps, const XmSlotPans& pans,
                     EffectTally* tally = nullptr);

// Marks the instrument numbers that the cells of the first `lines` rows name.
void markXmInstruments(std::span<const std::uint8_t> data, int lines, int channels,
                       std::array<bool, 256>& named);
// Whether a cell of the first `lines` rows sets a pan (effect 8, volume
// column Cx).
[[nodiscard]] bool xmPatternPans(std::span<const std::uint8_t> data, int lines, int channels);

} // namespace sx
