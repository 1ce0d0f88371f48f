// The lock-order checker: an inversion or a second take of a lock that is
// not re-entrant ends the program naming both locks; the orders the engine
// uses pass. And the catch boundary of the engine's threads.

#include "platform/engine_threads.h"
#include "platform/ranked_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace sx::platform {
namespace {

class LockOrder : public ::testing::Test {
protected:
    LockOrder() : previous_(setLockChecks(true)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~LockOrder() override { setLockChecks(previous_); }

    RankedRecursiveLock audio{LockRank::Audio, "audio lock"};
    RankedRecursiveLock position{LockRank::Position, "song position"};
    RankedLock live{LockRank::LiveNotes, "live notes"};

private:
    bool previous_;
};

TEST_F(LockOrder, RisingRanksAndReentryPass) {
    {
        std::lock_guard a(audio);
        std::lock_guard p(position);
        std::lock_guard again(audio); // re-entrant and held: no new order
        std::lock_guard l(live);
        EXPECT_EQ(ranksHeld(), 3u);
    }
    EXPECT_EQ(ranksHeld(), 0u);
    // Released out of order, the list still follows.
    std::unique_lock a(audio);
    std::unique_lock p(position);
    a.unlock();
    std::lock_guard l(live);
    EXPECT_EQ(ranksHeld(), 2u);
}

TEST_F(LockOrder, AnInversionAbortsNamingBothLocks) {
    // The deadlock of "Advance With Sound": the editor held the song
    // position and asked for the audio lock, while fill holds the audio
    // lock and waits for the position.
    EXPECT_DEATH(
        {
            std::lock_guard p(position);
            std::lock_guard a(audio);
        },
        "taking \"audio lock\" \\(audio, rank 20\\) while holding \"song position\" "
        "\\(song position, rank 30\\)");
}

TEST_F(LockOrder, ASecondTakeOfAPlainLockAborts) {
    EXPECT_DEATH(
        {
            std::lock_guard first(live);
            live.lock();
        },
        "taking again \"live notes\"");
}

TEST_F(LockOrder, TwoLocksOfOneRankMayOnlyMeetThroughTryLock) {
    RankedRecursiveLock other{LockRank::Position, "other song position"};
    {
        // std::scoped_lock waits for one and tries the other: no cycle.
        std::scoped_lock both(position, other);
        EXPECT_EQ(ranksHeld(), 2u);
    }
    EXPECT_DEATH(
        {
            std::lock_guard p(position);
            std::lock_guard o(other);
        },
        "taking \"other song position\"");
}

TEST_F(LockOrder, OffItChecksNothing) {
    setLockChecks(false);
    std::lock_guard p(position);
    std::lock_guard a(audio);
    EXPECT_EQ(ranksHeld(), 0u);
}

TEST_F(LockOrder, ALockHeldWhileChecksGoOffIsForgottenOnRelease) {
    {
        std::lock_guard p(position);
        setLockChecks(false);
    }
    setLockChecks(true);
    ASSERT_EQ(ranksHeld(), 0u);
    std::lock_guard a(audio); // a stale "song position" would make this an inversion
    EXPECT_EQ(ranksHeld(), 1u);
}

struct Reported {
    static inline std::string thread;
    static inline std::string what;
    static void handler(const char* name, std::exception_ptr failure) {
        thread = name;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            what = error.what();
        }
    }
};

TEST(EngineThreads, AFailureIsReportedAtTheThreadsBoundary) {
    const ThreadFailureHandler previous = setThreadFailureHandler(&Reported::handler);
    bool ran = true;
    char seen[16] = {};
    std::thread([&] {
        nameThisThread("sx-test-thread-with-a-long-name"); // cut to 15 characters
        pthread_getname_np(pthread_self(), seen, sizeof seen);
        ran = runGuarded("sx-test", [] { throw std::runtime_error("broken"); });
    }).join();
    setThreadFailureHandler(previous);
    EXPECT_STREQ(seen, "sx-test-thread-");
    EXPECT_FALSE(ran);
    EXPECT_EQ(Reported::thread, "sx-test");
    EXPECT_EQ(Reported::what, "broken");
}

} // namespace
} // namespace sx::platform
