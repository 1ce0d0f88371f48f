/*
 * Keeps an instrument's loop start and length in step with sample edits: deleted or inserted
 * frames, a sample that changes length or is stretched, the loop commands that set or move the
 * loop, and the zero searches. A loop counts only when it is at least kShortestLoop (4) frames
 * long. fitLoop works through setLoop, scaleLoop finishes with fitLoop, and findZeros moves its
 * start through moveLoopStart, so each of them obeys the same clamping rules. Loop ends are summed
 * in 64 bits so that start plus length cannot wrap.
 */
#include "sample_editing/sample_loop.h"

#include "model/instrument.h"
#include "model/sample_data.h"
#include "sample_editing/sample_range.h"

#include <algorithm>

namespace sx {

namespace {

// The first frame after the loop (exclusive end). It is 64-bit, so a start and length near the
// 32-bit limit still compare correctly.
std::uint64_t loopEnd(const Instrument& record) {
    return static_cast<std::uint64_t>(record.loopStart()) + record.loopLength();
}

} // namespace

void moveLoopForDelete(Instrument& record, std::uint32_t s, std::uint32_t e) {
    // A deletion that begins at or after the loop's end leaves the loop where it is.
    if (record.loopLength() < kShortestLoop || s >= loopEnd(record)) return;
    // Inclusive count: deleting frames 10..19 removes 10 frames.
    const std::uint32_t n = e - s + 1;
    // The deletion lies wholly before the loop. For example, a loop at 100 with frames 10..19
    // deleted now starts at 90.
    if (e < record.loopStart()) {
        record.setLoopStartRaw(record.loopStart() - n);
    } else if (s >= record.loopStart() && e < loopEnd(record)) {
        record.setLoopLengthRaw(record.loopLength() - n);
        if (record.loopLength() < kShortestLoop) record.clearLoop();
    } else {
        // The deletion overlaps the loop's start or its end, so no part of the old loop can be
        // kept intact.
        record.clearLoop();
    }
}

void moveLoopForInsert(Instrument& record, std::uint32_t c, std::uint32_t n) {
    if (record.loopLength() < kShortestLoop) return;
    // Insertion at or before the start shifts the loop. Insertion strictly inside it (start < c <
    // end) lengthens it. Insertion at or after the end changes nothing.
    if (c <= record.loopStart()) {
        record.setLoopStartRaw(record.loopStart() + n);
    } else if (c < loopEnd(record)) {
        record.setLoopLengthRaw(record.loopLength() + n);
    }
}

void fitLoop(Instrument& record, std::uint32_t length) {
    // A record with start and length both 0 has no loop to fit.
    if (record.loopStart() == 0 && record.loopLength() == 0) return;
    if (loopEnd(record) <= length) return;
    // setLoop always switches looping on, so the old state is kept here and restored afterwards.
    const bool on = record.flag(instflag::Loop);
    // The loop needs room for 4 frames after its start. Short-circuiting keeps length -
    // kShortestLoop from underflowing when length < 4.
    if (length < kShortestLoop || record.loopStart() > length - kShortestLoop) {
        record.clearLoop();
        return;
    }
    // The start stays and the length is trimmed. For example, sample length 1000 and a loop at 900
    // of length 200 becomes a loop at 900 of length 100.
    setLoop(record, length, record.loopStart(), record.loopLength());
    if (!on) record.setFlag(instflag::Loop, false);
}

void scaleLoop(Instrument& record, std::uint32_t from, std::uint32_t to) {
    // A from of 0 would divide by zero.
    if (from == 0 || (record.loopStart() == 0 && record.loopLength() == 0)) return;
    auto scaled = [&](std::uint32_t value) {
        // The product is taken in 64 bits before the division so it cannot overflow, and the
        // result truncates.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) * to / from);
    };
    const std::uint32_t start = scaled(record.loopStart());
    // The end is scaled on its own, so it keeps its place too. For example, a loop at 1000 of
    // length 500 scaled from 2000 to 1000 frames gives start 500, end 750 and length 250.
    const std::uint32_t end = scaled(record.loopStart() + record.loopLength());
    record.setLoopStartRaw(start);
    record.setLoopLengthRaw(end - start);
    fitLoop(record, to);
}

void moveLoopStart(Instrument& record, std::uint32_t sampleLength, std::uint32_t start) {
    // The same rule as fitLoop: at least 4 frames must remain after the new start.
    if (sampleLength < kShortestLoop || start > sampleLength - kShortestLoop) {
        record.clearLoop();
        return;
    }
    // A missing or too-short loop first takes the whole sample's length, so the trim below makes
    // it run to the last frame.
    if (record.loopLength() < kShortestLoop) record.setLoopLengthRaw(sampleLength);
    record.setLoopStart(start, true);
    // The length is trimmed so the loop ends no later than the sample does.
    if (loopEnd(record) >= sampleLength) record.setLoopLengthRaw(sampleLength - record.loopStart());
}

void setLoop(Instrument& record, std::uint32_t sampleLength, std::uint32_t start,
             std::uint32_t length) {
    if (length < kShortestLoop || sampleLength < kShortestLoop) {
        record.clearLoop();
        return;
    }
    // The start is pulled back so that 4 frames still fit. For example, sampleLength 1000, start
    // 998 and length 50 give start 996 and length 4.
    const std::uint32_t newStart = std::min(start, sampleLength - kShortestLoop);
    record.setLoopStartRaw(newStart);
    // The sum is taken in 64 bits so that a huge requested length cannot wrap past the check.
    record.setLoopLengthRaw(static_cast<std::uint64_t>(newStart) + length > sampleLength
                                ? sampleLength - newStart
                                : length);
    record.setFlag(instflag::Loop, true);
}

void findZeros(Instrument& record, const SampleData& data, ZeroSearch direction) {
    const std::uint32_t length = data.length();
    // Only channel 0 is searched (see zero below).
    if (length < 2 || record.loopLength() == 0) return;
    auto zero = [&](std::uint32_t frame) { return data.value(frame, kLeftChannel) == 0; };
    const std::uint32_t start = record.loopStart();
    const std::uint64_t end = loopEnd(record);
    // The loop's end stays; the module's rules for a new start apply.
    auto moveStart = [&](std::uint32_t to) { moveLoopStart(record, length, to); };
    if (direction == ZeroSearch::In) {
        // The start moves forward from the frame after it to the first zero value. With no zero it
        // reaches the last frame, which moveLoopStart then rejects by clearing the loop.
        std::uint32_t frame = std::min(start + 1, length - 1);
        while (frame < length - 1 && !zero(frame))
            ++frame;
        moveStart(frame);
        // moveLoopStart may have cleared the loop.
        if (record.loopLength() == 0) return;
        const std::uint32_t newStart = record.loopStart();
        // The end is searched backwards from the old end position, which is clamped to the last
        // frame.
        std::uint32_t at = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, length - 1));
        // Stopping 4 frames past the new start keeps at least 4 frames in the loop.
        const std::uint32_t lowest = std::max(newStart + 4, 1u);
        while (at > lowest && !zero(at))
            --at;
        // With no zero found above lowest, the loop is made as short as allowed.
        if (at < lowest || !zero(at)) at = lowest;
        record.setLoopLengthRaw(at > newStart ? at - newStart : 0);
        if (record.loopLength() == 0) record.clearLoop();
    } else {
        // Out: the end position moves forward to the next zero value or to the last frame.
        std::uint32_t at = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, length - 1));
        while (at < length - 1 && !zero(at))
            ++at;
        record.setLoopLengthRaw(at - start);
        // The start moves backwards from the frame before it. Frame 0 is never chosen, because the
        // search stops at 1.
        std::uint32_t frame = start > 1 ? start - 1 : 1;
        while (frame > 1 && !zero(frame))
            --frame;
        // Only an earlier start is taken, so Out never shortens the loop at its front.
        if (frame < start) moveStart(frame);
    }
}

