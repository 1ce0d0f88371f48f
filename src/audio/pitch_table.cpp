#include "audio/pitch_table.h"

#include <algorithm>

namespace sx {

PitchTable::PitchTable() {
    for (int r = 0; r < kFinetunes; ++r) {
        // One finetune step is an eighth of the first semitone's difference,
        // added at note 0 and scaled with the note.
        double rate = (r - 8) * 7.778532836 + 1046.502261;
        for (int n = 0; n < kNotes; ++n) {
            rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(n)] =
                static_cast<std::uint16_t>(rate);
            rate *= 1.059463094;
        }
    }
}

const PitchTable& PitchTable::instance() {
    static const PitchTable table;
    return table;
}

std::uint16_t PitchTable::rate(int note, int finetune) const {
    const auto n = static_cast<std::size_t>(std::clamp(note, 0, kNotes - 1));
    const auto r = static_cast<std::size_t>(std::clamp(finetune, -8, 7) + 8);
    return rows_[r][n];
}

} // namespace sx
