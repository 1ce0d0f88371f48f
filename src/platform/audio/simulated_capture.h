#pragma once
// A simulated sound input for tests: the test feeds the bytes the "device"
// records, and reads hand them over in pieces of at most the buffer size.
// Feeding may happen before or while a recording runs (from any thread).

#include "platform/audio/capture_device.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace sx::platform::audio {

class SimulatedCaptureSystem final : public CaptureSystem {
public:
    SimulatedCaptureSystem();
    ~SimulatedCaptureSystem() override;

    void setDevices(std::vector<CaptureDeviceInfo> devices);
    // What open answers (Ok opens).
    void setOpenResult(CaptureResult result);
    // Bytes the device records, in order.
    void feed(std::span<const std::uint8_t> bytes);

    // What the last open asked for.
    [[nodiscard]] PcmFormat openedFormat() const;
    [[nodiscard]] std::size_t openedDevice() const;
    [[nodiscard]] std::uint32_t openedBufferFrames() const;
    [[nodiscard]] bool streamOpen() const;

    std::vector<CaptureDeviceInfo> devices() override;
    CaptureResult open(std::size_t index, const PcmFormat& format, std::uint32_t bufferFrames,
                       std::unique_ptr<CaptureStream>& stream) override;

private:
    class Stream;
    friend class Stream;

    std::size_t take(std::span<std::uint8_t> out, std::uint32_t timeoutMs);

    mutable std::mutex mutex_;
    std::condition_variable fed_;
    std::vector<CaptureDeviceInfo> devices_;
    CaptureResult openResult_;
    std::deque<std::uint8_t> pending_;
    PcmFormat format_;
    std::size_t device_ = 0;
    std::uint32_t bufferFrames_ = 0;
    bool open_ = false;
};

} // namespace sx::platform::audio
