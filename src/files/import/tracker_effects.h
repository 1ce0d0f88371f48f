#pragma once
// Conversions of tracker effects into our player commands that more than
// one importer needs.

#include "model/cells.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sx {

class EffectTally;

// A command cell with a level high byte and, for commands that take it
// there, a level low byte.
[[nodiscard]] constexpr CommandCell makeCommand(std::uint8_t command, std::uint8_t levelHigh,
                                                std::uint8_t levelLow = 0) {
    CommandCell cell;
    cell.command = command;
    cell.levelHigh = levelHigh;
    cell.levelLow = levelLow;
    return cell;
}

// The fine slides of the trackers, once on the first tick of the line. A
// fine slide moves by `amount` whole slide units (an Amiga period, or a
// sixteenth of a semitone with linear slides), an extra fine slide by a
// quarter of that (the second data byte's 64 of 256).
[[nodiscard]] CommandCell fineSlide(bool up, unsigned amount);
[[nodiscard]] CommandCell extraFineSlide(bool up, unsigned amount);

// The extended effect Exy of MOD and XM (x selects, y is the amount).
[[nodiscard]] std::optional<CommandCell> convertExtendedEffect(std::uint8_t argument);

// Counts a MOD or XM effect 0..F (and XM's letters beyond) into the tally:
// read when it is an effect at all, dropped when it was not converted and
// is more than a no-op (E90, ED0). `format` starts the name ("XM ").
void tallyModEffect(EffectTally& tally, std::string_view format, std::uint8_t effect,
                    std::uint8_t argument, bool converted);

// A MOD effect 0..F with its argument; empty when it has no counterpart.
// F00 stops the song, as it did in the trackers that wrote these files.
[[nodiscard]] std::optional<CommandCell> convertModEffect(std::uint8_t effect,
                                                          std::uint8_t argument);

// Pans of the trackers as our track pan −16..16 (hard left to hard right),
// rounded to the nearest step:
// 0..255 with 128 the middle (XM's panning, IT's X);
[[nodiscard]] int panOfByte(std::uint8_t pan);
// 0..15 in the low nibble, 0 hard left and 15 hard right (S3M's pan
// positions and S8x, IT's S8x);
[[nodiscard]] int panOfNibble(std::uint8_t position);
// 0..64 with 32 the middle (IT's channel, volume-column and default pans).
[[nodiscard]] int panOf64(std::uint8_t pan);
// Command 2E setting the track's pan −16..16.
[[nodiscard]] CommandCell trackPanCommand(int pan);

// The note of an Amiga period: the first of the 36 periods from 856 down
// to 113 that is not above it gives note index + 25; 0 or below 113 gives
// no note (0).
[[nodiscard]] std::uint8_t noteFromPeriod(unsigned period);

} // namespace sx
