#pragma once
// A small PP20 packer for tests: greedy matching, literal runs and
// back-references of every length code, so that unpackers can be checked
// against data whose original is known.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sx::test {

// The four offset widths (bits) of the match-length codes 0..3.
using PP20Widths = std::array<std::uint8_t, 4>;

// Packs `data` (at most 16 MiB - 1 bytes) into a whole PP20 file whose
// length is a multiple of 4, as the Amiga packer writes it.
std::vector<std::uint8_t> packPP20(std::span<const std::uint8_t> data,
                                   PP20Widths widths = {9, 10, 12, 13});

// A PP20 file from a bit sequence given in the order the unpacker reads
// it (one 0/1 value per element), with any stated length: for building
// damaged files.
std::vector<std::uint8_t> assemblePP20(const std::vector<std::uint8_t>& bits, PP20Widths widths,
                                       std::uint32_t statedLength);

} // namespace sx::test
