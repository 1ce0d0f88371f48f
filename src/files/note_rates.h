#pragma once
// The playback rates of the pitch table, as the module format needs them
// for an instrument's default pitch byte.

#include <cstdint>

namespace sx {

// The rate in Hz of note index 0..71 at finetune -8..7 (clamped).
[[nodiscard]] std::uint16_t pitchTableRate(int note, int finetune);

// The default pitch byte of a default frequency: 0 for none, otherwise
// 1 + the nearest note 0..71 at finetune 0.
[[nodiscard]] std::uint8_t defaultPitchByte(std::uint32_t frequency);
// The default frequency of a default pitch byte at a finetune.
[[nodiscard]] std::uint32_t frequencyOfPitchByte(std::uint8_t pitch, int finetune);

} // namespace sx
