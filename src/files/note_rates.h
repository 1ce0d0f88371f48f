#pragma once
// The playback rates of the pitch table, as the module format and the
// importers need them: the default pitch byte of an instrument names one of
// the classic 72 notes; importers tune samples against all 127.

#include <cstdint>

namespace sx {

// The rate in Hz of note index 0..126 at finetune -8..7 (both clamped).
[[nodiscard]] std::uint32_t pitchTableRate(int note, int finetune);

// The default pitch byte of a default frequency: 0 for none, otherwise
// 1 + the nearest note 0..71 at finetune 0.
[[nodiscard]] std::uint8_t defaultPitchByte(std::uint32_t frequency);
// The default frequency of a default pitch byte at a finetune.
[[nodiscard]] std::uint32_t frequencyOfPitchByte(std::uint8_t pitch, int finetune);
// The note index 0..126 whose rate at finetune 0 lies nearest (by the
// midpoints between neighbours, as the pitch byte is found).
[[nodiscard]] int nearestNoteIndex(std::uint32_t frequency);

} // namespace sx
