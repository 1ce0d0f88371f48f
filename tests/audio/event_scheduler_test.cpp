/*
 * Tests the event scheduler against a simulated audio clock. A recorder stands in for both the
 * delivery sink and the display target: it logs each delivered event as a short text stamped with
 * the milliseconds since the fixture started, and it records the times of display-update posts.
 * The fixture connects the recorder before it starts the scheduler and its timer. Each test then
 * queues events, advances the simulated clock and compares the recorded log.
 */
#include "audio/event_scheduler.h"

#include "platform/audio/simulated_audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sx {
namespace {

namespace audio = platform::audio;

// Records deliveries as short texts, with the clock time they arrived at.
class Recorder final : public EventDelivery, public DisplayUpdateTarget {
public:
    explicit Recorder(audio::SimulatedAudioSystem& sim) : sim_(sim) {}

    void playerEvent(const PlayerEvent& event) override {
        log.push_back("P" + std::to_string(event.words[0]) + "@" + std::to_string(now()));
    }
    void shortMessage(std::int32_t port, std::uint32_t message) override {
        log.push_back("S" + std::to_string(port) + ":" + std::to_string(message) + "@" +
                      std::to_string(now()));
    }
    void storedMessage(std::uint32_t slot) override {
        log.push_back("M" + std::to_string(slot) + "@" + std::to_string(now()));
    }
    bool displayUpdatePending() override { return pending; }
    void postDisplayUpdate() override { posts.push_back(now()); }

    // Times are relative to `start`, which the fixture sets just before starting the scheduler, so
    // a stamp of 40 means 40 ms after the scheduler started.
    std::uint32_t now() const { return sim_.nowMs() - start; }

    std::uint32_t start = 0;
    std::vector<std::string> log;
    std::vector<std::uint32_t> posts;
    bool pending = false;

private:
    audio::SimulatedAudioSystem& sim_;
};

PlayerEvent marker(std::int32_t n) {
    PlayerEvent event;
    event.words[0] = n;
    return event;
}

class EventSchedulerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so `sim` exists before `recorder` and `scheduler`,
    // which both keep a reference to it.
    EventSchedulerTest() : recorder(sim), scheduler(sim) {
        scheduler.setDelivery(&recorder);
        scheduler.setDisplayTarget(&recorder);
        recorder.start = sim.nowMs();
        scheduler.start(2);
        scheduler.startTimer([](void*) {}, nullptr);
    }

    audio::SimulatedAudioSystem sim;
    Recorder recorder;
    EventScheduler scheduler;
};

TEST_F(EventSchedulerTest, DeliversWhenDueAndNotBefore) {
    scheduler.setLatency(30);
    // Due at the last timer callback (the start) + latency + offset = 40.
    scheduler.addPlayerEvent(10, marker(1));
    // 0x403C90 is 4209808 in decimal, which is the value the expected log shows.
    scheduler.addShortMessage(12, 3, 0x403C90);
    scheduler.addStoredMessage(14, 5);
    // Offsets 10, 12 and 14 with latency 30 fall due at 40, 42 and 44, so at 38 ms nothing has
    // arrived, and each event is stamped with its own due time rather than with 48.
    sim.advance(38);
    EXPECT_TRUE(recorder.log.empty());
    sim.advance(10);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"P1@40", "S3:4209808@42", "M5@44"}));
}

TEST_F(EventSchedulerTest, DeliveryStopsAtTheFirstEntryNotYetDue) {
    scheduler.addPlayerEvent(50, marker(1));
    scheduler.addPlayerEvent(4, marker(2)); // due earlier, but queued behind
    sim.advance(48);
    EXPECT_TRUE(recorder.log.empty());
    sim.advance(2);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"P1@50", "P2@50"}));
}

TEST_F(EventSchedulerTest, AFullRingDropsTheEvent) {
    // Exactly 1000 entries fit in the ring, and the streamed index shows which add failed.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(scheduler.addPlayerEvent(100, marker(i))) << i;
    EXPECT_FALSE(scheduler.addShortMessage(0, 0, 0x90)); // entry 0 is still occupied
    EXPECT_EQ(scheduler.pending(), 1000u);
    sim.advance(100);
    EXPECT_EQ(recorder.log.size(), 1000u);
    EXPECT_TRUE(scheduler.addShortMessage(0, 0, 0x90)); // freed by the delivery
}

TEST_F(EventSchedulerTest, CancellingSkipsPlayerEventsOnly) {
    scheduler.addPlayerEvent(10, marker(1));
    scheduler.addShortMessage(10, 0, 0x90);
    scheduler.addPlayerEvent(10, marker(2));
    // The cancel affects only player events already in the queue; the short message still goes out
    // and marker 3, added later, is kept.
    scheduler.cancelPlayerEvents();
    scheduler.addPlayerEvent(10, marker(3)); // added after the cancel: stays
    sim.advance(20);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"S0:144@10", "P3@10"}));
}

TEST_F(EventSchedulerTest, StopSendsWaitingShortMessagesAtOnce) {
    scheduler.addShortMessage(100, 1, 0x80);
    scheduler.addPlayerEvent(100, marker(1));
    scheduler.addStoredMessage(100, 2);
    // A negative port is logged as it is ("S-1"), and the stop delivers it along with port 1 while
    // dropping the player event and the stored message.
    scheduler.addShortMessage(100, -1, 0xFC);
    sim.advance(4);
    scheduler.stop();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"S1:128@4", "S-1:252@4"}));
    EXPECT_FALSE(sim.timerRunning());
    EXPECT_EQ(sim.raisedPeriods(), 0);
    sim.advance(200);
    EXPECT_EQ(recorder.log.size(), 2u);
}

TEST_F(EventSchedulerTest, DisplayUpdatesFollowPlayerEventsAtMostEvery40ms) {
    // A player event every 2 ms for 100 ms gives posts at 2, 42 and 82: the first delivery posts,
    // then at most one post per 40 ms.
    for (int ms = 0; ms < 100; ms += 2) {
        scheduler.addPlayerEvent(0, marker(ms));
        sim.advance(2);
    }
    EXPECT_EQ(recorder.posts, (std::vector<std::uint32_t>{2, 42, 82}));

    // MIDI alone, or an update still pending in the window, posts nothing.
    recorder.posts.clear();
    // After a short message alone, then 50 ms of quiet, a player event with `pending` set still
    // posts nothing.
    scheduler.addShortMessage(0, 0, 0x90);
    sim.advance(50);
    recorder.pending = true;
    scheduler.addPlayerEvent(0, marker(9));
    sim.advance(2);
    EXPECT_TRUE(recorder.posts.empty());
}

} // namespace
} // namespace sx
