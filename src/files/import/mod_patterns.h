#pragma once
// The cells of a MOD pattern: 64 lines × channels × 4 bytes.

#include <cstdint>
#include <span>

namespace sx {

class Block;
class EffectTally;

inline constexpr int kModPatternLines = 64;

// Converts one pattern's bytes (64 × the block's tracks × 4) into the block's
// notes and page 0; counts its effects into `tally` when given one.
void convertModPattern(std::span<const std::uint8_t> cells, Block& block,
                       EffectTally* tally = nullptr);

} // namespace sx
