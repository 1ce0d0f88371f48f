#pragma once
// MIDI input: one input port at a time, whose messages reach listeners on
// the main thread. Notes come as note entries (the key's own note, whatever
// the octave the keyboard uses, and optionally the velocity as a volume
// command), for the tracker's note entry; system-exclusive dumps come whole,
// for the message editor's capture; every message comes raw too, for a
// monitor.
//
// The port's thread only cuts what it receives into messages and queues
// them (at most kMaxWaiting; more are dropped and counted). When the queue
// gets its first message, the wake function is called, on that thread: the
// program then has its main thread call deliver(), which hands the queue to
// the listeners.

#include "midi/input/midi_stream_parser.h"

#include "model/cells.h"
#include "platform/midi/midi_port.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sx {

struct MidiInputMessage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t timeMs = 0; // since the port was opened
};

// A note as the tracker enters it.
struct MidiNoteEntry {
    std::uint8_t note = 0;     // the cell note: the key + 1 (1..127)
    std::uint8_t key = 0;      // the MIDI key, 0..126
    std::uint8_t channel = 1;  // 1..16
    std::uint8_t velocity = 0; // of the key press (note-on) or release (note-off)
    // Command 0C with the velocity as its level, when "MIDI Input: Velocity
    // as Volume Command" is set (note-ons only).
    std::optional<CommandCell> volume;
    std::uint32_t timeMs = 0;
    bool operator==(const MidiNoteEntry&) const = default;
};

// The cell note for a MIDI key: key + 1; none for key 127, whose note
// number (128) means note-off in a cell.
[[nodiscard]] std::optional<std::uint8_t> noteForKey(std::uint8_t key);

// The note entry a message makes: a note-on (a note-on with velocity 0 is a
// note-off) or a note-off. None for any other message.
struct NoteMessage {
    MidiNoteEntry entry;
    bool on = false;
};
[[nodiscard]] std::optional<NoteMessage> noteMessage(std::span<const std::uint8_t> message,
                                                     std::uint32_t timeMs, bool velocityAsVolume);

// What the main thread is told. Every function has a do-nothing default.
class MidiInputListener {
public:
    virtual ~MidiInputListener() = default;
    virtual void noteOn(const MidiNoteEntry& note) { (void)note; }
    virtual void noteOff(const MidiNoteEntry& note) { (void)note; }
    // A whole dump, F0 to F7 (without F7 when another status cut it short).
    virtual void systemExclusive(std::span<const std::uint8_t> bytes, std::uint32_t timeMs) {
        (void)bytes;
        (void)timeMs;
    }
    // Every message, before it is handed to the functions above.
    virtual void message(const MidiInputMessage& message) { (void)message; }
};

struct MidiInputSettings {
    bool velocityAsVolume = false; // "MIDI Input: Velocity as Volume Command"
};
using MidiInputSettingsReader = std::function<MidiInputSettings()>;
MidiInputSettings midiInputSettingsFromOptions();

class MidiInput {
public:
    static constexpr std::size_t kMaxWaiting = 4096;
    static constexpr std::string_view kOpenFailedText = "Could not open the MIDI input port.";

    explicit MidiInput(platform::midi::MidiSystem& system);
    // Closes the port.
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Set these before a port is opened.
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }
    void setSettingsReader(MidiInputSettingsReader reader) { settings_ = std::move(reader); }

    // The system's input devices, listed afresh (open() counts in this list).
    std::vector<std::string> deviceNames();
    // Opens input device `device` of the last list, closing the port that
    // was open; returns the MIDI layer's result code.
    std::uint32_t open(std::size_t device);
    void close();
    [[nodiscard]] std::optional<std::size_t> openDevice() const { return device_; }

    // Main thread. Listeners must stay alive while added.
    void addListener(MidiInputListener& listener);
    void removeListener(MidiInputListener& listener);
    // Hands every waiting message to the listeners; returns how many.
    std::size_t deliver();
    // Messages dropped because too many were waiting.
    [[nodiscard]] std::size_t dropped() const;

private:
    void received(const platform::midi::MidiInputData& data);

    platform::midi::MidiSystem& system_;
    std::function<void()> wake_;
    MidiInputSettingsReader settings_;
    std::unique_ptr<platform::midi::MidiInputPort> port_;
    std::optional<std::size_t> device_;
    MidiStreamParser parser_; // the port's thread only
    std::vector<MidiInputListener*> listeners_;

    mutable std::mutex mutex_;
    std::deque<MidiInputMessage> waiting_;
    std::size_t dropped_ = 0;
};

} // namespace sx
