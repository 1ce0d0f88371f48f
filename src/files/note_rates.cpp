#include "files/note_rates.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

constexpr int kNotes = 127;       // notes 1..127
constexpr int kClassicNotes = 72; // what a default pitch byte names
constexpr int kFinetunes = 16;

using Table = std::array<std::array<std::uint32_t, kNotes>, kFinetunes>;

// Row r is finetune r - 8: the base rate moves by an eighth of the first
// semitone's difference per step, and every note is the one below times
// the semitone ratio, multiplied up in double precision from note 0 (the
// player's table, audio/pitch_table.h, is the same series).
Table buildTable() {
    Table table{};
    for (int row = 0; row < kFinetunes; ++row) {
        double rate = (row - 8) * 7.778532836 + 1046.502261;
        for (int n = 0; n < kNotes; ++n) {
            table[row][n] = static_cast<std::uint32_t>(rate);
            rate *= 1.059463094;
        }
    }
    return table;
}

const Table& table() {
    static const Table instance = buildTable();
    return instance;
}

int nearestBelow(std::uint32_t frequency, int notes) {
    int n = 0;
    while (n < notes - 1) {
        const std::uint32_t low = pitchTableRate(n, 0);
        const std::uint32_t high = pitchTableRate(n + 1, 0);
        if (frequency < low + (high - low) / 2) break;
        ++n;
    }
    return n;
}

} // namespace

std::uint32_t pitchTableRate(int note, int finetune) {
    return table()[std::clamp(finetune, -8, 7) + 8][std::clamp(note, 0, kNotes - 1)];
}

std::uint8_t defaultPitchByte(std::uint32_t frequency) {
    if (frequency == 0) return 0;
    return static_cast<std::uint8_t>(nearestBelow(frequency, kClassicNotes) + 1);
}

std::uint32_t frequencyOfPitchByte(std::uint8_t pitch, int finetune) {
    if (pitch == 0) return 0;
    return pitchTableRate(std::min<int>(pitch, kClassicNotes) - 1, finetune);
}

int nearestNoteIndex(std::uint32_t frequency) {
    return nearestBelow(frequency, kNotes);
}

} // namespace sx
