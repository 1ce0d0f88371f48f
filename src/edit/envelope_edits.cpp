/*
 * Envelope point editing works on a copy of the points: each function copies them out, changes the
 * copy and writes it back through replacePoints, which shifts the sustain and loop marker indices
 * by the same insertion or removal so they still name the same points. Values are clamped to the
 * envelope kind's range. makeEnvelopeEdit turns a change of a slot's envelopes into an instrument
 * edit.
 */
#include "edit/envelope_edits.h"

#include "edit/instrument_edits.h"
#include "model/module.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sx {

namespace {

constexpr int kStartingLength = 32; // ticks between the starting shape's points

std::vector<EnvelopePoint> pointsOf(const Envelope& envelope) {
    return {envelope.points().begin(), envelope.points().end()};
}

// Moves a marker index as a point is inserted (+1) or removed (-1) at `at`.
std::uint8_t shifted(std::uint8_t marker, int at, int change) {
    if (change > 0 && marker >= at) return static_cast<std::uint8_t>(marker + 1);
    if (change < 0 && marker > at) return static_cast<std::uint8_t>(marker - 1);
    return marker;
}

// Sets new points with the markers following them.
void replacePoints(Envelope& envelope, const std::vector<EnvelopePoint>& points, int at,
                   int change) {
    // The markers are read before the new points are set and written back after them, shifted to
    // the new indices.
    EnvelopeSpan sustain = envelope.sustain();
    EnvelopeSpan loop = envelope.loop();
    for (EnvelopeSpan* span : {&sustain, &loop}) {
        span->begin = shifted(span->begin, at, change);
        span->end = shifted(span->end, at, change);
    }
    envelope.setPoints(points);
    envelope.setSustain(sustain);
    envelope.setLoop(loop);
}

int clampedValue(const Envelope& envelope, int value) {
    return std::clamp(value, envelope.minValue(), envelope.maxValue());
}

} // namespace

std::optional<int> addEnvelopePoint(Envelope& envelope, int tick, int value) {
    if (envelope.count() >= Envelope::kMaxPoints) return std::nullopt;
    std::vector<EnvelopePoint> points = pointsOf(envelope);
    // An empty envelope always gets tick 0, whatever `tick` is. Otherwise the point goes before
    // the first point whose tick is not smaller: ticks 0, 32, 64 and tick 40 give index 2, and a
    // marker on index 2 moves to 3.
    const auto at = static_cast<std::uint16_t>(points.empty() ? 0 : std::clamp(tick, 0, 0xFFFF));
    const auto next = std::find_if(points.begin(), points.end(),
                                   [at](const EnvelopePoint& p) { return p.tick >= at; });
    if (next != points.end() && next->tick == at) return std::nullopt;
    const auto index = static_cast<int>(next - points.begin());
    points.insert(next, {at, static_cast<std::int8_t>(clampedValue(envelope, value))});
    replacePoints(envelope, points, index, +1);
    return index;
}

void moveEnvelopePoint(Envelope& envelope, int index, int tick, int value) {
    if (index < 0 || index >= envelope.count()) return;
    std::vector<EnvelopePoint> points = pointsOf(envelope);
    EnvelopePoint& point = points[static_cast<std::size_t>(index)];
    // Index 0 skips this block, so the first point's tick never changes; any other point is held
    // one tick past the previous point and one before the next, or up to 0xFFFF when it is the
    // last.
    if (index > 0) {
        const int low = points[static_cast<std::size_t>(index - 1)].tick + 1;
        const int high = index + 1 < envelope.count()
                             ? points[static_cast<std::size_t>(index + 1)].tick - 1
                             : 0xFFFF;
        point.tick = static_cast<std::uint16_t>(std::clamp(tick, low, high));
    }
    point.value = static_cast<std::int8_t>(clampedValue(envelope, value));
    replacePoints(envelope, points, index, 0);
}

bool removeEnvelopePoint(Envelope& envelope, int index) {
    if (index < 0 || index >= envelope.count()) return false;
    // The first point is refused while others remain, so the envelope still starts at tick 0.
    if (index == 0 && envelope.count() > 1) return false;
    std::vector<EnvelopePoint> points = pointsOf(envelope);
    points.erase(points.begin() + index);
    replacePoints(envelope, points, index, -1);
    return true;
}

Envelope startingEnvelope(EnvelopeKind kind) {
    Envelope envelope(kind);
    const auto neutral = static_cast<std::int8_t>(envelope.neutralValue());
    const std::array<EnvelopePoint, 2> points = {{{0, neutral}, {kStartingLength, neutral}}};
    envelope.setPoints(points);
    envelope.setOn(true);
    return envelope;
}

void switchEnvelope(Envelope& envelope, bool on) {
    if (on && envelope.count() == 0) {
        envelope = startingEnvelope(envelope.kind());
        return;
    }
    envelope.setOn(on);
}

std::unique_ptr<EditOperation>
makeEnvelopeEdit(std::string name, const Module& module, int slot,
                 const std::function<void(InstrumentEnvelopes&)>& change, std::string mergeKey) {
    // The lambda is called only during makeInstrumentEdit, which alters a copy of the slot's
    // record and compares it with the original.
    return makeInstrumentEdit(
        std::move(name), module, slot, [&](Instrument& i) { change(i.envelopes()); },
        std::move(mergeKey));
}

} // namespace sx
