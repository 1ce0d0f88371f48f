/*
 * Fills a block from one MOD pattern, line by line and track by track, from 4-byte cells. For each
 * cell it turns the 12-bit period into a note, joins the instrument from two nibbles and converts
 * the effect onto page 0. When a tally is given, each effect is counted in it.
 */
#include "files/import/mod_patterns.h"

#include "files/import/effect_tally.h"
#include "files/import/tracker_effects.h"
#include "model/block.h"

namespace sx {

void convertModPattern(std::span<const std::uint8_t> cells, Block& block, EffectTally* tally) {
    std::size_t at = 0;
    for (int line = 0; line < kModPatternLines && line < block.lines(); ++line) {
        for (int track = 0; track < block.tracks(); ++track, at += 4) {
            // A pattern shorter than the block's tracks need ends the conversion here; cells
            // already written stay as they are.
            if (at + 4 > cells.size()) return;
            const std::uint8_t b0 = cells[at], b1 = cells[at + 1], b2 = cells[at + 2],
                               b3 = cells[at + 3];
            NoteCell& note = block.note(line, track);
            // Example: b0 = 0x03, b1 = 0x58 gives period 0x358 = 856, which is note 25.
            note.note = noteFromPeriod(((b0 << 8) | b1) & 0xFFF);
            // Instruments 16..31 keep their high bit in the top of b0.
            note.instrument = static_cast<std::uint8_t>((b2 >> 4) + ((b0 & 0x90) != 0 ? 16 : 0));
            const auto command = convertModEffect(b2 & 15, b3);
            // Only converted effects overwrite page 0; an effect with no counterpart leaves the
            // cell as it was.
            if (command) block.command(line, track, 0) = *command;
            if (tally != nullptr) tallyModEffect(*tally, "MOD ", b2 & 15, b3, command.has_value());
        }
    }
}

} // namespace sx
