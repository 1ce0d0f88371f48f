#include "files/note_rates.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

constexpr int kNotes = 72;
constexpr int kFinetunes = 16;

using Table = std::array<std::array<std::uint16_t, kNotes>, kFinetunes>;

// Row r is finetune r - 8: the base rate moves by an eighth of the first
// semitone's difference per step, and every note is the one below times
// the semitone ratio, multiplied up in double precision from note 0.
Table buildTable() {
    Table table{};
    for (int row = 0; row < kFinetunes; ++row) {
        double rate = (row - 8) * 7.778532836 + 1046.502261;
        for (int n = 0; n < kNotes; ++n) {
            // The top notes of the highest finetunes pass 65535 Hz; they
            // stay at the highest rate a u16 holds instead of overflowing.
            table[row][n] = static_cast<std::uint16_t>(std::min(rate, 65535.0));
            rate *= 1.059463094;
        }
    }
    return table;
}

const Table& table() {
    static const Table instance = buildTable();
    return instance;
}

} // namespace

std::uint16_t pitchTableRate(int note, int finetune) {
    return table()[std::clamp(finetune, -8, 7) + 8][std::clamp(note, 0, kNotes - 1)];
}

std::uint8_t defaultPitchByte(std::uint32_t frequency) {
    if (frequency == 0) return 0;
    int n = 0;
    while (n < kNotes - 1) {
        const std::uint32_t low = pitchTableRate(n, 0);
        const std::uint32_t high = pitchTableRate(n + 1, 0);
        if (frequency < low + (high - low) / 2) break;
        ++n;
    }
    return static_cast<std::uint8_t>(n + 1);
}

std::uint32_t frequencyOfPitchByte(std::uint8_t pitch, int finetune) {
    if (pitch == 0) return 0;
    return pitchTableRate(pitch - 1, finetune);
}

} // namespace sx