std::optional<FrameSpan> areaBeforeLoop(const Instrument& record) {
    // With no loop, or a loop starting at frame 0, nothing lies before it.
    if (record.loopLength() < kShortestLoop || record.loopStart() == 0) return std::nullopt;
    return FrameSpan{0, record.loopStart() - 1};
}

std::optional<FrameSpan> areaAfterLoop(const Instrument& record, std::uint32_t length) {
    const std::uint64_t end = loopEnd(record);
    // Nothing follows a loop that reaches the sample's end. An end of 2 or less also counts as no
    // loop.
    if (end <= 2 || end >= length) return std::nullopt;
    return FrameSpan{static_cast<std::uint32_t>(end), length - 1};
}

std::optional<std::uint32_t> nearestZeroCrossing(const SampleData& data, int channel,
                                                 std::uint32_t frame, std::uint32_t reach) {
    const std::uint32_t length = data.length();
    if (length == 0 || channel < 0 || channel >= data.channelCount()) return std::nullopt;
    // A frame beyond the sample is searched from the last frame instead.
    frame = std::min(frame, length - 1);
    // A frame is a crossing when its value is 0 or its sign differs from the previous frame's.
    // Frame 0 has no previous frame, so it counts only when it is 0.
    const auto crossing = [&](std::uint32_t at) {
        const std::int16_t value = data.value(at, channel);
        if (value == 0) return true;
        if (at == 0) return false;
        return (data.value(at - 1, channel) < 0) != (value < 0);
    };
    // The search spreads outwards, and the lower side is checked first, so a tie goes to the
    // earlier frame. For example, from frame 10 with crossings at 8 and 12, frame 8 is returned.
    for (std::uint32_t distance = 0; distance <= reach; ++distance) {
        if (distance <= frame && crossing(frame - distance)) return frame - distance;
        if (std::uint64_t{frame} + distance < length && crossing(frame + distance))
            return frame + distance;
        // The search stops once both directions have left the sample.
        if (distance > frame && std::uint64_t{frame} + distance >= length) break;
    }
    return std::nullopt;
}

} // namespace sx
