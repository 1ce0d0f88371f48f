/*
 * Checks that RenderProgressMeter turns each render step into a per-mille figure. The figure
 * follows the position in the playing sequence, the pass count or the frame limit, and it never
 * decreases.
 */
#include "cli/render_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace sx::cli {
namespace {

// One scenario: the record settings, the steps fed in order, and the figure expected after each
// step.
struct Case {
    const char* what;
    std::uint32_t repeatPasses;
    std::uint64_t maxFrames;
    std::vector<RenderStep> steps;
    std::vector<std::uint32_t> permille;
};

TEST(RenderProgressMeter, FollowsTheSongAndNeverRunsBackwards) {
    // With one pass, entries 0, 2 and 3 of 4 give 0, 500 and 750, the wrap back to entry 0 holds
    // 750 instead of falling, and SongRepeated gives 1000. With two passes each pass fills half
    // the bar, so entry 2 in the first pass is 250. A frame limit gives frames/limit, for example
    // 100 of 1000. A zero entry count still yields 0, and SongStopped jumps to 1000.
    const std::vector<Case> cases = {
        {"one pass through 4 entries, wrapping to entry 0 on the last block",
         1,
         0,
         {{0, 4, 0, RecordEnd::Requested},
          {2, 4, 0, RecordEnd::Requested},
          {3, 4, 0, RecordEnd::Requested},
          {0, 4, 0, RecordEnd::Requested},
          {0, 4, 0, RecordEnd::SongRepeated}},
         {0, 500, 750, 750, 1000}},
        {"two passes: the second half of the bar is the second pass",
         2,
         0,
         {{2, 4, 0, RecordEnd::Requested},
          {0, 4, 0, RecordEnd::Requested},
          {2, 4, 0, RecordEnd::Requested},
          {0, 4, 0, RecordEnd::Requested},
          {1, 4, 0, RecordEnd::Requested}},
         {250, 500, 750, 750, 750}},
        {"a frame limit without repeats measures frames",
         0,
         1000,
         {{3, 4, 100, RecordEnd::Requested},
          {0, 4, 900, RecordEnd::Requested},
          {0, 4, 1000, RecordEnd::FrameLimit}},
         {100, 900, 1000}},
        {"a song that stops by itself fills the bar; an empty sequence divides safely",
         0,
         0,
         {{0, 0, 10, RecordEnd::Requested}, {0, 0, 20, RecordEnd::SongStopped}},
         {0, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordSettings settings;
        settings.repeatPasses = c.repeatPasses;
        settings.maxFrames = c.maxFrames;
        RenderProgressMeter meter(settings);
        std::vector<std::uint32_t> shown;
        for (const RenderStep& step : c.steps)
            shown.push_back(meter.update(step));
        EXPECT_EQ(shown, c.permille);
    }
}

} // namespace
} // namespace sx::cli
