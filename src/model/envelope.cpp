/*
 * Keeps an envelope's points in strictly rising tick order with values in the kind's range, and
 * keeps its sustain and loop on points that exist. fineValueAt relies on that order for its search
 * and interpolation. InstrumentEnvelopes picks one of its envelopes by kind.
 */
#include "model/envelope.h"

#include <algorithm>

namespace sx {

void Envelope::setPoints(std::span<const EnvelopePoint> points) {
    count_ = 0;
    for (const EnvelopePoint& point : points) {
        if (count_ == kMaxPoints) break;
        EnvelopePoint kept = point;
        // A volume value of 80 becomes 64; a panning value of -40 becomes -32.
        kept.value = static_cast<std::int8_t>(std::clamp<int>(point.value, minValue(), maxValue()));
        if (count_ > 0) {
            const std::uint16_t previous = points_[static_cast<std::size_t>(count_ - 1)].tick;
            if (previous == UINT16_MAX) break;
            // Ticks 0, 0, 5 become 0, 1, 5.
            kept.tick = std::max<std::uint16_t>(kept.tick, previous + 1);
        }
        points_[count_++] = kept;
    }
    // Unused slots are zeroed because the defaulted == compares the whole array, so isDefault and
    // equality depend only on the used points.
    for (std::size_t i = count_; i < points_.size(); ++i)
        points_[i] = EnvelopePoint{};
    sustain_ = fitted(sustain_);
    loop_ = fitted(loop_);
}

EnvelopeSpan Envelope::fitted(EnvelopeSpan span) const {
    if (count_ == 0) return EnvelopeSpan{};
    const auto last = static_cast<std::uint8_t>(count_ - 1);
    span.begin = std::min(span.begin, last);
    // With 3 points, a span of begin 5 and end 1 becomes begin 2 and end 2.
    span.end = std::clamp(span.end, span.begin, last);
    return span;
}

void Envelope::setSustain(EnvelopeSpan span) {
    sustain_ = fitted(span);
}

void Envelope::setLoop(EnvelopeSpan span) {
    loop_ = fitted(span);
}

int Envelope::fineValueAt(std::uint32_t tick) const {
    if (count_ == 0) return neutralValue() * kFine;
    const EnvelopePoint* first = points_.data();
    const EnvelopePoint* end = first + count_;
    // The first point after the tick.
    const EnvelopePoint* next = std::upper_bound(
        first, end, tick, [](std::uint32_t t, const EnvelopePoint& p) { return t < p.tick; });
    if (next == first) return first->value * kFine;
    if (next == end) return (end - 1)->value * kFine;
    const EnvelopePoint& from = *(next - 1);
    const int span = next->tick - from.tick;
    const int into = static_cast<int>(tick - from.tick);
    // span is never 0 because ticks rise strictly. Points (0,0) and (10,64) at tick 5 give
    // 64*256*5/10 = 8192, that is, 32 units.
    return from.value * kFine + (next->value - from.value) * kFine * into / span;
}

namespace {

template <typename Set> auto& envelopeOf(Set& set, EnvelopeKind kind) {
    switch (kind) {
    case EnvelopeKind::Panning:
        return set.panning;
    case EnvelopeKind::Pitch:
        return set.pitch;
    case EnvelopeKind::Volume:
        // Volume, and any other value, falls through to the volume envelope.
        break;
    }
    return set.volume;
}

} // namespace

Envelope& InstrumentEnvelopes::of(EnvelopeKind kind) {
    return envelopeOf(*this, kind);
}

const Envelope& InstrumentEnvelopes::of(EnvelopeKind kind) const {
    return envelopeOf(*this, kind);
}

} // namespace sx
