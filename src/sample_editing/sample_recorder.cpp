/*
 * Records a fixed number of frames from a capture stream into a new sample. It opens the device
 * with the request's format and a clamped buffer size, then reads pieces with a short timeout and
 * stores whole frames at the current position, de-interleaving per channel. After each read it
 * reports percent, position and the piece's peak. A device that delivers nothing for stallLimitMs
 * throws, and an abort from progress leaves the frames already stored.
 */
#include "sample_editing/sample_recorder.h"

#include "app/errors.h"
#include "model/alloc.h"
#include "model/sample_data.h"
#include "platform/audio/capture_device.h"
#include "sample_editing/input_level.h"
#include "sample_editing/sample_limits.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sx {

namespace {

// How long one read waits before progress is reported again (so that an
// abort is noticed even when the device delivers nothing).
constexpr std::uint32_t kReadTimeoutMs = 100;

// Copies whole frames of device bytes into the sample from frame `at`:
// 16-bit little-endian values as they are, 8-bit unsigned values with the
// top bit flipped into a signed high byte.
void storeFrames(SampleData& data, std::uint32_t at, const std::uint8_t* bytes,
                 std::uint32_t frames) {
    const int channels = data.stereo() ? 2 : 1;
    const bool wide = data.sixteenBit();
    for (int channel = 0; channel < channels; ++channel) {
        std::byte* out = data.channelData(channel);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // The device interleaves channels, so channel c of frame i is at i × channels + c.
            const std::size_t frame = static_cast<std::size_t>(i) * channels + channel;
            if (wide) {
                const std::uint8_t* in = bytes + frame * 2;
                // The bytes are assembled as little-endian, regardless of the host's byte order.
                const auto value = static_cast<std::int16_t>(in[0] | in[1] << 8);
                std::memcpy(out + (static_cast<std::size_t>(at) + i) * 2, &value, 2);
            } else {
                // Flipping the top bit turns unsigned 8-bit (128 is silence) into signed.
                out[at + i] = static_cast<std::byte>(bytes[frame] ^ 0x80);
            }
        }
    }
}

} // namespace

std::unique_ptr<SampleData> recordSample(platform::audio::CaptureSystem& system,
                                         const RecordRequest& request, const Progress& progress) {
    namespace audio = platform::audio;
    auto data = makeSample(request.frames, request.stereo, request.sixteenBit);
    const audio::PcmFormat format{static_cast<std::uint16_t>(request.stereo ? 2 : 1), request.rate,
                                  static_cast<std::uint16_t>(request.sixteenBit ? 16 : 8)};
    const std::uint32_t bufferFrames =
        std::clamp(request.bufferFrames, kMinRecordBuffer, kMaxRecordBuffer);
    std::unique_ptr<audio::CaptureStream> stream;
    const audio::CaptureResult opened = system.open(request.device, format, bufferFrames, stream);
    if (!opened.ok()) throw SX_Error_WaveIn(opened.code, opened.text);

    auto buffer =
        allocateVector<std::uint8_t>(static_cast<std::size_t>(bufferFrames) * format.blockAlign());
    const std::uint32_t length = data->length();
    std::uint32_t position = 0;
    std::uint32_t waited = 0; // ms without a frame
    while (position < length) {
        // Each read waits at most 100 ms, so abort and stall checks keep running.
        const std::size_t got = stream->read(buffer, kReadTimeoutMs);
        if (got == 0) {
            waited += kReadTimeoutMs;
            // Only consecutive empty reads count. With the default 5000 ms, 50 in a row throw.
            if (waited >= request.stallLimitMs)
                throw SX_Error_WaveIn(audio::capture::Error, std::string(kInputStalled));
        } else {
            waited = 0;
        }
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::size_t>(got / format.blockAlign(), length - position));
        storeFrames(*data, position, buffer.data(), frames);
        position += frames;
        // The product is taken in 64 bits, so long samples do not overflow.
        const int percent = static_cast<int>(static_cast<std::uint64_t>(position) * 100 / length);
        // The peak covers only this piece's stored bytes.
        const std::int32_t peak = capturedPeak(
            std::span(buffer).first(std::size_t{frames} * format.blockAlign()), request.sixteenBit);
        // An abort keeps what has arrived. The remaining frames keep whatever makeSample gave
        // them.
        if (!reportProgress(progress, {percent, position, peak})) break;
    }
    return data;
}

} // namespace sx
