#pragma once
// The SDL backend for sound input: SDL's capture devices, read through its
// queue of recorded audio.

#include "platform/audio/capture_device.h"

#include <mutex>

namespace sx::platform::audio {

class SdlCaptureSystem final : public CaptureSystem {
public:
    SdlCaptureSystem() = default;
    ~SdlCaptureSystem() override;
    SdlCaptureSystem(const SdlCaptureSystem&) = delete;
    SdlCaptureSystem& operator=(const SdlCaptureSystem&) = delete;

    std::vector<CaptureDeviceInfo> devices() override;
    CaptureResult open(std::size_t index, const PcmFormat& format, std::uint32_t bufferFrames,
                       std::unique_ptr<CaptureStream>& stream) override;

private:
    bool ensureStarted();

    std::mutex mutex_;
    bool started_ = false;
};

} // namespace sx::platform::audio
