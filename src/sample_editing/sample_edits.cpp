/*
 * Builds edited copies of a sample, or edits it in place, by moving whole channels through
 * readChannel and writeChannel. The frame-moving edits build new data of the right size with
 * makeSample or makeSampleLike, then fill it with copyAll in pieces. Edits that change the frame
 * count also adjust the loop in the instrument record through moveLoopForDelete, moveLoopForInsert
 * or clearLoop. bufferValue converts copy-buffer frames to the target's channel layout for insert
 * and overwrite.
 */
#include "sample_editing/sample_edits.h"

#include "model/instrument.h"
#include "model/sample_data.h"
#include "sample_editing/sample_limits.h"
#include "sample_editing/sample_loop.h"

#include <algorithm>
#include <cmath>

namespace sx {

namespace {

// Copies `count` frames between samples of the same channels.
void copyAll(const SampleData& from, std::uint32_t at, SampleData& to, std::uint32_t toAt,
             std::uint32_t count) {
    // The channel count comes from `from` alone, so `to` must have at least as many channels.
    const int channels = from.stereo() ? 2 : 1;
    for (int channel = 0; channel < channels; ++channel) {
        // An empty piece is skipped before anything is read or written.
        if (count == 0) break;
        writeChannel(to, channel, toAt, readChannel(from, channel, at, count));
    }
}

// The buffer's values for a channel of the sample: a mono buffer feeds
// every channel, a stereo buffer its own (a mono sample gets the average).
std::int16_t bufferValue(const SampleData& buffer, std::uint32_t frame, int channel,
                         bool intoStereo) {
    if (!buffer.stereo()) return buffer.value(frame, kLeftChannel);
    if (intoStereo) return buffer.value(frame, channel);
    // For example, left 1000 and right 3000 give 2000.
    return static_cast<std::int16_t>(
        (buffer.value(frame, kLeftChannel) + buffer.value(frame, kRightChannel)) / 2);
}

} // namespace

std::unique_ptr<SampleData> copySelection(const SampleData& data, const SampleRange& range) {
    // With one channel of a stereo sample selected, only that channel is read into a mono copy.
    const bool stereo = data.stereo() && range.channels() == 2;
    auto copy = makeSample(range.frames(), stereo, data.sixteenBit());
    if (stereo) {
        copyAll(data, range.first, *copy, 0, range.frames());
    } else {
        writeChannel(*copy, kLeftChannel, 0,
                     readChannel(data, range.firstChannel, range.first, range.frames()));
    }
    return copy;
}

std::unique_ptr<SampleData> deleteFrames(const SampleData& data, Instrument& record,
                                         const SampleRange& range, std::uint32_t& cursor) {
    const std::uint32_t length = data.length();
    const std::uint32_t s = range.first;
    const std::uint32_t e = range.last;
    const std::uint32_t n = e - s + 1;
    // Refuses when fewer than 2 frames would remain: with a length of 10, deleting 9 frames (9 >
    // 8) returns null.
    if (length < 2 || n > length - 2) return nullptr;

    // Example: length 10, s 2, e 4, n 3. Values 5..9 move to 2..6 and 7..9 become 0, so the length
    // stays 10.
    if (data.stereo() && range.channels() == 1) {
        auto result = data.clone();
        const int channel = range.firstChannel;
        std::vector<std::int16_t> values = readChannel(data, channel, 0, length);
        std::copy(values.begin() + e + 1, values.end(), values.begin() + s);
        std::fill(values.end() - n, values.end(), 0);
        writeChannel(*result, channel, 0, values);
        cursor = s;
        return result;
    }

    // The loop is adjusted before the new data is built, using the old frame positions.
    moveLoopForDelete(record, s, e);
    auto result = makeSampleLike(data, length - n);
    copyAll(data, 0, *result, 0, s);
    // Copies the tail after e to start at s, closing the gap.
    copyAll(data, e + 1, *result, s, length - e - 1);
    // When the deletion ran to the end, s is past the new last frame. Deleting 7..9 of 10 frames
    // gives length 7, so the cursor becomes 6.
    cursor = std::min(s, result->length() - 1);
    return result;
}

std::unique_ptr<SampleData> insertFrames(const SampleData& data, Instrument& record,
                                         const SampleData& buffer, std::uint32_t cursor) {
    const std::uint32_t m = buffer.length();
    if (m == 0) return nullptr;
    const std::uint32_t length = data.length();
    // A cursor beyond the end appends the buffer after the last frame.
    cursor = std::min(cursor, length);
    // The sum is taken in 64 bits so that makeSampleLike's limit check sees the true length rather
    // than a wrapped one.
    auto result = makeSampleLike(data, static_cast<std::uint64_t>(length) + m);
    copyAll(data, 0, *result, 0, cursor);
    const int channels = data.stereo() ? 2 : 1;
    for (int channel = 0; channel < channels; ++channel) {
        std::vector<std::int16_t> values(m);
        for (std::uint32_t i = 0; i < m; ++i)
            values[i] = bufferValue(buffer, i, channel, data.stereo());
        writeChannel(*result, channel, cursor, values);
    }
    // The frames from the old cursor onwards land after the inserted block.
    copyAll(data, cursor, *result, cursor + m, length - cursor);
    moveLoopForInsert(record, cursor, m);
    return result;
}

void overwriteFrames(SampleData& data, const SampleRange& range, const SampleData& buffer) {
    // A longer buffer is cut to the selection; with a shorter one, the selection's later frames
    // keep their values.
    const std::uint32_t n = std::min(buffer.length(), range.frames());
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel)
        for (std::uint32_t i = 0; i < n; ++i)
            data.setValue(range.first + i, channel,
                          bufferValue(buffer, i, channel, data.stereo() && range.channels() == 2));
}

