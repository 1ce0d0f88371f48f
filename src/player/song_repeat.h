#pragma once
// Where a song comes back to a line it already played in the same state:
// the same place in the play order (section, playing sequence, entry, block
// and line) with the same block loop in progress (its remaining count, and
// its start line while it runs). From such a line on the player does what
// it already did, so that is where a song that repeats for ever has been
// heard whole. The player asks at every line it reads; renders use the
// answer to end where the music ends.
//
// The table grows with the lines played, so the player keeps one only for
// renders, and counts the lines a fill read after the fill (never inside it).

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace sx {

struct LineState {
    std::uint32_t section = 0;
    std::uint32_t sequence = 0;
    std::uint32_t position = 0;
    std::uint32_t block = 0;
    std::int32_t line = 0;
    // The block loop (command 16): the repetitions left, and the line it
    // jumps back to while they are not 0 (-1 when no loop runs).
    std::int32_t loopCount = 0;
    std::int32_t loopStart = -1;
    bool operator==(const LineState&) const = default;
};

class SongRepeat {
public:
    // `passes`: how often the part that repeats is to be heard (1 or more).
    explicit SongRepeat(std::uint32_t passes) : passes_(passes < 1 ? 1 : passes) {}

    // Counts a line about to be read; true when that line in that state now
    // begins one pass more than asked for: the end of the last pass.
    bool lineRead(const LineState& state);

private:
    struct Hash {
        std::size_t operator()(const LineState& s) const noexcept;
    };
    std::unordered_map<LineState, std::uint32_t, Hash> reads_;
    std::uint32_t passes_;
};

} // namespace sx
