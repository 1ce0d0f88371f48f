#pragma once
// Our own MIDI layer: what MIDI output and input need of an operating
// system's MIDI services. A system lists at most 16 output devices by name;
// an opened port takes short messages (packed into a 32-bit value: status in
// bits 0..7, data in bits 8..15 and 16..23, or only data bytes under running
// status) and long (system-exclusive) messages, whose end is told through a
// callback. It lists at most 16 input devices too; an opened input port hands
// what it receives to a receiver on the system's thread.
// Backends: RtMidi (ALSA sequencer and JACK) and a recording system for tests.
//
// Operations report failures with result codes (0 is success); errorText
// gives the system's sentence for a code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sx::platform::midi {

namespace result {
inline constexpr std::uint32_t Ok = 0;
inline constexpr std::uint32_t Error = 1;         // unspecified failure
inline constexpr std::uint32_t BadDeviceId = 2;   // no such device
inline constexpr std::uint32_t Allocated = 4;     // the device is in use
inline constexpr std::uint32_t InvalidHandle = 5; // the port is closed
inline constexpr std::uint32_t NoDriver = 6;      // no MIDI system
inline constexpr std::uint32_t NoMemory = 7;
inline constexpr std::uint32_t InvalidParam = 11;
inline constexpr std::uint32_t StillPlaying = 65; // a long message is still being sent
inline constexpr std::uint32_t NotReady = 67;     // the port is busy
} // namespace result

// The system's text for a result code; empty when it has none.
std::string errorText(std::uint32_t code);

// At most this many output devices are listed.
inline constexpr std::size_t kMaxOutputDevices = 16;

struct MidiDeviceInfo {
    std::string name; // as the system reports it (shown to the user, matched by patch lists)
};

// What a port has put on the wire, for turning packed short messages into
// bytes. A message that starts with a data byte continues the last channel
// status (its length comes from that status); when a system-exclusive or
// system common message came between, the status byte is sent again, so a
// running status never reaches a device that has lost it.
class WireState {
public:
    // Empty for a message without status that has nothing to continue.
    std::vector<std::uint8_t> encode(std::uint32_t message);
    // A long message went out: the device's running status is gone.
    void interrupt() { onWire_ = false; }
    void reset() {
        status_ = 0;
        onWire_ = false;
    }

private:
    std::uint8_t status_ = 0;
    bool onWire_ = false;
};
// The number of bytes a message with this status byte has, status included.
std::size_t messageLength(std::uint8_t status);

class MidiPort {
public:
    using Done = std::function<void()>;

    virtual ~MidiPort() = default;
    virtual std::uint32_t shortMessage(std::uint32_t message) = 0;
    // Ok: `done` is called once the bytes are out (perhaps before this
    // returns, perhaps on another thread). A failure calls nothing.
    virtual std::uint32_t longMessage(std::span<const std::uint8_t> bytes, Done done) = 0;
    // Turns off every note and forgets the port's running status.
    virtual std::uint32_t reset() = 0;
    // StillPlaying while a long message is being sent.
    virtual std::uint32_t close() = 0;
};

// At most this many input devices are listed.
inline constexpr std::size_t kMaxInputDevices = 16;

// What an input port has received: one message or a piece of one, as the
// system delivers it (a short message, or system-exclusive bytes), and when
// it came: milliseconds since the port was opened.
struct MidiInputData {
    std::span<const std::uint8_t> bytes;
    std::uint32_t timeMs = 0;
};
// Called on a thread of the system's (never the main thread), one call at a
// time per port; it must not wait on anything slow.
using MidiInputReceiver = std::function<void(const MidiInputData&)>;

class MidiInputPort {
public:
    // Closes the port: once it returns, the receiver is not called again.
    virtual ~MidiInputPort() = default;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    // The output devices, in the system's order, at most kMaxOutputDevices.
    virtual std::vector<MidiDeviceInfo> devices() = 0;
    // Opens device `index` of the last devices() list.
    virtual std::uint32_t open(std::size_t index, std::unique_ptr<MidiPort>& port) = 0;
    // The input devices, at most kMaxInputDevices (none on a system that
    // offers no input).
    virtual std::vector<MidiDeviceInfo> inputDevices() { return {}; }
    // Opens input device `index` of the last inputDevices() list; what it
    // receives goes to `receiver` until the port is destroyed.
    virtual std::uint32_t openInput(std::size_t index, MidiInputReceiver receiver,
                                    std::unique_ptr<MidiInputPort>& port) {
        (void)index;
        (void)receiver;
        (void)port;
        return result::BadDeviceId;
    }
};

// The MIDI system in force: the one installed, else the RtMidi backend
// (built on first use).
MidiSystem& midiSystem();
// Installs a system (nullptr puts the RtMidi backend back); returns the previous one.
MidiSystem* setMidiSystem(MidiSystem* system);

} // namespace sx::platform::midi
