#pragma once
// Playback rates of the 72 notes (6 octaves from 1046 Hz) at the 16
// finetunes -8..+7.

#include <array>
#include <cstdint>

namespace sx {

class PitchTable {
public:
    static constexpr int kNotes = 72;
    static constexpr int kFinetunes = 16;

    // The table in force (built once).
    static const PitchTable& instance();

    // Note 0..71, finetune -8..+7 (both clamped).
    [[nodiscard]] std::uint16_t rate(int note, int finetune) const;

private:
    PitchTable();
    std::array<std::array<std::uint16_t, kNotes>, kFinetunes> rows_{};
};

// The 1-based note 1..72 nearest to the rate, and optionally the best
// finetune for it.
[[nodiscard]] int nearestNote(std::uint32_t rate, int* finetune = nullptr);

} // namespace sx
