#include "rate_tuning.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace sx {

namespace {

constexpr int kNotes = 72;
constexpr int kFinetunes = 16;

using PitchRows = std::array<std::array<std::uint16_t, kNotes>, kFinetunes>;

PitchRows buildPitchRows() {
    PitchRows rows{};
    for (int row = 0; row < kFinetunes; ++row) {
        // Each finetune step is an eighth of the first semitone, added at
        // note 0 and scaled with the note by repeated multiplication.
        double rate = (row - 8) * 7.778532836 + 1046.502261;
        for (int note = 0; note < kNotes; ++note) {
            rows[row][note] = static_cast<std::uint16_t>(rate);
            rate *= 1.059463094;
        }
    }
    return rows;
}

const PitchRows& pitchRows() {
    static const PitchRows rows = buildPitchRows();
    return rows;
}

} // namespace

std::uint16_t pitchTableRate(int note, int finetune) {
    note = std::clamp(note, 0, kNotes - 1);
    finetune = std::clamp(finetune, -8, 7);
    return pitchRows()[finetune + 8][note];
}

RateTuning tuningForRate(std::uint32_t hz) {
    int note = 0;
    while (note <= kNotes - 2) {
        const int here = pitchTableRate(note, 0);
        const int next = pitchTableRate(note + 1, 0);
        if (static_cast<std::int64_t>(hz) < here + (next - here) / 2) break;
        ++note;
    }
    int bestFinetune = 0;
    std::int64_t bestDistance = 100000;
    for (int finetune = -8; finetune <= 7; ++finetune) {
        const std::int64_t distance =
            std::llabs(static_cast<std::int64_t>(pitchTableRate(note, finetune)) - hz);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestFinetune = finetune;
        }
    }
    return {note + 1 - 37, bestFinetune};
}

} // namespace sx
