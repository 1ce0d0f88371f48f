#pragma once
// Writes one stretch of a play buffer with fresh sound: lock (restoring a
// lost buffer once), fill each locked part through the conversion buffer,
// convert, unlock.

#include "audio/mix_source.h"
#include "platform/audio/audio_device.h"

#include <cstdint>
#include <span>

namespace sx {

class RegionWriter {
public:
    struct Result {
        bool written = false;
        bool restored = false; // the buffer had been lost and was restored
    };

    RegionWriter(platform::audio::PlayBuffer& buffer, MixSource source, bool sixteenBit,
                 std::uint32_t clipping, std::span<std::int32_t> conversion)
        : buffer_(buffer), source_(source), sixteenBit_(sixteenBit), clipping_(clipping),
          conversion_(conversion) {}

    Result write(std::uint32_t offset, std::uint32_t bytes);

    [[nodiscard]] std::uint32_t lastWriteOffset() const { return lastWriteOffset_; }
    [[nodiscard]] std::uint32_t nextWriteOffset() const { return nextWriteOffset_; }

private:
    void writePart(std::uint8_t* part, std::uint32_t offset, std::uint32_t bytes);

    platform::audio::PlayBuffer& buffer_;
    MixSource source_;
    bool sixteenBit_;
    std::uint32_t clipping_;
    std::span<std::int32_t> conversion_;
    std::uint32_t lastWriteOffset_ = 0;
    std::uint32_t nextWriteOffset_ = 0;
};

} // namespace sx
