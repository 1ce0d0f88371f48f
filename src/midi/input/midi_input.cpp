/*
 * Turns raw port bytes into queued messages on the port's thread and hands them to listeners on
 * the main thread. received() runs for each delivery: the parser cuts the bytes into messages,
 * which go under the mutex into a bounded queue, and the wake function fires when a message finds
 * that queue empty. deliver() takes the whole queue under the mutex and reads the settings once
 * for the batch. For each message it tells every listener the raw message, then at most one of
 * note-on, note-off or system-exclusive. open() and close() replace the port, and open() resets
 * the parser so a half message from an earlier port is not continued.
 */
#include "midi/input/midi_input.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/command_numbers.h"

#include <algorithm>

namespace sx {

namespace {
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kHighestKey = 0x7F;
} // namespace

// Key 127 is refused because key + 1 would be 128, the cell's note-off value; e.g. key 60 gives
// note 61 and key 126 gives 127.
std::optional<std::uint8_t> noteForKey(std::uint8_t key) {
    if (key >= kHighestKey) return std::nullopt;
    return static_cast<std::uint8_t>(key + 1);
}

std::optional<NoteMessage> noteMessage(std::span<const std::uint8_t> message, std::uint32_t timeMs,
                                       bool velocityAsVolume) {
    // Only three-byte messages can be notes, so any message of another length gives none, whatever
    // its status.
    if (message.size() != 3) return std::nullopt;
    const std::uint8_t kind = message[0] & 0xF0;
    if (kind != kNoteOn && kind != kNoteOff) return std::nullopt;
    const std::uint8_t key = message[1] & 0x7F;
    const auto note = noteForKey(key);
    if (!note) return std::nullopt;
    NoteMessage out;
    out.entry.note = *note;
    out.entry.key = key;
    // The status's low nibble is the channel counted from 0; adding 1 gives 1..16, e.g. status
    // 0x93 gives channel 4.
    out.entry.channel = static_cast<std::uint8_t>((message[0] & 0x0F) + 1);
    out.entry.velocity = message[2] & 0x7F;
    out.entry.timeMs = timeMs;
    // A note-on with velocity 0 counts as a note-off, so 90 3C 00 gives on == false and no volume
    // command.
    out.on = kind == kNoteOn && out.entry.velocity != 0;
    if (out.on && velocityAsVolume) {
        // The velocity scale (1..127) is the volume scale of command 0C.
        CommandCell volume;
        volume.command = cmd::SetVolume;
        volume.levelHigh = out.entry.velocity;
        out.entry.volume = volume;
    }
    return out;
}

MidiInputSettings midiInputSettingsFromOptions() {
    MidiInputSettings settings;
    settings.velocityAsVolume = options().get(optkey::MidiInputVelocityAsVolume) != 0;
    return settings;
}

MidiInput::MidiInput(platform::midi::MidiSystem& system) : system_(system) {}

MidiInput::~MidiInput() {
    close();
}

std::vector<std::string> MidiInput::deviceNames() {
    std::vector<std::string> names;
    for (const auto& device : system_.inputDevices())
        names.push_back(device.name);
    return names;
}

std::uint32_t MidiInput::open(std::size_t device) {
    // Closing first means the old port delivers nothing more, so resetting the parser here does
    // not race with that port's thread.
    close();
    parser_.reset();
    std::unique_ptr<platform::midi::MidiInputPort> port;
    const std::uint32_t code = system_.openInput(
        device, [this](const platform::midi::MidiInputData& data) { received(data); }, port);
    // On failure the old port stays closed and device_ stays empty, so openDevice() reports no
    // port.
    if (code != platform::midi::result::Ok) return code;
    port_ = std::move(port);
    device_ = device;
    return code;
}

void MidiInput::close() {
    port_.reset(); // no delivery from the port after this
    device_.reset();
}

void MidiInput::received(const platform::midi::MidiInputData& data) {
    bool first = false;
    parser_.feed(data.bytes, [&](std::span<const std::uint8_t> message) {
        std::lock_guard lock(mutex_);
        // Once kMaxWaiting messages wait, each new one is only counted in dropped_; the messages
        // already queued are kept.
        if (waiting_.size() >= kMaxWaiting) {
            ++dropped_;
            return;
        }
        // first is set only when a message of this delivery found the queue empty, so wake_ is
        // called at most once per delivery and not while earlier messages still wait for
        // deliver().
        first = first || waiting_.empty();
        waiting_.push_back(MidiInputMessage{{message.begin(), message.end()}, data.timeMs});
    });
    // wake_ is called after the lock is released, on the port's thread.
    if (first && wake_) wake_();
}

void MidiInput::addListener(MidiInputListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

void MidiInput::removeListener(MidiInputListener& listener) {
    std::erase(listeners_, &listener);
}

std::size_t MidiInput::deliver() {
    std::deque<MidiInputMessage> messages;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock keeps the lock short; messages received while listeners run go
        // to the fresh queue for the next deliver().
        messages.swap(waiting_);
    }
    if (messages.empty()) return 0;
    // Read once per batch: from the reader when one is set, otherwise from the options.
    const MidiInputSettings settings = settings_ ? settings_() : midiInputSettingsFromOptions();
    for (const MidiInputMessage& message : messages) {
        // A listener may add or remove listeners while it is told.
        const std::vector<MidiInputListener*> listeners = listeners_;
        const auto note = noteMessage(message.bytes, message.timeMs, settings.velocityAsVolume);
        // Only a message starting with F0 is a dump; a note never is, since noteMessage needs
        // status 8n or 9n.
        const bool sysex = message.bytes.front() == kSysexStart;
        for (MidiInputListener* listener : listeners) {
            // The copy is taken again for each message, so a listener removed during this message
            // is skipped and one added is told from the next message on.
            if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
                continue;
            listener->message(message);
            if (note && note->on)
                listener->noteOn(note->entry);
            else if (note)
                listener->noteOff(note->entry);
            else if (sysex)
                listener->systemExclusive(message.bytes, message.timeMs);
        }
    }
    // The count includes messages delivered when no listener was added.
    return messages.size();
}

std::size_t MidiInput::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace sx
