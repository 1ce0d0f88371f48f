#pragma once
// Cut-and-paste editing of a sample: copying frames into a copy buffer,
// deleting, inserting, overwriting, clearing, chopping, trimming silence and
// adding silence. Each works on a sample and its instrument record (whose
// loop moves with the frames) and returns the new data, or null when it
// changes nothing; the caller swaps the result into the slot.

#include "sample_editing/sample_range.h"

#include <cstdint>
#include <memory>

namespace sx {

class Instrument;
class SampleData;

// Frames s..e of the selected channels as a new sample of the same width:
// stereo only when the sample is stereo and both channels are selected.
[[nodiscard]] std::unique_ptr<SampleData> copySelection(const SampleData& data,
                                                        const SampleRange& range);

// Deletes frames range.first..range.last. Nothing happens when fewer than 2
// frames would remain. With one channel of a stereo sample only that
// channel's later frames move down (the length stays, the end is zeroed);
// otherwise the loop moves or shrinks with the frames, or is cleared when
// the deletion cuts into it. `cursor` becomes the first deleted frame (or
// the new last frame).
[[nodiscard]] std::unique_ptr<SampleData> deleteFrames(const SampleData& data, Instrument& record,
                                                       const SampleRange& range,
                                                       std::uint32_t& cursor);

// Inserts `buffer` (converted to the sample's channels) before frame
// `cursor`; a loop after it moves up, a loop around it grows.
[[nodiscard]] std::unique_ptr<SampleData> insertFrames(const SampleData& data, Instrument& record,
                                                       const SampleData& buffer,
                                                       std::uint32_t cursor);

// Writes the buffer's first frames over frames s..e (with no selection from
// s to the last frame), on the selected channels.
void overwriteFrames(SampleData& data, const SampleRange& range, const SampleData& buffer);

// Sets every selected value to 0.
void clearFrames(SampleData& data, const SampleRange& range);

// Keeps only frames s..e (when e > s + 1); the loop is cleared.
[[nodiscard]] std::unique_ptr<SampleData> keepFrames(const SampleData& data, Instrument& record,
                                                     std::uint32_t s, std::uint32_t e);

// A frame is loud when any channel's value is above 1024 or below -1024.
inline constexpr std::int32_t kSilenceThreshold = 1024;
// Keeps the frames from the first to the last loud frame.
[[nodiscard]] std::unique_ptr<SampleData> removeSilence(const SampleData& data, Instrument& record);

// "Add Workspace": `frames` frames of silence at the end, or at the start
// (the loop moves up with the sound). 0 frames does nothing.
[[nodiscard]] std::unique_ptr<SampleData> addSilence(const SampleData& data, Instrument& record,
                                                     std::uint64_t frames, bool atStart);

// Freehand drawing: frames from..to of a channel (either order) take the
// values of a straight line from one value to the other (limited to the
// sample's frames).
void drawLine(SampleData& data, int channel, std::uint32_t from, std::int16_t fromValue,
              std::uint32_t to, std::int16_t toValue);

// The 8-frame 8-bit tuning tone: one cycle of a sine.
[[nodiscard]] std::unique_ptr<SampleData> makeTuningTone();

} // namespace sx
