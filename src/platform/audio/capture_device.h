#pragma once
// Sound input for recording samples: the capture devices of a system and an
// open capture stream that hands over what the device recorded. Backends:
// SDL (real devices) and a simulated capture for tests.
//
// Failures are result codes (0 is success) with the system's own text,
// which the recorder reports as a wave input error.

#include "platform/audio/audio_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sx::platform::audio {

namespace capture {
inline constexpr std::uint32_t Ok = 0;
inline constexpr std::uint32_t Error = 1;      // unspecified
inline constexpr std::uint32_t BadDevice = 2;  // no such device
inline constexpr std::uint32_t Allocated = 4;  // the device is in use
inline constexpr std::uint32_t NoDriver = 6;   // no sound input at all
inline constexpr std::uint32_t BadFormat = 32; // the format cannot be recorded
} // namespace capture

struct CaptureDeviceInfo {
    bool isDefault = false;  // the system's default input (it has no name to open)
    std::string description; // shown to the user
    std::string name;        // what the backend opens; empty for the default
};

// An open, recording device. Destroying it stops and closes the device.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Moves up to out.size() recorded bytes (whole frames of the stream's
    // format: 8-bit unsigned or 16-bit signed little-endian, interleaved)
    // into `out`. Waits at most timeoutMs for the first bytes; returns how
    // many it moved (0 when none came in time).
    virtual std::size_t read(std::span<std::uint8_t> out, std::uint32_t timeoutMs) = 0;
};

struct CaptureResult {
    std::uint32_t code = capture::Ok;
    std::string text; // the system's explanation of a failure
    [[nodiscard]] bool ok() const { return code == capture::Ok; }
};

class CaptureSystem {
public:
    virtual ~CaptureSystem() = default;
    // The input devices: entry 0 is the system's default, then the devices
    // by name. Empty when there is no sound input at all.
    virtual std::vector<CaptureDeviceInfo> devices() = 0;
    // Opens device `index` of devices() and starts recording in `format`,
    // handing over the sound in pieces of about bufferFrames frames.
    virtual CaptureResult open(std::size_t index, const PcmFormat& format,
                               std::uint32_t bufferFrames,
                               std::unique_ptr<CaptureStream>& stream) = 0;
};

// The capture system in force: the one installed, else the SDL backend.
CaptureSystem& captureSystem();
// Installs a system (nullptr puts the SDL backend back); returns the previous one.
CaptureSystem* setCaptureSystem(CaptureSystem* system);

} // namespace sx::platform::audio
