/*
 * Turns result codes into the system's sentences, gives a short MIDI message's length from its
 * status byte, and unpacks packed 32-bit short messages into wire bytes, carrying running status
 * from one call to the next in a WireState. It also picks the MIDI system in force: an installed
 * one held in an atomic pointer, else an RtMidi backend built on the first call that finds none
 * installed.
 */
#include "platform/midi/midi_port.h"

#include "platform/midi/rtmidi_system.h"

#include <atomic>

namespace sx::platform::midi {

std::string errorText(std::uint32_t code) {
    switch (code) {
    case result::Error:
        return "Unspecified error.";
    case result::BadDeviceId:
        return "The device identifier specified is out of range.";
    case result::Allocated:
        return "The specified device is already in use. Wait until it is free, and then try "
               "again.";
    case result::InvalidHandle:
        return "The specified device handle is invalid.";
    case result::NoDriver:
        return "There is no MIDI system on this computer.";
    case result::NoMemory:
        return "The system is out of memory.";
    case result::InvalidParam:
        return "An invalid parameter was passed to a system function.";
    case result::StillPlaying:
        return "Cannot perform this operation while media data is still playing. Reset the "
               "device, or wait until the data is finished playing.";
    case result::NotReady:
        return "The hardware is busy.";
    default:
        return {};
    }
}

// Channel statuses 0x80..0xBF and 0xE0..0xEF carry two data bytes and 0xC0..0xDF one, so 0xC5
// gives 2. A data byte gives 0.
std::size_t messageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;
    if (status < 0xE0) return 2;
    if (status < 0xF0) return 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1; // F6 and the real-time bytes; F0/F7 never come as short messages
    }
}

std::vector<std::uint8_t> WireState::encode(std::uint32_t message) {
    const auto byte = [message](std::size_t i) {
        return static_cast<std::uint8_t>(message >> (8 * i));
    };
    std::vector<std::uint8_t> bytes;
    std::uint8_t status = byte(0);
    std::size_t from = 1;
    // A first byte below 0x80 is data. Its bytes are read from byte 0 under the stored status:
    // with status_ 0x90, the message 0x00403C gives 3C 40, preceded by 90 when onWire_ is false.
    if (status < 0x80) {
        // Running status: data bytes only.
        if (status_ == 0) return bytes;
        status = status_;
        from = 0;
        if (!onWire_) {
            bytes.push_back(status);
            onWire_ = true;
        }
    } else {
        bytes.push_back(status);
        // Channel messages start a running status, system common ones end
        // it; real-time bytes leave it alone.
        if (status < 0xF0) {
            status_ = status;
            onWire_ = true;
        } else if (status < 0xF8) {
            status_ = 0;
            onWire_ = false;
        }
    }
    // Status is at least 0x80 here, so the length is at least 1 and this never wraps. 0xF8 gives
    // no data bytes.
    const std::size_t data = messageLength(status) - 1;
    for (std::size_t i = 0; i < data; ++i)
        bytes.push_back(byte(from + i) & 0x7F);
    return bytes;
}

namespace {
std::atomic<MidiSystem*> installed{nullptr};
}

MidiSystem& midiSystem() {
    if (MidiSystem* system = installed.load()) return *system;
    static RtMidiSystem rtmidi;
    return rtmidi;
}

MidiSystem* setMidiSystem(MidiSystem* system) {
    return installed.exchange(system);
}

} // namespace sx::platform::midi