void clearFrames(SampleData& data, const SampleRange& range) {
    // Both the channel and frame bounds are inclusive.
    for (int channel = range.firstChannel; channel <= range.lastChannel; ++channel)
        for (std::uint32_t frame = range.first; frame <= range.last; ++frame)
            data.setValue(frame, channel, 0);
}

std::unique_ptr<SampleData> keepFrames(const SampleData& data, Instrument& record, std::uint32_t s,
                                       std::uint32_t e) {
    // Requires at least 3 kept frames and e to lie inside the sample.
    if (e <= s + 1 || e >= data.length()) return nullptr;
    record.clearLoop();
    auto result = makeSampleLike(data, e - s + 1);
    copyAll(data, s, *result, 0, e - s + 1);
    return result;
}

std::unique_ptr<SampleData> removeSilence(const SampleData& data, Instrument& record) {
    const std::uint32_t length = data.length();
    if (length < 4) return nullptr;
    const int channels = data.stereo() ? 2 : 1;
    auto loud = [&](std::uint32_t frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const std::int32_t v = data.value(frame, channel);
            if (v > kSilenceThreshold || v < -kSilenceThreshold) return true;
        }
        return false;
    };
    std::uint32_t a = 0;
    while (a < length - 1 && !loud(a))
        ++a;
    // Returns null when no loud frame leaves at least 4 frames from a to the end.
    if (a >= length - 3) return nullptr;
    std::uint32_t b = length - 1;
    while (b > a && !loud(b))
        --b;
    // Returns null when the loud span is under 4 frames, so keepFrames' own e > s + 1 check always
    // passes here.
    if (b <= a + 2) return nullptr;
    return keepFrames(data, record, a, b);
}

std::unique_ptr<SampleData> addSilence(const SampleData& data, Instrument& record,
                                       std::uint64_t frames, bool atStart) {
    if (frames == 0) return nullptr;
    const std::uint32_t length = data.length();
    auto result = makeSample(length + frames, data.stereo(), data.sixteenBit());
    // At the end the offset is 0, and the new frames past the old length keep the zeros from
    // makeSample. The cast is within range because makeSample has already refused anything over
    // kMaxSampleFrames.
    const auto offset = atStart ? static_cast<std::uint32_t>(frames) : 0u;
    copyAll(data, 0, *result, offset, length);
    if (atStart) moveLoopForInsert(record, 0, offset);
    return result;
}

void drawLine(SampleData& data, int channel, std::uint32_t from, std::int16_t fromValue,
              std::uint32_t to, std::int16_t toValue) {
    if (data.length() == 0 || channel < 0 || channel >= data.channelCount()) return;
    if (to < from) {
        std::swap(from, to);
        std::swap(fromValue, toValue);
    }
    const std::uint32_t last = data.length() - 1;
    const double span = to - from;
    // Frames past the sample's end are not drawn, and a line that starts past the end draws
    // nothing.
    for (std::uint32_t frame = from; frame <= std::min(to, last); ++frame) {
        // For example, from 10 at value 0 to 14 at value 100, frame 12 has t 0.5 and gets 50. When
        // from equals to, the single frame takes fromValue.
        const double t = span > 0 ? (frame - from) / span : 0.0;
        data.setValue(frame, channel,
                      clampValue(std::lround(fromValue + t * (toValue - fromValue))));
    }
}

std::unique_ptr<SampleData> makeTuningTone() {
    constexpr std::uint32_t kFrames = 8;
    auto tone = std::make_unique<SampleData>(kFrames, false, false);
    // One sine cycle over 8 frames scaled to 32767: frame 2 is the peak, 32767.
    for (std::uint32_t i = 0; i < kFrames; ++i)
        tone->setValue(i, kLeftChannel,
                       static_cast<std::int16_t>(
                           static_cast<std::int32_t>(std::sin(i * 6.283185307 / kFrames) * 32767)));
    return tone;
}

} // namespace sx
