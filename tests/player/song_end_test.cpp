// Renders end where the music ends: the recorder stops where the song comes
// back to a line it already played in the same state, after the asked
// number of passes of the part that repeats, or where it stops by itself.
// Every expected length is counted from the song: lines × 6 ticks of 440
// and 65530/65536 frames at 22050 Hz.

#include "player_fixture.h"

#include "player/song_recorder.h"

#include "model/command_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace sx::test {
namespace {

std::uint64_t framesOfLines(std::uint64_t lines) {
    return framesOfTicks(lines * 6, 440, 65530);
}

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("sonorix-end-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Block 0 of 4 lines with a note, block 1 of 8 lines; the case sets the
// order and the commands.
struct EndFixture : PlayerFixture {
    EndFixture() {
        frequencyChoice = 1; // 22050 Hz
        block0().resize(4, 4);
        note(0, 0, kNote);
        song0().appendBlock(std::make_unique<Block>(8, 4));
    }
    Block& block1() { return *song0().block(1); }
    void order(std::vector<SequenceEntry> entries) {
        song0().playingSequence(0)->entries() = std::move(entries);
    }
    RecordProgress record(std::uint32_t passes, double fadeSeconds = 0,
                          const std::string& name = "end.wav") {
        SongRecorder recorder(*player);
        RecordSettings settings;
        settings.repeatPasses = passes;
        settings.fadeSeconds = fadeSeconds;
        settings.maxFrames = 22050 * 60; // a guard: none of these should need it
        settings.blockMode = blockMode;
        settings.askBeforeOverwriting = false;
        path = tempPath(name);
        return recorder.record(module, path, settings);
    }
    ~EndFixture() { std::filesystem::remove(path); }
    bool blockMode = false;
    std::string path;
};

struct EndCase {
    const char* name;
    void (*build)(EndFixture&);
    std::uint64_t onePass;   // lines heard with one pass of the repeating part
    std::uint64_t twoPasses; // with two
    RecordEnd end;
};

const EndCase kEndCases[] = {
    {"wraps to the start",
     [](EndFixture& f) {
         f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
     },
     12, 24, RecordEnd::SongRepeated},
    {"goes to position 1 from its last entry",
     [](EndFixture& f) {
         f.order(
             {SequenceEntry::block(0), SequenceEntry::block(1), SequenceEntry::gotoPosition(1)});
     },
     12, 20, RecordEnd::SongRepeated},
    {"stops by itself",
     [](EndFixture& f) {
         f.order({SequenceEntry::block(0), SequenceEntry::block(1), SequenceEntry::stop()});
     },
     12, 12, RecordEnd::SongStopped},
    {"loops lines 2..5 of block 1 three times in all, then wraps",
     [](EndFixture& f) {
         f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
         f.block1().command(2, 1, 0) = CommandCell{cmd::BlockLoop, 0x00, 0, 0};
         f.block1().command(5, 1, 0) = CommandCell{cmd::BlockLoop, 0x02, 0, 0};
     },
     4 + 6 + 4 + 4 + 2, 2 * (4 + 6 + 4 + 4 + 2), RecordEnd::SongRepeated},
    {"jumps back to position 0 from line 3 of block 1",
     [](EndFixture& f) {
         f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
         f.block1().command(3, 1, 0) = CommandCell{cmd::PositionJump, 0x00, 0, 0};
     },
     8, 16, RecordEnd::SongRepeated},
    {"breaks from line 1 of block 0 to line 6 of block 1",
     [](EndFixture& f) {
         f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
         f.block0().command(1, 1, 0) = CommandCell{cmd::NextBlock, 0x06, 0, 0};
     },
     2 + 2, 2 * (2 + 2), RecordEnd::SongRepeated},
    {"plays block 1 alone in block mode",
     [](EndFixture& f) {
         f.blockMode = true;
         f.song0().position().setBlockAndLine(1, 0);
     },
     8, 16, RecordEnd::SongRepeated},
};

TEST(SongEnd, RendersEndAtTheFrameTheSongGivesAndRepeatTheRepeatingPartExactly) {
    for (const EndCase& c : kEndCases) {
        SCOPED_TRACE(c.name);
        EndFixture once;
        c.build(once);
        const RecordProgress one = once.record(1);
        EXPECT_EQ(one.frames(), framesOfLines(c.onePass));
        EXPECT_EQ(one.end, c.end);
        EXPECT_EQ(one.songEnded, c.end == RecordEnd::SongStopped);

        EndFixture twice;
        c.build(twice);
        const RecordProgress two = twice.record(2);
        EXPECT_EQ(two.frames(), framesOfLines(c.twoPasses));
        EXPECT_EQ(two.end, c.end);
    }
}

TEST(SongEnd, WithoutPassesASongThatRepeatsRunsToTheFrameLimit) {
    EndFixture f;
    f.order({SequenceEntry::block(0)});
    const RecordProgress progress = f.record(0);
    EXPECT_EQ(progress.frames(), 22050u * 60);
    EXPECT_EQ(progress.end, RecordEnd::FrameLimit);
}

TEST(SongEnd, LookingForTheRepeatChangesNothingThatIsPlayed) {
    // The same song rendered with and without the look gives the same
    // values up to the repeat.
    std::vector<std::int32_t> runs[2];
    for (int looking = 0; looking < 2; ++looking) {
        EndFixture f;
        f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
        f.block1().command(2, 1, 0) = CommandCell{cmd::BlockLoop, 0x00, 0, 0};
        f.block1().command(5, 1, 0) = CommandCell{cmd::BlockLoop, 0x01, 0, 0};
        f.player->play({.module = &f.module, .render = true, .repeatPasses = looking ? 1u : 0u});
        runs[looking] = f.frames(static_cast<std::size_t>(framesOfLines(16)));
        // 6 + 4 + 2 lines of block 1 after block 0: the tick at the end of
        // this fill comes back to the start.
        const auto offset = f.player->takeRepeatOffset();
        if (looking) {
            EXPECT_EQ(offset, framesOfLines(16));
        } else {
            EXPECT_FALSE(offset);
        }
        f.player->stop();
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(SongEnd, FadeOutFollowsTheLastPassAndEndsInSilence) {
    EndFixture f;
    f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
    const RecordProgress progress = f.record(1, 0.5);
    const std::uint64_t repeatAt = framesOfLines(12);
    ASSERT_EQ(progress.frames(), repeatAt + 11025);
    EXPECT_EQ(progress.end, RecordEnd::SongRepeated);

    std::ifstream in(f.path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 44 + progress.frames() * 2);
    const auto value = [&](std::uint64_t frame) {
        const std::size_t at = 44 + static_cast<std::size_t>(frame) * 2;
        return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    // The looping DC sample sounds at one level until the fade, then falls
    // steadily to nothing.
    const std::int16_t level = value(repeatAt - 1);
    ASSERT_GT(level, 1000);
    EXPECT_EQ(value(repeatAt), level);
    EXPECT_NEAR(value(repeatAt + 5512), level / 2, 3);
    EXPECT_LE(std::abs(value(progress.frames() - 1)), 1);
    for (std::uint64_t frame = repeatAt + 1; frame < progress.frames(); ++frame)
        ASSERT_LE(value(frame), value(frame - 1)) << frame;
}

TEST(SongEnd, AFadeOfNoNumberEndsWhereTheSongRepeats) {
    // NaN and negative times are no fade; without the guard a NaN cast to a
    // frame count would play on to the time limit.
    for (const double seconds : {std::nan(""), -1.0}) {
        SCOPED_TRACE(seconds);
        EndFixture f;
        f.order({SequenceEntry::block(0), SequenceEntry::block(1)});
        EXPECT_EQ(f.record(1, seconds).frames(), framesOfLines(12));
    }
}

TEST(SongEnd, SecondsBecomeFramesWithoutEverMeaningNoLimit) {
    struct Case {
        double seconds;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {1.5, 33075},
        {0.00001, 1}, // under a frame: still a limit of one frame
        {0, 0},
        {-3, 0},
        {std::nan(""), 0},
        {HUGE_VAL, std::uint64_t{1} << 53},
        {1e300, std::uint64_t{1} << 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(framesOfSeconds(c.seconds, 22050), c.frames);
    }
    EXPECT_EQ(framesOfSeconds(1, 0), 0u);
}

} // namespace
} // namespace sx::test
