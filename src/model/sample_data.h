#pragma once
// Sampled sound data: 8 or 16 bit, mono or stereo, one buffer per channel.
// Values are exchanged as signed 16-bit numbers whatever the width: 8-bit
// data holds the high byte and reads back value × 256.
//
// Every change that reallocates or frees a buffer runs under the audio lock
// of the player of the module the data belongs to (none while standalone)
// and first stops the voices that play from the old memory.

#include "model/engine_hooks.h"
#include "model/sample_buffer.h"

#include <cstdint>
#include <memory>

namespace sx {

class SampleData {
public:
    SampleData() = default;
    // Zero-filled; throws SX_Error_Nomem.
    SampleData(std::uint32_t length, bool stereo, bool sixteenBit);
    virtual ~SampleData();
    SampleData(const SampleData&) = delete;
    SampleData& operator=(const SampleData&) = delete;

    [[nodiscard]] virtual bool isSynthSound() const { return false; }
    // A deep copy of the same kind.
    [[nodiscard]] virtual std::unique_ptr<SampleData> clone() const;

    [[nodiscard]] std::uint32_t length() const { return length_; }
    [[nodiscard]] bool stereo() const { return stereo_; }
    [[nodiscard]] bool sixteenBit() const { return sixteenBit_; }
    [[nodiscard]] std::uint32_t bytesPerFrameAndChannel() const { return sixteenBit_ ? 2 : 1; }
    // 1 or 2; 0 while the length is 0.
    [[nodiscard]] std::uint16_t channelCount() const {
        return length_ == 0 ? 0 : (stereo_ ? 2 : 1);
    }

    // Raw channel memory for the mixer: int8_t or int16_t values.
    [[nodiscard]] const std::byte* channelData(int channel) const;
    [[nodiscard]] std::byte* channelData(int channel);
    [[nodiscard]] const std::int8_t* data8(int channel) const {
        return reinterpret_cast<const std::int8_t*>(channelData(channel));
    }
    [[nodiscard]] const std::int16_t* data16(int channel) const {
        return reinterpret_cast<const std::int16_t*>(channelData(channel));
    }

    // Value access. A frame or channel outside the data is a programming
    // error: it is reported and never touches memory outside the buffers.
    [[nodiscard]] std::int16_t value(std::uint32_t frame, int channel) const;
    void setValue(std::uint32_t frame, int channel, std::int16_t value);
    void setValueClamped(std::uint32_t frame, int channel, std::int32_t value);

    // Reallocates every channel to n frames: a shrink keeps the head, a
    // growth zero-fills; clear zeroes everything; 0 frees the buffers.
    void setLength(std::uint32_t frames, bool clear = false);
    // Mono → stereo copies the left channel; stereo → mono averages.
    void setStereo(bool on);
    // 8 → 16 bit: b × 256; 16 → 8 bit: the high byte.
    void setSixteenBit(bool on);
    // Takes the other's buffers; the other is left empty.
    void takeBuffers(SampleData& other);

    // Same length, width, channel count and kind, identical bytes.
    [[nodiscard]] bool equals(const SampleData& other) const;

    // A number no other sound data of this run has had, renewed whenever
    // the buffers are replaced: work prepared from this data (a sample
    // editor task) tells by it that the data is still what it read, where
    // an address could belong to data made after this was freed.
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

    // The link of the module the data last joined: data taken out of a
    // module (into an undo step) keeps it, since voices may still play it.
    // A player that previews data of no module it plays makes the data join
    // a link of its own, so that freeing the data stops the preview; the
    // link is no part of the data's content, so that works on const data.
    [[nodiscard]] const EngineLinkRef& engineLink() const { return link_; }
    void setEngineLink(std::shared_ptr<EngineLink> link) const { link_.bind(std::move(link)); }

protected:
    void copySampleFrom(const SampleData& other);

private:
    void reportOutOfRange(std::uint32_t frame) const;
    struct Shape {
        std::uint32_t length = 0;
        bool stereo = false;
        bool sixteenBit = false;
    };
    // Replaces the buffers and the shape together under the audio lock,
    // stopping voices on the old buffers, which are freed after the lock.
    void replaceBuffers(SampleBuffer left, SampleBuffer right, Shape shape);
    // Under the audio lock: swaps the given buffers in and sets the shape.
    void swapBuffersLocked(const AudioLockGuard& lock, SampleBuffer& left, SampleBuffer& right,
                           Shape shape);

    SampleBuffer left_;
    SampleBuffer right_;
    std::uint32_t length_ = 0;
    bool stereo_ = false;
    bool sixteenBit_ = false;
    std::uint64_t generation_ = nextGeneration();
    mutable EngineLinkRef link_;

    [[nodiscard]] static std::uint64_t nextGeneration();
};

// Copies count frames between sample data objects (see the channel rules:
// choice 0 copies or averages, choice c > 0 uses channel c - 1).
void copyFrames(const SampleData& source, std::uint32_t from, SampleData& destination,
                std::uint32_t at, std::uint32_t count, int channelChoice);

} // namespace sx
