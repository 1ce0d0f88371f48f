/*
 * Keeps 8- or 16-bit, mono or stereo sound in one SampleBuffer per channel and passes every value
 * through signed 16 bits. Each reshaping (length, channels, width) builds new buffers first.
 * replaceBuffers then stops voices on the old memory and swaps in the new buffers and shape under
 * the audio lock. The old buffers are freed once the lock is released, and each swap renews the
 * generation. takeBuffers moves buffers between two objects that may be played by different
 * players, taking each one's lock in turn.
 */
#include "model/sample_data.h"

#include "app/message_sink.h"
#include "model/engine_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

namespace sx {

namespace {

// frame counts values, so 16-bit data is read at byte frame × 2, and memcpy avoids an unaligned
// int16 read; 8-bit -128 reads as -32768 and 127 as 32512.
std::int16_t readValue(const std::byte* data, bool sixteenBit, std::uint32_t frame) {
    if (sixteenBit) {
        std::int16_t value;
        std::memcpy(&value, data + static_cast<std::size_t>(frame) * 2, 2);
        return value;
    }
    return static_cast<std::int16_t>(static_cast<std::int8_t>(data[frame]) * 256);
}

void writeValue(std::byte* data, bool sixteenBit, std::uint32_t frame, std::int16_t value) {
    if (sixteenBit) {
        std::memcpy(data + static_cast<std::size_t>(frame) * 2, &value, 2);
    } else {
        // Keeps the high byte: 4660 (0x1234) becomes 18, which reads back as 4608.
        data[frame] = static_cast<std::byte>(static_cast<std::int8_t>(value >> 8));
    }
}

} // namespace

std::uint64_t SampleData::nextGeneration() {
    // Sound data is made on loaders' and editors' threads too.
    static std::atomic<std::uint64_t> last{0};
    // The first id is 1, and each later call gives one more.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

SampleData::SampleData(std::uint32_t length, bool stereo, bool sixteenBit)
    : stereo_(stereo), sixteenBit_(sixteenBit) {
    const std::size_t bytes = static_cast<std::size_t>(length) * bytesPerFrameAndChannel();
    left_ = SampleBuffer(bytes);
    if (stereo) right_ = SampleBuffer(bytes);
    length_ = length;
}

SampleData::~SampleData() {
    // Empty data has no memory a voice could play, so no lock is taken.
    if (left_.empty() && right_.empty()) return;
    // Voices stop under the lock; the buffers are freed when the members are destroyed, after this
    // body and its lock have ended.
    AudioLockGuard lock(link_);
    lock.stopVoicesUsing(left_.data(), left_.size());
    lock.stopVoicesUsing(right_.data(), right_.size());
}

std::unique_ptr<SampleData> SampleData::clone() const {
    auto copy = std::make_unique<SampleData>();
    copy->copySampleFrom(*this);
    return copy;
}

void SampleData::copySampleFrom(const SampleData& other) {
    replaceBuffers(other.left_.clone(), other.right_.clone(),
                   {other.length_, other.stereo_, other.sixteenBit_});
}

const std::byte* SampleData::channelData(int channel) const {
    // Channel 1 exists only in stereo data; any channel but 0 and 1 gives null.
    if (channel == 1 && stereo_) return right_.data();
    return channel == 0 ? left_.data() : nullptr;
}

std::byte* SampleData::channelData(int channel) {
    return const_cast<std::byte*>(std::as_const(*this).channelData(channel));
}

void SampleData::reportOutOfRange(std::uint32_t frame) const {
    char text[96];
    std::snprintf(text, sizeof text, "BUG: Sample length exceeded!\npos = %ld, len = %ld",
                  static_cast<long>(frame), static_cast<long>(length_));
    reportBug(text);
}

std::int16_t SampleData::value(std::uint32_t frame, int channel) const {
    const std::byte* data = channelData(channel);
    if (frame >= length_ || data == nullptr) {
        reportOutOfRange(frame);
        return 0;
    }
    return readValue(data, sixteenBit_, frame);
}

void SampleData::setValue(std::uint32_t frame, int channel, std::int16_t value) {
    std::byte* data = channelData(channel);
    if (frame >= length_ || data == nullptr) {
        reportOutOfRange(frame);
        return;
    }
    writeValue(data, sixteenBit_, frame, value);
}

void SampleData::setValueClamped(std::uint32_t frame, int channel, std::int32_t value) {
    // Values outside int16 saturate, so 40000 is written as 32767 and -40000 as -32768.
    setValue(frame, channel, static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
}

void SampleData::replaceBuffers(SampleBuffer left, SampleBuffer right, Shape shape) {
    {
        AudioLockGuard lock(link_);
        swapBuffersLocked(lock, left, right, shape);
    }
    // The old buffers (now in left and right) are freed here, after the
    // audio lock is released.
}

void SampleData::swapBuffersLocked(const AudioLockGuard& lock, SampleBuffer& left,
                                   SampleBuffer& right, Shape shape) {
    // Voices stop before the swap, so none keeps an address into buffers that leave the object.
    lock.stopVoicesUsing(left_.data(), left_.size());
    lock.stopVoicesUsing(right_.data(), right_.size());
    // Buffers and the shape that describes them change together: the mixer
    // never pairs a new buffer with an old length.
    std::swap(left_, left);
    std::swap(right_, right);
    length_ = shape.length;
    stereo_ = shape.stereo;
    sixteenBit_ = shape.sixteenBit;
    generation_ = nextGeneration();
}

void SampleData::setLength(std::uint32_t frames, bool clear) {
    if (frames == 0) {
        // Zero frames frees both buffers but keeps the stereo and width flags.
        replaceBuffers({}, {}, {0, stereo_, sixteenBit_});
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(frames) * bytesPerFrameAndChannel();
    // New buffers are allocated before the lock is taken, so a failed allocation throws with the
    // old data untouched. For example, 8-bit mono data of 100 frames grown to 150 copies 100 bytes
    // and the last 50 stay zero, while a shrink to 60 keeps the first 60.
    auto resized = [&](const SampleBuffer& old) {
        SampleBuffer buffer(bytes);
        if (!clear && !old.empty())
            std::memcpy(buffer.data(), old.data(), std::min(bytes, old.size()));
        return buffer;
    };
    SampleBuffer left = resized(left_);
    SampleBuffer right = stereo_ ? resized(right_) : SampleBuffer{};
    replaceBuffers(std::move(left), std::move(right), {frames, stereo_, sixteenBit_});
}

void SampleData::setStereo(bool on) {
    if (on == stereo_) return;
    if (on) {
        replaceBuffers(left_.clone(), left_.clone(), {length_, true, sixteenBit_});
        return;
    }
    SampleBuffer mono(left_.size());
    for (std::uint32_t frame = 0; frame < length_; ++frame) {
        // The sum of two int16 values fits an int, and the division truncates toward zero, so 100
        // and -101 average to 0.
        const int sum = readValue(left_.data(), sixteenBit_, frame) +
                        readValue(right_.data(), sixteenBit_, frame);
        writeValue(mono.data(), sixteenBit_, frame, static_cast<std::int16_t>(sum / 2));
    }
    replaceBuffers(std::move(mono), {}, {length_, false, sixteenBit_});
}

void SampleData::setSixteenBit(bool on) {
    if (on == sixteenBit_) return;
    const std::size_t bytes = static_cast<std::size_t>(length_) * (on ? 2 : 1);
    auto converted = [&](const SampleBuffer& old) {
        // An absent channel (the right of mono data) stays absent.
        if (old.empty()) return SampleBuffer{};
        SampleBuffer buffer(bytes);
        for (std::uint32_t frame = 0; frame < length_; ++frame)
            writeValue(buffer.data(), on, frame, readValue(old.data(), sixteenBit_, frame));
        return buffer;
    };
    SampleBuffer left = converted(left_);
    SampleBuffer right = converted(right_);
    replaceBuffers(std::move(left), std::move(right), {length_, stereo_, on});
}

void SampleData::takeBuffers(SampleData& other) {
    if (&other == this) return;
    SampleBuffer left;
    SampleBuffer right;
    Shape shape;
    {
        // The other's buffers may be playing too (through the player of
        // its own module): they leave it under that player's lock.
        AudioLockGuard lock(other.link_);
        lock.stopVoicesUsing(other.left_.data(), other.left_.size());
        lock.stopVoicesUsing(other.right_.data(), other.right_.size());
        left = std::move(other.left_);
        right = std::move(other.right_);
        shape = Shape{other.length_, other.stereo_, other.sixteenBit_};
        other.left_ = {};
        other.right_ = {};
        other.length_ = 0;
        other.stereo_ = false;
        // The other ends with no frames and a fresh generation, so work prepared from its old
        // buffers can tell they are gone.
        other.generation_ = nextGeneration();
    }
    {
        // The other's lock was released before this one is taken, so the two locks are never held
        // together.
        AudioLockGuard lock(link_);
        swapBuffersLocked(lock, left, right, shape);
    }
    // Our old buffers, now in left and right, are freed after the locks.
}

bool SampleData::equals(const SampleData& other) const {
    // Length 0 gives channelCount 0, so two empty objects of the same kind and width compare equal
    // without touching memory.
    if (length_ != other.length_ || sixteenBit_ != other.sixteenBit_ ||
        channelCount() != other.channelCount() || isSynthSound() != other.isSynthSound())
        return false;
    const std::size_t bytes = static_cast<std::size_t>(length_) * bytesPerFrameAndChannel();
    for (int channel = 0; channel < channelCount(); ++channel) {
        if (bytes != 0 && std::memcmp(channelData(channel), other.channelData(channel), bytes) != 0)
            return false;
    }
    return true;
}

void copyFrames(const SampleData& source, std::uint32_t from, SampleData& destination,
                std::uint32_t at, std::uint32_t count, int channelChoice) {
    // Nothing is copied when either start lies past its data's end, and count is cut to fit both:
    // a 100-frame source from 90 into a 50-frame destination at 45 with count 20 copies min(20,
    // 10, 5) = 5 frames.
    if (from >= source.length() || at >= destination.length()) return;
    count = std::min({count, source.length() - from, destination.length() - at});
    auto sourceValue = [&](std::uint32_t frame, int choice) -> std::int16_t {
        if (!source.stereo()) return source.value(frame, 0);
        // Choice 1 takes the left channel and 2 or more the right; choice 0 or below averages
        // stereo.
        if (choice > 0) return source.value(frame, std::min(choice - 1, 1));
        return static_cast<std::int16_t>((source.value(frame, 0) + source.value(frame, 1)) / 2);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t s = from + i;
        const std::uint32_t d = at + i;
        if (!destination.stereo()) {
            // A mono destination takes the chosen source channel or the average.
            destination.setValue(d, 0, sourceValue(s, channelChoice));
        } else if (channelChoice == 0) {
            // Choice 0 into stereo copies channel for channel, and a mono source fills both sides.
            destination.setValue(d, 0, source.value(s, 0));
            destination.setValue(d, 1, source.value(s, source.stereo() ? 1 : 0));
        } else {
            // Otherwise only the chosen destination channel (1 left, 2 or more right) is written,
            // with the source's mono mix, and the other channel keeps its values.
            destination.setValue(d, std::min(channelChoice - 1, 1), sourceValue(s, 0));
        }
    }
}

} // namespace sx
