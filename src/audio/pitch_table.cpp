/*
 * Builds once a table of whole-Hz rates for 127 notes at 16 finetunes, each row a geometric
 * series, and looks rates up with clamped indices; nearestNote searches only the first 72 notes.
 */
#include "audio/pitch_table.h"

#include <algorithm>
#include <cstdlib>

namespace sx {

PitchTable::PitchTable() {
    for (int r = 0; r < kFinetunes; ++r) {
        // One finetune step is an eighth of the first semitone's difference,
        // added at note 0 and scaled with the note.
        double rate = (r - 8) * 7.778532836 + 1046.502261;
        // At finetune 0, index 0 is 1046.50, stored as 1046, and index 1 is about 1108.73, stored
        // as 1108.
        for (int n = 0; n < kNotes; ++n) {
            rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(n)] =
                static_cast<std::uint32_t>(rate);
            rate *= 1.059463094;
        }
    }
}

const PitchTable& PitchTable::instance() {
    static const PitchTable table;
    return table;
}

std::uint32_t PitchTable::rate(int note, int finetune) const {
    const auto n = static_cast<std::size_t>(std::clamp(note, 0, kNotes - 1));
    const auto r = static_cast<std::size_t>(std::clamp(finetune, -8, 7) + 8);
    return rows_[r][n];
}

int nearestNote(std::uint32_t rate, int* finetune) {
    constexpr int kClassicNotes = PitchTable::kClassicNotes;
    const PitchTable& table = PitchTable::instance();
    int n = 0;
    while (n <= kClassicNotes - 2) {
        const std::uint32_t low = table.rate(n, 0);
        const std::uint32_t high = table.rate(n + 1, 0);
        // Stops at the first note whose midpoint with the next is above the rate; a rate at or
        // above the last midpoint gives note 72.
        if (rate < low + (high - low) / 2) break;
        ++n;
    }
    if (finetune != nullptr) {
        std::int64_t best = 100000;
        // Ties keep the lower finetune; if no difference is under 100000, *finetune is left as it
        // was.
        for (int ft = -8; ft <= 7; ++ft) {
            const std::int64_t difference = std::llabs(std::int64_t{table.rate(n, ft)} - rate);
            if (difference < best) {
                best = difference;
                *finetune = ft;
            }
        }
    }
    return n + 1;
}

} // namespace sx
