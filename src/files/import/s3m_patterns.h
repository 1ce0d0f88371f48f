#pragma once
// Scream Tracker 3 pattern data and effects.

#include "model/cells.h"

#include <cstdint>
#include <optional>
#include <span>

namespace sx {

class Block;
class EffectTally;
class OrderSequence;

inline constexpr int kS3mPatternLines = 64;
inline constexpr std::uint8_t kS3mNoteCut = 0xFE; // "^^"

// An S3M note byte as our note: octave in the high nibble, semitone in the
// low one; 0x40 ("C-4") gives 37. Note cut ("^^", 0xFE) silences the note
// at once: a note-off, which with an imported sample's decay of 0 stops it.
// Empty (0xFF) and notes of octave 0 give 0 (nothing stored).
[[nodiscard]] std::uint8_t convertS3mNote(std::uint8_t note);

// An S3M effect (1 = 'A') with its argument, after effect memory has been
// applied; empty when it has no counterpart.
[[nodiscard]] std::optional<CommandCell> convertS3mEffect(std::uint8_t effect,
                                                          std::uint8_t argument);

// Decodes one packed pattern (without its length word) into a block of 64
// lines with two pages: notes, page 0 effects, page 1 volumes. Channels not
// below channelCount are read and dropped; position jumps go to where their
// order plays in `orders`. Returns the highest channel that stored
// something, or −1. Counts the effects into `tally` when given one.
int decodeS3mPattern(std::span<const std::uint8_t> data, Block& block, int channelCount,
                     const OrderSequence& orders, EffectTally* tally = nullptr);

} // namespace sx
