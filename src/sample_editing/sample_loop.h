#pragma once
// An instrument's loop as the sample editor moves it: with frames deleted or
// inserted, with a sample that changes length, and the loop commands (mark,
// snapshot, zero search, erase around the loop).

#include <cstdint>
#include <optional>

namespace sx {

class Instrument;
class SampleData;

// A loop shorter than this is no loop for the editing commands.
inline constexpr std::uint32_t kShortestLoop = 4;

// Frames s..e are deleted: a loop after them moves down, a loop around
// them shrinks, a loop they cut into is cleared (only loops longer than 3
// frames that end after s are touched).
void moveLoopForDelete(Instrument& record, std::uint32_t s, std::uint32_t e);
// n frames are inserted before frame c: a loop starting at or after c moves
// up, a loop around c grows.
void moveLoopForInsert(Instrument& record, std::uint32_t c, std::uint32_t n);
// The sample became `length` frames long: the loop is kept inside it, as
// the module's loop setter would (cleared when it no longer fits).
void fitLoop(Instrument& record, std::uint32_t length);
// The sample was stretched or squeezed from `from` to `to` frames: the loop
// keeps its place in the sound.
void scaleLoop(Instrument& record, std::uint32_t from, std::uint32_t to);

// The loop set to start..start+length-1 of a sample of `length` frames and
// switched on (the module's loop rules: at least 4 frames, inside the
// sample; otherwise the loop is cleared).
void setLoop(Instrument& record, std::uint32_t sampleLength, std::uint32_t start,
             std::uint32_t length);

// The loop start moved to `start` with its end kept (the module's rules:
// a start beyond length - 4 clears the loop).
void moveLoopStart(Instrument& record, std::uint32_t sampleLength, std::uint32_t start);

// The loop commands' zero searches on channel 0: "In" moves both ends
// inwards to the next zero value, "Out" outwards.
enum class ZeroSearch { In, Out };
void findZeros(Instrument& record, const SampleData& data, ZeroSearch direction);

// The zero crossing nearest to `frame` on a channel, at most `reach` frames
// away: a frame whose value is 0, or the first frame after a change of
// sign. Nothing when there is none in reach.
[[nodiscard]] std::optional<std::uint32_t>
nearestZeroCrossing(const SampleData& data, int channel, std::uint32_t frame, std::uint32_t reach);

// Frames before the loop start, or from the loop end to the last frame:
// what Erase Area Before/After Loop deletes (nullopt: nothing to erase).
struct FrameSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
[[nodiscard]] std::optional<FrameSpan> areaBeforeLoop(const Instrument& record);
[[nodiscard]] std::optional<FrameSpan> areaAfterLoop(const Instrument& record,
                                                     std::uint32_t length);

} // namespace sx
