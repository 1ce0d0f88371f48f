// Envelope points and markers keep their invariants whatever they are given,
// and the value between points is interpolated.

#include "model/instrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace sx {
namespace {

// Copies the points into a vector so whole lists can be compared with EXPECT_EQ.
std::vector<EnvelopePoint> pointsOf(const Envelope& envelope) {
    return {envelope.points().begin(), envelope.points().end()};
}

TEST(Envelope, PointsAreClampedOrderedAndLimited) {
    struct Case {
        EnvelopeKind kind;
        std::vector<EnvelopePoint> given;
        std::vector<EnvelopePoint> kept;
    };
    // Volume values are held to 0..64 and panning to -32..32; the pitch case checks only how ticks
    // are put in order.
    const Case cases[] = {
        {EnvelopeKind::Volume, {{0, -5}, {3, 70}}, {{0, 0}, {3, 64}}},
        {EnvelopeKind::Panning, {{0, -100}, {9, 100}}, {{0, -32}, {9, 32}}},
        // A tick not after the one before moves just after it.
        {EnvelopeKind::Pitch, {{5, 1}, {5, 2}, {2, 3}, {20, 4}}, {{5, 1}, {6, 2}, {7, 3}, {20, 4}}},
        // Nothing can follow the last tick there is.
        {EnvelopeKind::Volume, {{65535, 1}, {3, 2}}, {{65535, 1}}},
    };
    for (const Case& c : cases) {
        Envelope envelope(c.kind);
        envelope.setPoints(c.given);
        EXPECT_EQ(pointsOf(envelope), c.kept);
    }

    // Forty points at ticks 0, 2, ..., 78 exceed the limit, so only kMaxPoints stay, and a last
    // tick of 48 shows the kept ones are the first in order.
    std::vector<EnvelopePoint> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({static_cast<std::uint16_t>(i * 2), 1});
    Envelope envelope;
    envelope.setPoints(many);
    EXPECT_EQ(envelope.count(), Envelope::kMaxPoints);
    EXPECT_EQ(envelope.lastTick(), 48);
}

TEST(Envelope, MarkersStayOnPointsThatExist) {
    Envelope envelope;
    const std::vector<EnvelopePoint> four = {{0, 64}, {2, 32}, {4, 16}, {6, 0}};
    envelope.setPoints(four);
    envelope.setSustain({true, 3, 1}); // end before begin
    // An end before the begin is raised to it, giving 3..3.
    EXPECT_EQ(envelope.sustain(), (EnvelopeSpan{true, 3, 3}));
    envelope.setLoop({true, 1, 9});
    // An end of 9 lies past the last point index, 3, and is pulled down to it.
    EXPECT_EQ(envelope.loop(), (EnvelopeSpan{true, 1, 3}));

    // Fewer points pull the markers in; none turns them off.
    envelope.setPoints(std::span(four).first(2));
    EXPECT_EQ(envelope.sustain(), (EnvelopeSpan{true, 1, 1}));
    EXPECT_EQ(envelope.loop(), (EnvelopeSpan{true, 1, 1}));
    envelope.setPoints({});
    EXPECT_EQ(envelope.sustain(), EnvelopeSpan{});
    EXPECT_EQ(envelope.loop(), EnvelopeSpan{});
    envelope.setOn(true);
    // Being switched on is not enough: an envelope without points does not play.
    EXPECT_FALSE(envelope.plays());
}

TEST(Envelope, ValuesBetweenPointsAreInterpolated) {
    Envelope volume;
    EXPECT_EQ(volume.fineValueAt(7), 64 * 256); // no points: full volume
    const EnvelopePoint points[] = {{2, 10}, {6, 30}, {7, 0}};
    volume.setPoints(points);
    // Fine values are point values times 256. Before the first point the first value holds, tick 3
    // is a quarter of the way from 10 to 30 (15 * 256), and after the last point its 0 holds.
    const std::pair<std::uint32_t, int> expected[] = {
        {0, 10 * 256}, {2, 10 * 256}, {3, 15 * 256}, {5, 25 * 256},
        {6, 30 * 256}, {7, 0},        {1000, 0},
    };
    for (const auto& [tick, value] : expected)
        EXPECT_EQ(volume.fineValueAt(tick), value) << tick;

    Envelope panning(EnvelopeKind::Panning);
    EXPECT_EQ(panning.fineValueAt(0), 0);
    const EnvelopePoint swing[] = {{0, -32}, {3, 32}};
    panning.setPoints(swing);
    // Tick 1 is a third of the way from -32 to 32, using integer division: -8192 + 16384 / 3 =
    // -8192 + 5461 = -2731.
    EXPECT_EQ(panning.fineValueAt(1), -32 * 256 + 64 * 256 / 3);
}

TEST(Envelope, InstrumentsDifferByTheirEnvelopes) {
    Instrument a(0);
    Instrument b(1);
    EXPECT_TRUE(a.equals(b));
    // equals compares the envelope settings too, so a different fade-out alone makes two otherwise
    // default instruments unequal, and copyFrom brings it across.
    b.envelopes().fadeOut = 1;
    EXPECT_FALSE(a.equals(b));
    a.copyFrom(b);
    EXPECT_TRUE(a.equals(b));
    a.reset();
    // reset brings the envelopes back to their default state.
    EXPECT_TRUE(a.envelopes().isDefault());
}

} // namespace
} // namespace sx
