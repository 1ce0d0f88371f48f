#pragma once
// How far a render has come, as the progress line's bar shows it: by the
// entries of the playing sequence, or by frames against a frame limit. The
// bar never runs backwards (a second pass or the fade after a repeat
// starts the entries again) and is full on the render's last block.

#include "player/song_recorder.h"

#include <cstdint>

namespace sx::cli {

struct RenderStep {
    std::uint32_t position = 0; // the playing sequence entry being played
    std::uint32_t entries = 1;  // of that sequence
    std::uint64_t frames = 0;   // written so far
    RecordEnd end = RecordEnd::Requested;
};

class RenderProgressMeter {
public:
    explicit RenderProgressMeter(const RecordSettings& settings);
    // The bar's fill in thousandths after this step.
    std::uint32_t update(const RenderStep& step);

private:
    std::uint32_t passes_;         // of the entries (the song's repeats asked for)
    std::uint64_t frameLimit_ = 0; // measured by frames instead
    std::uint32_t wraps_ = 0;      // times the entries started again
    std::uint32_t lastPosition_ = 0;
    std::uint32_t permille_ = 0;
};

} // namespace sx::cli
