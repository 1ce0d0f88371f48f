/*
 * Tests two helpers. PlaybackFollower moves the song cursor to the position the player reports
 * unless it is frozen or following is off, and it keeps the last heard position either way.
 * SoundStartReporter runs a start action that may throw, and reports a failure as a box only the
 * first time after a success.
 */
#include "tracker_editing/playback_follow.h"

#include "app/errors.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(PlaybackFollower, TheCursorFollowsTheHeardPositionUnlessFrozenOrSwitchedOff) {
    Module module;
    Song& song = module.currentSong();
    song.block(0)->resize(64, 4);
    PlaybackFollower follower;
    EXPECT_TRUE(follower.positionHeard(module, {0, 0, 0, 0, 17, false}));
    EXPECT_EQ(song.position().line(), 17);
    follower.setFrozen(true);
    EXPECT_FALSE(follower.positionHeard(module, {0, 0, 0, 0, 30, false}));
    EXPECT_EQ(song.position().line(), 17);
    // Follow Song off: the cursor stays where the user edits.
    follower.setFrozen(false);
    follower.setFollowing(false);
    EXPECT_FALSE(follower.positionHeard(module, {0, 0, 0, 0, 40, false}));
    EXPECT_EQ(song.position().line(), 17);
    follower.setFollowing(true);
    EXPECT_TRUE(follower.positionHeard(module, {0, 0, 0, 0, 40, false}));
    EXPECT_EQ(song.position().line(), 40);
}

TEST(PlaybackFollower, KeepsTheHeardPositionForThePlayLineEvenWhenNotFollowing) {
    Module module;
    PlaybackFollower follower;
    EXPECT_FALSE(follower.heard());
    follower.setFollowing(false);
    // The return value is ignored here; only the stored position and the unmoved cursor matter.
    follower.positionHeard(module, {0, 0, 0, 0, 12, false});
    ASSERT_TRUE(follower.heard());
    EXPECT_EQ(follower.heard()->line, 12);
    EXPECT_EQ(module.currentSong().position().line(), 0); // the cursor stayed
    follower.forgetHeard();
    EXPECT_FALSE(follower.heard());
}

// The SinkScope captures boxes in `shown` and status messages in `statusTexts`, so both can be
// counted.
TEST(SoundStartReporter, OneBoxThenStatusTextUntilAStartSucceeds) {
    test::SinkScope scope;
    SoundStartReporter reporter;
    const auto busy = [] { throw SX_Error_Misc("Another instance has sound output active."); };
    EXPECT_FALSE(reporter.run(busy));
    EXPECT_FALSE(reporter.run(busy));
    EXPECT_FALSE(reporter.run(busy));
    // Three failures in a row: the first shows a box and the next two fall back to status text,
    // giving 1 box and 2 texts.
    EXPECT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.statusTexts.size(), 2u);
    // A start that does not throw returns true and resets the reporter, so the failure below
    // counts as a first one again.
    EXPECT_TRUE(reporter.run([] {}));
    EXPECT_FALSE(reporter.run(busy));
    EXPECT_EQ(scope.sink.shown.size(), 2u) << "a failure after a success shows its box again";
}

} // namespace
} // namespace sx
