#include "audio/region_writer.h"

#include "audio/pcm_convert.h"

namespace sx {

namespace result = platform::audio::result;

RegionWriter::Result RegionWriter::write(std::uint32_t offset, std::uint32_t bytes) {
    Result outcome;
    platform::audio::LockedRange range;
    std::int32_t code = buffer_.lock(offset, bytes, range);
    if (code == result::BufferLost) {
        // Another program took the device for a while: get the memory back.
        if (buffer_.restore() == result::Ok) outcome.restored = true;
        code = buffer_.lock(offset, bytes, range);
    }
    if (code != result::Ok) return outcome; // this region stays as it was

    writePart(range.part1, range.offset1, range.bytes1);
    if (range.part2 != nullptr && range.bytes2 != 0) writePart(range.part2, 0, range.bytes2);
    buffer_.unlock(range);
    nextWriteOffset_ = range.bytes2 != 0 ? range.bytes2 : range.offset1 + range.bytes1;
    outcome.written = true;
    return outcome;
}

void RegionWriter::writePart(std::uint8_t* part, std::uint32_t offset, std::uint32_t bytes) {
    lastWriteOffset_ = offset;
    const std::size_t samples = sixteenBit_ ? bytes / 2 : bytes;
    if (samples > conversion_.size()) return; // never larger than the buffer it came from
    if (source_.fill != nullptr)
        source_.fill(source_.context, conversion_.data(), samples * sizeof(std::int32_t));
    if (sixteenBit_)
        convertTo16(conversion_.data(), samples, part, clipping_);
    else
        convertTo8(conversion_.data(), samples, part, clipping_);
}

} // namespace sx
