/*
 * Measures the loudest sample in captured audio and keeps a capture device open so that level can
 * be polled. InputMonitor opens the stream with a buffer of whole frames. Each poll drains what
 * has arrived, running capturedPeak over every read.
 */
#include "sample_editing/input_level.h"

#include "app/errors.h"
#include "platform/audio/capture_device.h"

#include <algorithm>
#include <cstdlib>

namespace sx {

std::int32_t capturedPeak(std::span<const std::uint8_t> bytes, bool sixteenBit) {
    std::int32_t peak = 0;
    if (sixteenBit) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // The two little-endian bytes form the value; the int16 cast gives it its sign.
            const auto value = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
            // abs is taken in 32 bits, so -32768 gives 32768.
            peak = std::max(peak, std::abs(std::int32_t{value}));
        }
    } else {
        // 8-bit values centre on 128 and are scaled to the 16-bit range: byte 0 gives 32768, byte
        // 255 gives 32512.
        for (const std::uint8_t byte : bytes)
            peak = std::max(peak, std::abs((std::int32_t{byte} - 128) * 256));
    }
    return peak;
}

// The buffer holds at least one frame. Any depth other than 16 bits is read as 8-bit.
InputMonitor::InputMonitor(platform::audio::CaptureSystem& system, std::size_t device,
                           const platform::audio::PcmFormat& format, std::uint32_t bufferFrames)
    : buffer_(static_cast<std::size_t>(std::max<std::uint32_t>(bufferFrames, 1)) *
              format.blockAlign()),
      sixteenBit_(format.bitsPerSample == 16) {
    const platform::audio::CaptureResult opened =
        system.open(device, format, bufferFrames, stream_);
    if (!opened.ok()) throw SX_Error_WaveIn(opened.code, opened.text);
}

// Defined here, where CaptureStream is a complete type, as unique_ptr's deleter needs.
InputMonitor::~InputMonitor() = default;

std::int32_t InputMonitor::poll(std::uint32_t timeoutMs) {
    std::int32_t peak = 0;
    std::uint32_t wait = timeoutMs;
    // Everything that is waiting, so that the meter never lags behind.
    for (;;) {
        // Only the first read waits. A read shorter than the buffer means nothing more is waiting,
        // so the loop stops there.
        const std::size_t got = stream_->read(buffer_, wait);
        if (got == 0) break;
        peak = std::max(peak, capturedPeak(std::span(buffer_).first(got), sixteenBit_));
        wait = 0;
        if (got < buffer_.size()) break;
    }
    return peak;
}

} // namespace sx
