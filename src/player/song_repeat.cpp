#include "player/song_repeat.h"

namespace sx {

std::size_t SongRepeat::Hash::operator()(const LineState& s) const noexcept {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint64_t value) {
        h ^= value;
        h *= 1099511628211ull;
    };
    mix(s.section);
    mix(s.sequence);
    mix(s.position);
    mix(s.block);
    mix(static_cast<std::uint32_t>(s.line));
    mix(static_cast<std::uint32_t>(s.loopCount));
    mix(static_cast<std::uint32_t>(s.loopStart));
    return static_cast<std::size_t>(h);
}

bool SongRepeat::lineRead(const LineState& state) {
    // The first read of a line is the first pass; the repeating part has
    // been heard `passes` times when one of its lines comes up once more.
    return ++reads_[state] > passes_;
}

} // namespace sx
