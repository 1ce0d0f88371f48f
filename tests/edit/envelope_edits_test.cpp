// Editing envelopes: points kept in order and range with the markers on
// the points they name, and every change one undo step that the next note
// plays.

#include "edit/envelope_edits.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <vector>

namespace sx {
namespace {

std::vector<EnvelopePoint> pointsOf(const Envelope& envelope) {
    return {envelope.points().begin(), envelope.points().end()};
}

Envelope threePoints() {
    Envelope envelope;
    const EnvelopePoint points[] = {{0, 64}, {10, 32}, {20, 0}};
    envelope.setPoints(points);
    envelope.setSustain({true, 1, 1});
    envelope.setLoop({true, 1, 2});
    return envelope;
}

TEST(EnvelopeEdits, AddedPointsGoInTickOrderAndMarkersStayOnTheirPoints) {
    Envelope envelope = threePoints();
    EXPECT_EQ(addEnvelopePoint(envelope, 5, 100), 1);
    EXPECT_EQ(pointsOf(envelope),
              (std::vector<EnvelopePoint>{{0, 64}, {5, 64}, {10, 32}, {20, 0}}));
    EXPECT_EQ(envelope.sustain(), (EnvelopeSpan{true, 2, 2}));
    EXPECT_EQ(envelope.loop(), (EnvelopeSpan{true, 2, 3}));
    EXPECT_EQ(addEnvelopePoint(envelope, 30, -3), 4);
    EXPECT_EQ(envelope.point(4), (EnvelopePoint{30, 0}));
    EXPECT_EQ(addEnvelopePoint(envelope, 10, 1), std::nullopt); // the tick is taken

    Envelope empty(EnvelopeKind::Panning);
    EXPECT_EQ(addEnvelopePoint(empty, 40, 10), 0);
    EXPECT_EQ(empty.point(0), (EnvelopePoint{0, 10})); // an envelope starts with the note

    Envelope full;
    for (int i = 0; i < Envelope::kMaxPoints; ++i)
        ASSERT_TRUE(addEnvelopePoint(full, i * 2, 1));
    EXPECT_EQ(addEnvelopePoint(full, 100, 1), std::nullopt);
}

TEST(EnvelopeEdits, MovedPointsStayBetweenTheirNeighbours) {
    const struct {
        int index, tick, value;
        EnvelopePoint moved;
    } cases[] = {
        {1, 15, 40, {15, 40}},     {1, 0, 70, {1, 64}}, {1, 99, -5, {19, 0}}, {2, 5, 10, {11, 10}},
        {2, 65535, 9, {65535, 9}}, {0, 7, 20, {0, 20}}, // the first keeps its tick
    };
    for (const auto& c : cases) {
        Envelope envelope = threePoints();
        moveEnvelopePoint(envelope, c.index, c.tick, c.value);
        EXPECT_EQ(envelope.point(c.index), c.moved) << c.index << " " << c.tick;
        EXPECT_EQ(envelope.sustain(), threePoints().sustain());
    }
    Envelope envelope = threePoints();
    moveEnvelopePoint(envelope, 7, 1, 1); // no such point
    EXPECT_EQ(envelope, threePoints());
}

TEST(EnvelopeEdits, RemovingAPointTakesTheMarkersAlong) {
    Envelope envelope = threePoints();
    EXPECT_FALSE(removeEnvelopePoint(envelope, 0)); // the first point stays while others do
    EXPECT_FALSE(removeEnvelopePoint(envelope, 3));
    EXPECT_TRUE(removeEnvelopePoint(envelope, 1));
    EXPECT_EQ(pointsOf(envelope), (std::vector<EnvelopePoint>{{0, 64}, {20, 0}}));
    EXPECT_EQ(envelope.sustain(), (EnvelopeSpan{true, 1, 1}));
    EXPECT_EQ(envelope.loop(), (EnvelopeSpan{true, 1, 1}));
    EXPECT_TRUE(removeEnvelopePoint(envelope, 1));
    EXPECT_TRUE(removeEnvelopePoint(envelope, 0));
    EXPECT_EQ(envelope.count(), 0);
    EXPECT_FALSE(envelope.sustain().on);

    // Switched on without points, an envelope gets a shape that changes
    // nothing until the user drags it.
    switchEnvelope(envelope, true);
    EXPECT_TRUE(envelope.plays());
    EXPECT_EQ(pointsOf(envelope), (std::vector<EnvelopePoint>{{0, 64}, {32, 64}}));
    switchEnvelope(envelope, false);
    EXPECT_EQ(envelope.count(), 2);
    EXPECT_EQ(startingEnvelope(EnvelopeKind::Pitch).point(1), (EnvelopePoint{32, 0}));
}

// A sample in slot 0 played as live notes on track 0; the volume each note
// gets shows which envelopes it took.
class EnvelopeEditsHeard : public ::testing::Test {
protected:
    EnvelopeEditsHeard() : editor_(makeModule()) {
        player_.play({.module = &editor_.liveModule(), .startPlaying = false, .render = true});
    }
    ~EnvelopeEditsHeard() override { player_.stop(); }

    static std::unique_ptr<Module> makeModule() {
        auto module = std::make_unique<Module>();
        auto sample = std::make_unique<SampleData>(1000, false, true);
        module->setSampleData(0, std::move(sample));
        module->instrument(0).setVolume(127);
        module->instrument(0).setFlag(instflag::Loop, true);
        module->instrument(0).setLoopLengthRaw(1000);
        return module;
    }
    // The volume the voice of track 0 gets after a tick or two, with a new
    // note when asked.
    int volume(bool newNote) {
        if (newNote) player_.queueLiveNote(37, 0, 0);
        std::vector<std::int32_t> block(2048);
        player_.fill(block);
        return player_.voiceOutput(0).volume;
    }

    ModuleEditor editor_;
    Player player_;
};

TEST_F(EnvelopeEditsHeard, AnEditIsOneUndoStepPlayedFromTheNextNote) {
    EXPECT_EQ(volume(true), 127);
    // A point dragged down in many steps: one undo step.
    editor_.perform(makeEnvelopeEdit("Volume Envelope", editor_.module(), 0,
                                     [](auto& e) { switchEnvelope(e.volume, true); }));
    for (int value = 64; value >= 16; value -= 4)
        editor_.perform(makeEnvelopeEdit(
            "Move Envelope Point", editor_.module(), 0,
            [value](auto& e) {
                moveEnvelopePoint(e.volume, 0, 0, value);
                moveEnvelopePoint(e.volume, 1, 32, value);
            },
            "drag 1"));
    EXPECT_EQ(editor_.history().undoSteps(), 2u);
    EXPECT_TRUE(editor_.modified());

    EXPECT_EQ(volume(false), 127); // the sounding note keeps the shape it started with
    EXPECT_EQ(volume(true), 127 * 16 / 64);
    editor_.undo();
    EXPECT_EQ(volume(true), 127); // back to the flat starting shape
    editor_.undo();
    EXPECT_TRUE(editor_.module().instrument(0).envelopes().isDefault());
    EXPECT_EQ(makeEnvelopeEdit("Nothing", editor_.module(), 0, [](auto&) {}), nullptr);
}

} // namespace
} // namespace sx
