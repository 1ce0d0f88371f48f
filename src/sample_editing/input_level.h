#pragma once
// The level of sound coming in from a capture device: the Record dialog's
// meter, before a recording (listening) and while it runs (the recorder
// reports the loudest value of each piece with its progress).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sx {

namespace platform::audio {
class CaptureStream;
class CaptureSystem;
struct PcmFormat;
} // namespace platform::audio

// The loudest magnitude (0..32768) in captured bytes: 16-bit signed
// little-endian or 8-bit unsigned values, interleaved. A trailing partial
// value is ignored.
[[nodiscard]] std::int32_t capturedPeak(std::span<const std::uint8_t> bytes, bool sixteenBit);

// Listens to a capture device without recording: poll() tells the loudest
// value that arrived since the last poll. Closing (destroying) it frees the
// device for the recording.
class InputMonitor {
public:
    // Throws SX_Error_WaveIn when the device cannot be opened.
    InputMonitor(platform::audio::CaptureSystem& system, std::size_t device,
                 const platform::audio::PcmFormat& format, std::uint32_t bufferFrames);
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // Reads what has arrived (waiting at most timeoutMs for the first
    // bytes): its peak, 0 when nothing came.
    std::int32_t poll(std::uint32_t timeoutMs = 0);

private:
    std::unique_ptr<platform::audio::CaptureStream> stream_;
    std::vector<std::uint8_t> buffer_;
    bool sixteenBit_ = true;
};

} // namespace sx
