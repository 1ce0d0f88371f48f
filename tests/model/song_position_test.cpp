/*
 * Tests how a song's play position walks its playing sequences and sections. songWith builds each
 * song from equal blocks and one given sequence, set as the only section. Each test works through
 * the position object the song hands out by reference, so every move acts on the song's own state.
 * The tests move it by line advances, sequence jumps, block mode, stepping and position commands,
 * then read the block, line, entry, section and sequence back; the last test also moves it from a
 * second thread while snapshots are taken.
 */
#include "model/song.h"

#include <gtest/gtest.h>

#include <thread>

namespace sx {
namespace {

// A song with `blocks` blocks of `lines` lines and the given first sequence.
std::unique_ptr<Song> songWith(int blocks, int lines, std::vector<SequenceEntry> entries) {
    auto song = std::make_unique<Song>(Song::Empty{});
    for (int i = 0; i < blocks; ++i)
        song->appendBlock(std::make_unique<Block>(lines, 4));
    // setSections({0}) right after this makes the appended sequence the only section, which is
    // where every test here starts.
    song->appendPlayingSequence(std::make_unique<PlayingSequence>(std::move(entries)));
    song->setSections({0});
    return song;
}

// resync takes the block from the first entry, block 2. With two lines per block the walk is 2:0,
// 2:1, 1:0, 1:1, and the advance past the last line of the last entry wraps back to entry 0.
TEST(SongPosition, LineAdvanceWalksTheSequenceAndWraps) {
    auto song = songWith(3, 2, {SequenceEntry::block(2), SequenceEntry::block(1)});
    SongPosition& position = song->position();
    position.resync();
    EXPECT_EQ(position.block(), 2u);
    std::vector<std::pair<std::uint32_t, int>> walked;
    for (int i = 0; i < 6; ++i) {
        walked.emplace_back(position.block(), position.line());
        position.advanceLine();
    }
    EXPECT_EQ(walked, (std::vector<std::pair<std::uint32_t, int>>{
                          {2, 0}, {2, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
}

// advanceTo(1) lands on the goto entry, which jumps to entry 3, a Stop; without a stop test the
// walk goes on to entry 4. With a test that answers true, the walk halts on entry 3 after asking
// once.
TEST(SongPosition, GotoEntriesJumpAndStopEntriesAskTheStopTest) {
    auto song = songWith(4, 1,
                         {SequenceEntry::block(1), SequenceEntry::gotoPosition(3),
                          SequenceEntry::block(2), SequenceEntry::stop(), SequenceEntry::block(3)});
    SongPosition& position = song->position();
    position.advanceTo(1);
    EXPECT_EQ(position.block(), 3u); // the Stop entry is passed without a stop test
    EXPECT_EQ(position.position(), 4u);

    int asked = 0;
    position.advanceTo(1, [&] {
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(position.position(), 3u);
    EXPECT_EQ(position.block(), 0u); // the Stop entry's value
}

// The two entries jump to each other, so without a limit the walk would never end. After ten jumps
// the next goto counts as a stop, and the stop test is asked only once.
TEST(SongPosition, JumpsEndAfterTenAndAreThenTreatedAsStops) {
    auto song = songWith(2, 1, {SequenceEntry::gotoPosition(1), SequenceEntry::gotoPosition(0)});
    SongPosition& position = song->position();
    int asked = 0;
    position.advanceTo(0, [&] {
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 1);
    // Ten jumps alternate 0→1→0…, the tenth lands on entry 0 again; it is the stop.
    EXPECT_EQ(position.position(), 0u);
    EXPECT_EQ(position.block(), 1u); // an 11th jump ends with the entry's value
}

// Both sections name sequences that hold only a Stop, so no entry supplies a block; advancing from
// block 2 still ends, on block 0.
TEST(SongPosition, SequencesWithoutBlocksGiveBlockZeroAfterTheFifthWrap) {
    auto song = songWith(3, 1, {SequenceEntry::stop()});
    song->appendPlayingSequence(
        std::make_unique<PlayingSequence>(std::vector{SequenceEntry::stop()}));
    song->setSections({0, 1});
    SongPosition& position = song->position();
    position.setBlock(2);
    position.advanceTo(0);
    EXPECT_EQ(position.block(), 0u);
}

// Each sequence has one entry and each block one line, so one advanceLine runs off sequence 0 into
// section 1 (sequence 1, block 2), and the next wraps the sections back to 0.
TEST(SongPosition, SectionsAdvanceAfterTheEndOfASequence) {
    auto song = songWith(3, 1, {SequenceEntry::block(0)});
    song->appendPlayingSequence(
        std::make_unique<PlayingSequence>(std::vector{SequenceEntry::block(2)}));
    song->setSections({0, 1});
    SongPosition& position = song->position();
    position.resync();
    position.advanceLine();
    EXPECT_EQ(position.section(), 1u);
    EXPECT_EQ(position.sequence(), 1u);
    EXPECT_EQ(position.block(), 2u);
    position.advanceLine();
    EXPECT_EQ(position.section(), 0u);
    EXPECT_EQ(position.block(), 0u);
}

TEST(SongPosition, BlockModeStaysInTheBlock) {
    auto song = songWith(2, 2, {SequenceEntry::block(0), SequenceEntry::block(1)});
    SongPosition& position = song->position();
    position.setBlockMode(true);
    for (int i = 0; i < 5; ++i)
        position.advanceLine();
    EXPECT_EQ(position.block(), 0u);
    EXPECT_EQ(position.line(), 1);
    position.nextBlock(1);
    EXPECT_EQ(position.block(), 0u);
    position.setBlockMode(false);
    position.nextBlock(5); // not a line of block 1
    EXPECT_EQ(position.block(), 1u);
    EXPECT_EQ(position.line(), 0);
    position.jumpToPosition(0);
    EXPECT_EQ(position.block(), 0u);
}

// Steps wrap modulo the eight lines: 0 - 1 gives 7, 7 + 10 = 17 gives 1, and 1 - 3 = -2 gives 6.
TEST(SongPosition, StepAndBackWrapInsideTheBlock) {
    auto song = songWith(1, 8, {SequenceEntry::block(0)});
    SongPosition& position = song->position();
    position.stepLine(-1);
    EXPECT_EQ(position.line(), 7);
    position.stepLine(10);
    EXPECT_EQ(position.line(), 1);
    position.moveBack(3);
    EXPECT_EQ(position.line(), 6);
}

TEST(SongPosition, PositionCommands) {
    auto song = songWith(3, 4, {SequenceEntry::block(1), SequenceEntry::block(2)});
    SongPosition& position = song->position();
    position.setSeveral(-1, -1, 1, 2, 3);
    position.positionCommand(0);
    EXPECT_EQ(position.snapshot(), (PositionSnapshot{0, 0, 0, 1, 0, false}));
    position.positionCommand(4);
    position.positionCommand(4);
    position.positionCommand(4);
    EXPECT_EQ(position.block(), 2u);
    position.positionCommand(3);
    EXPECT_EQ(position.block(), 1u);
    position.positionCommand(5);
    EXPECT_EQ(position.block(), 2u);
    for (int i = 0; i < 6; ++i)
        position.positionCommand(8);
    EXPECT_EQ(position.line(), 3);
    position.positionCommand(9);
    EXPECT_EQ(position.line(), 2);
    position.positionCommand(6);
    position.positionCommand(9);
    EXPECT_EQ(position.line(), 0);
    position.positionCommand(2);
    EXPECT_EQ(position.block(), 0u);
}

// With two blocks of four lines, the expected 1 and 3 are the last block and the last line; the
// other out-of-range fields fall to 0.
TEST(SongPosition, ClampBringsEveryFieldIntoRange) {
    auto song = songWith(2, 4, {SequenceEntry::block(0)});
    SongPosition& position = song->position();
    position.setSeveral(9, 9, 9, 9, 99);
    position.clamp();
    EXPECT_EQ(position.snapshot(), (PositionSnapshot{0, 0, 0, 1, 3, false}));
}

// 6400 advances over one 64-line block make exactly 100 passes, so the line ends at 0. Each
// snapshot taken in the meantime must show a line below 64, which a half-done wrap seen from this
// thread would break.
TEST(SongPosition, OperationsAreAtomicAcrossThreads) {
    auto song = songWith(1, 64, {SequenceEntry::block(0)});
    SongPosition& position = song->position();
    std::thread player([&] {
        for (int i = 0; i < 64 * 100; ++i)
            position.advanceLine();
    });
    for (int i = 0; i < 1000; ++i) {
        const PositionSnapshot seen = position.snapshot();
        EXPECT_LT(seen.line, 64);
    }
    player.join();
    EXPECT_EQ(position.line(), 0);
}

} // namespace
} // namespace sx
