/*
 * Simulates a recording device for tests. open records the device, format and buffer size it was
 * asked for and hands back a stream; each read of that stream blocks, up to its timeout, until the
 * fed bytes hold at least one whole frame, then takes as many whole frames as fit. Fed bytes queue
 * in one deque under the system's mutex, and feed wakes a waiting read through the condition
 * variable. The stream holds a reference back to the system, so the system must outlive it, and
 * destroying the stream marks the system closed.
 */
#include "platform/audio/simulated_capture.h"

#include <algorithm>
#include <chrono>

namespace sx::platform::audio {

class SimulatedCaptureSystem::Stream final : public CaptureStream {
public:
    explicit Stream(SimulatedCaptureSystem& system) : system_(system) {}
    // Only the open flag is cleared, so streamOpen turns false while the recorded format, device
    // and buffer size stay readable.
    ~Stream() override {
        std::lock_guard lock(system_.mutex_);
        system_.open_ = false;
    }
    std::size_t read(std::span<std::uint8_t> out, std::uint32_t timeoutMs) override {
        return system_.take(out, timeoutMs);
    }

private:
    SimulatedCaptureSystem& system_;
};

SimulatedCaptureSystem::SimulatedCaptureSystem()
    : devices_{{true, "Default input (simulated)", ""}, {false, "Simulated line in", "line-in"}} {}

SimulatedCaptureSystem::~SimulatedCaptureSystem() = default;

void SimulatedCaptureSystem::setDevices(std::vector<CaptureDeviceInfo> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

void SimulatedCaptureSystem::setOpenResult(CaptureResult result) {
    std::lock_guard lock(mutex_);
    openResult_ = std::move(result);
}

// The notify comes after the lock is released, so a woken reader can take the mutex at once.
void SimulatedCaptureSystem::feed(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    fed_.notify_all();
}

PcmFormat SimulatedCaptureSystem::openedFormat() const {
    std::lock_guard lock(mutex_);
    return format_;
}

std::size_t SimulatedCaptureSystem::openedDevice() const {
    std::lock_guard lock(mutex_);
    return device_;
}

std::uint32_t SimulatedCaptureSystem::openedBufferFrames() const {
    std::lock_guard lock(mutex_);
    return bufferFrames_;
}

bool SimulatedCaptureSystem::streamOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::vector<CaptureDeviceInfo> SimulatedCaptureSystem::devices() {
    std::lock_guard lock(mutex_);
    return devices_;
}

CaptureResult SimulatedCaptureSystem::open(std::size_t index, const PcmFormat& format,
                                           std::uint32_t bufferFrames,
                                           std::unique_ptr<CaptureStream>& stream) {
    std::lock_guard lock(mutex_);
    // A configured failure wins over every other check; nothing is recorded and no stream is made.
    if (!openResult_.ok()) return openResult_;
    if (index >= devices_.size()) return {capture::BadDevice, "There is no such input device."};
    if (!format.valid()) return {capture::BadFormat, "The recording format is not supported."};
    format_ = format;
    device_ = index;
    bufferFrames_ = bufferFrames;
    open_ = true;
    stream = std::make_unique<Stream>(*this);
    return {};
}

std::size_t SimulatedCaptureSystem::take(std::span<std::uint8_t> out, std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // Example: with 4-byte frames and bufferFrames 512, a 1030-byte span gives min(1030, 2048) =
    // 1030, rounded down to 1028 bytes.
    const std::size_t frameBytes = format_.blockAlign();
    const std::size_t limit =
        std::min<std::size_t>(out.size(), static_cast<std::size_t>(bufferFrames_) * frameBytes) /
        frameBytes * frameBytes;
    // A span smaller than one frame, or a buffer size of zero, returns at once without waiting.
    if (limit == 0) return 0;
    // On timeout the read still goes on and takes whatever whole frames are queued, which may be
    // none.
    fed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return pending_.size() >= frameBytes; });
    // Whole frames only: a partial frame fed last stays queued for the next read.
    const std::size_t n = std::min(limit, pending_.size() / frameBytes * frameBytes);
    std::copy_n(pending_.begin(), n, out.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

} // namespace sx::platform::audio
