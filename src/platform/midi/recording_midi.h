#pragma once
// A MIDI system for tests: its devices are named by the test, and every
// message a port puts on the wire is kept with the port's device index and
// the clock's time. Opening can be refused, and long messages can be held
// (as a slow device would) until the test lets them finish.

#include "platform/midi/midi_port.h"

#include <functional>
#include <mutex>
#include <set>

namespace sx::platform::midi {

struct RecordedMessage {
    std::size_t device = 0;
    std::vector<std::uint8_t> bytes; // as on the wire (running status applied)
    std::uint32_t timeMs = 0;
    bool isLong = false;
};

class RecordingMidiSystem final : public MidiSystem {
public:
    using Clock = std::function<std::uint32_t()>;

    explicit RecordingMidiSystem(std::vector<std::string> names = {"Recorder A", "Recorder B"});
    ~RecordingMidiSystem() override;

    void setClock(Clock clock);
    void setDeviceNames(std::vector<std::string> names);
    void refuseOpen(std::size_t device, std::uint32_t code = result::Allocated);
    // Held long messages stay in transit (their ports cannot close) until
    // finishLongMessages calls their done callbacks.
    void holdLongMessages(bool hold);
    void finishLongMessages();
    [[nodiscard]] std::size_t longMessagesInTransit() const;

    [[nodiscard]] std::vector<RecordedMessage> messages() const;
    // All bytes sent to one device, in order.
    [[nodiscard]] std::vector<std::uint8_t> wire(std::size_t device) const;
    void clear();
    [[nodiscard]] std::set<std::size_t> openDevices() const;
    [[nodiscard]] int resets(std::size_t device) const;

    std::vector<MidiDeviceInfo> devices() override;
    std::uint32_t open(std::size_t index, std::unique_ptr<MidiPort>& port) override;

private:
    class Port;
    friend class Port;
    void record(std::size_t device, std::vector<std::uint8_t> bytes, bool isLong);

    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    Clock clock_;
    std::vector<std::pair<std::size_t, std::uint32_t>> refused_;
    bool hold_ = false;
    std::vector<std::pair<std::size_t, MidiPort::Done>> held_;
    std::vector<RecordedMessage> messages_;
    std::multiset<std::size_t> open_;
    std::vector<int> resets_;
};

} // namespace sx::platform::midi
