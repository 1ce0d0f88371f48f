/*
 * Converts one channel of a sample to and from a packed ADPCM byte stream. compressChannel reads
 * each frame as a signed 16-bit value, with 8-bit frames scaled by 256, and encodes it. It packs
 * the codes into bytes and hands them to the sink through ChunkWriter, which batches them into
 * 4096-byte writes and counts them. decompressChannel reads the stream in chunks of the same size,
 * unpacks codes, decodes and clamps them, and stores each frame in the sample's own width. Both
 * directions start from a default AdpcmState, so a stream can only be decoded from its first byte.
 */
#include "codecs/adpcm_channel.h"

#include "model/sample_data.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sx {

namespace {

constexpr std::size_t kChunk = 4096;

// Collects bytes into a small chunk so that the sink is called rarely.
class ChunkWriter {
public:
    explicit ChunkWriter(AdpcmByteSink& sink) : sink_(sink) {}
    void put(std::uint8_t byte) {
        // chunk_ cannot overflow because put flushes as soon as used_ reaches the chunk size;
        // total_ also counts bytes still waiting in chunk_.
        chunk_[used_++] = byte;
        ++total_;
        if (used_ == chunk_.size()) flush();
    }
    void flush() {
        if (used_ != 0) sink_.write(std::span(chunk_.data(), used_));
        used_ = 0;
    }
    [[nodiscard]] std::uint32_t total() const { return total_; }

private:
    AdpcmByteSink& sink_;
    std::array<std::uint8_t, kChunk> chunk_{};
    std::size_t used_ = 0;
    std::uint32_t total_ = 0;
};

// The source's read fills the whole buffer or fails, so a stream shorter than count ends in a
// failed read rather than a loop.
void skipBytes(AdpcmByteSource& in, std::uint32_t count) {
    std::array<std::uint8_t, kChunk> skip{};
    while (count > 0) {
        const auto n = std::min<std::uint32_t>(count, kChunk);
        in.read(std::span(skip.data(), n));
        count -= n;
    }
}

} // namespace

std::uint32_t compressChannel(AdpcmByteSink& out, const SampleData& data, int channel,
                              AdpcmCodec codec) {
    AdpcmState state;
    const int bits = adpcmCodeBits(codec);
    AdpcmBitPacker packer(bits);
    ChunkWriter writer(out);
    std::uint8_t byte = 0;
    const std::uint32_t length = data.length();
    const bool wide = data.sixteenBit();
    // channelData is only asked for when there are frames; an empty sample encodes to zero codes
    // and zero bytes.
    const std::byte* raw = length != 0 ? data.channelData(channel) : nullptr;
    for (std::uint32_t frame = 0; frame < length; ++frame) {
        std::int16_t value;
        if (wide) {
            std::memcpy(&value, raw + frame * 2, 2);
        } else {
            // Scales 8-bit values into the 16-bit range, e.g. -3 becomes -768.
            value = static_cast<std::int16_t>(static_cast<std::int8_t>(raw[frame]) * 256);
        }
        if (packer.put(adpcmEncode(state, codec, value), byte)) writer.put(byte);
    }
    // Zero codes until the held bits come out at exactly 0.
    while (packer.held() != 0)
        if (packer.put(0, byte)) writer.put(byte);
    // With 3-bit codes and 5 frames, 15 bits give one byte and leave 7 held; three zero codes then
    // bring 10, 5 and 8 bits, so the stream is 3 bytes.
    writer.flush();
    return writer.total();
}

void decompressChannel(AdpcmByteSource& in, SampleData& data, int channel, AdpcmCodec codec,
                       std::uint32_t streamBytes) {
    AdpcmState state;
    AdpcmBitUnpacker unpacker(adpcmCodeBits(codec));
    const std::uint32_t length = data.length();
    // An empty sample still consumes its stream, so the next stream in the source starts in place.
    if (length == 0) {
        skipBytes(in, streamBytes);
        return;
    }
    const bool wide = data.sixteenBit();
    std::byte* raw = data.channelData(channel);
    std::array<std::uint8_t, kChunk> chunk{};
    std::size_t chunkUsed = 0, chunkFilled = 0;
    std::uint32_t frame = 0;
    for (;;) {
        if (unpacker.needsByte()) {
            if (chunkUsed == chunkFilled) {
                // When no whole code is left, the loop ends and the remaining frames keep their
                // old values.
                if (streamBytes == 0) break;
                chunkFilled = std::min<std::uint32_t>(streamBytes, kChunk);
                in.read(std::span(chunk.data(), chunkFilled));
                streamBytes -= static_cast<std::uint32_t>(chunkFilled);
                chunkUsed = 0;
            }
            unpacker.feed(chunk[chunkUsed++]);
            continue;
        }
        const int code = unpacker.take();
        // Codes past the last frame are the encoder's zero padding; they are dropped, and unread
        // bytes are skipped after the loop.
        if (frame >= length) break; // flush codes past the end
        const int decoded = std::clamp(adpcmDecode(state, codec, code), -32768, 32767);
        const auto value = static_cast<std::int16_t>(decoded);
        if (wide) {
            std::memcpy(raw + frame * 2, &value, 2);
        } else {
            // Only the high byte is kept, which reverses the encoder's scaling: -768 (0xFD00)
            // becomes 0xFD, which is -3.
            raw[frame] = static_cast<std::byte>(static_cast<std::uint16_t>(value) >> 8);
        }
        ++frame;
    }
    skipBytes(in, streamBytes); // the rest of the stream, so the next one starts in place
}

} // namespace sx
