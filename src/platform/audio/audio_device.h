#pragma once
// Our own audio device layer: what the device output needs of an operating
// system's sound services. A device plays a looping buffer of PCM bytes; the
// output keeps that buffer filled ahead of the device's write cursor, timed by
// a periodic timer. Backends: SDL (real devices) and a simulated device for
// tests (simulated_audio.h).
//
// Operations report failures with result codes (0 is success). The codes are
// the ones the program's audio error messages know, so the output can throw
// them as they are.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx::platform::audio {

namespace result {
inline constexpr std::int32_t Ok = 0;
inline constexpr std::int32_t Allocated = static_cast<std::int32_t>(0x8878000A);
inline constexpr std::int32_t InvalidCall = static_cast<std::int32_t>(0x88780032);
inline constexpr std::int32_t BadFormat = static_cast<std::int32_t>(0x88780064);
inline constexpr std::int32_t NoDriver = static_cast<std::int32_t>(0x88780078);
inline constexpr std::int32_t BufferLost = static_cast<std::int32_t>(0x88780096);
inline constexpr std::int32_t InvalidParam = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t OutOfMemory = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t Unsupported = static_cast<std::int32_t>(0x80004001);
} // namespace result

// At most this many output devices are listed.
inline constexpr std::size_t kMaxOutputDevices = 16;

struct OutputDeviceInfo {
    bool isDefault = false;  // the system's default output (it has no name to open)
    std::string description; // shown to the user
    std::string name;        // what the backend opens; empty for the default
};

// Integer PCM: unsigned 8-bit or signed 16-bit little-endian, interleaved.
struct PcmFormat {
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bitsPerSample = 16;

    [[nodiscard]] std::uint32_t blockAlign() const { return channels * (bitsPerSample / 8u); }
    [[nodiscard]] std::uint32_t bytesPerSecond() const { return rate * blockAlign(); }
    [[nodiscard]] bool valid() const {
        return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
               rate >= 1000 && rate <= 192000;
    }
};

struct DeviceCaps {
    bool certified = false; // the driver is known to be good
    bool emulated = false;  // no direct driver: high latency, large regions needed
};

// What the system says about the wave output behind a device number.
struct WaveOutCaps {
    std::uint32_t manufacturerId = 0;
    std::uint32_t productId = 0;
    std::uint32_t driverVersion = 0;
    std::string productName;
};

// A locked stretch of a play buffer: one part, or two when it wraps at the end.
struct LockedRange {
    std::uint8_t* part1 = nullptr;
    std::uint32_t offset1 = 0;
    std::uint32_t bytes1 = 0;
    std::uint8_t* part2 = nullptr; // from offset 0 when the range wraps
    std::uint32_t bytes2 = 0;
};

// A looping buffer of PCM bytes that the device plays.
class PlayBuffer {
public:
    virtual ~PlayBuffer() = default;
    // Only for the primary buffer: the format the hardware should take.
    virtual std::int32_t setFormat(const PcmFormat& format) = 0;
    // The size in bytes (0 for a primary buffer without a format yet).
    [[nodiscard]] virtual std::uint32_t size() const = 0;
    // The play cursor (next byte the device takes) and the write cursor (first
    // byte that is still safe to write), both offsets into the buffer.
    virtual std::int32_t currentPosition(std::uint32_t& play, std::uint32_t& write) = 0;
    // Gives access to bytes [offset, offset + bytes), wrapping at the end.
    // BufferLost when the device took the memory away: restore, then lock again.
    virtual std::int32_t lock(std::uint32_t offset, std::uint32_t bytes, LockedRange& range) = 0;
    virtual std::int32_t unlock(const LockedRange& range) = 0;
    virtual std::int32_t play() = 0; // always looping
    virtual std::int32_t stop() = 0;
    // Gets the memory back after a loss (its contents are undefined).
    virtual std::int32_t restore() = 0;
};

// An opened output device.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Exclusive use; writePrimary lets the program play the primary buffer itself.
    virtual std::int32_t setCooperativeLevel(bool writePrimary) = 0;
    virtual std::int32_t caps(DeviceCaps& caps) = 0;
    // The device's own buffer; its size is chosen by the device at setFormat.
    virtual std::int32_t createPrimaryBuffer(std::unique_ptr<PlayBuffer>& buffer) = 0;
    virtual std::int32_t createBuffer(const PcmFormat& format, std::uint32_t bytes,
                                      std::unique_ptr<PlayBuffer>& buffer) = 0;
};

// Clocks and periodic timers. Callbacks of a periodic timer run on a thread
// of the timer service, one at a time.
class TimerService {
public:
    using Callback = void (*)(void* context);

    virtual ~TimerService() = default;
    // The smallest period a timer supports, in ms (at least 1).
    virtual std::uint32_t minimumPeriod() = 0;
    // Raise and lower the system's timer resolution around a play.
    virtual void beginPeriod(std::uint32_t ms) = 0;
    virtual void endPeriod(std::uint32_t ms) = 0;
    // A millisecond clock that wraps at 2^32.
    virtual std::uint32_t nowMs() = 0;
    // The high-resolution counter and its ticks per second (0: there is none).
    virtual std::uint64_t counterFrequency() = 0;
    virtual std::uint64_t counter() = 0;
    // Starts a periodic timer; returns its id, or 0 when none could be
    // started. Where the timer runs on a thread of its own, the thread takes
    // `threadName` (platform/engine_threads.h).
    virtual std::uint32_t startPeriodic(std::uint32_t periodMs, Callback callback, void* context,
                                        const char* threadName) = 0;
    // Ends a timer; returns after its callback has returned if it was running.
    virtual void kill(std::uint32_t id) = 0;
};

// The sound services of one system.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    // The output devices in the system's order, at most kMaxOutputDevices;
    // empty when there is no sound system at all.
    virtual std::vector<OutputDeviceInfo> devices() = 0;
    virtual std::int32_t openDevice(std::size_t index, std::unique_ptr<AudioDevice>& device) = 0;
    virtual std::optional<WaveOutCaps> waveOutCaps(std::size_t index) = 0;
    virtual TimerService& timers() = 0;
};

// The audio system in force: the one installed, else the SDL backend (built
// on first use).
AudioSystem& audioSystem();
// Installs a system (nullptr puts the SDL backend back); returns the previous one.
AudioSystem* setAudioSystem(AudioSystem* system);

} // namespace sx::platform::audio
