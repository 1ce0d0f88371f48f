#pragma once
// A MIDI system for tests: its devices are named by the test, and every
// message a port puts on the wire is kept with the port's device index and
// the clock's time. Opening can be refused, and long messages can be held
// (as a slow device would) until the test lets them finish. Its input
// devices receive what the test injects, on the test's thread.

#include "platform/midi/midi_port.h"

#include <functional>
#include <mutex>

#include "platform/ranked_mutex.h"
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

    explicit RecordingMidiSystem(std::vector<std::string> names = {"Recorder A", "Recorder B"},
                                 std::vector<std::string> inputNames = {"Keyboard A",
                                                                        "Keyboard B"});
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

    // Input.
    void setInputDeviceNames(std::vector<std::string> names);
    void refuseOpenInput(std::size_t device, std::uint32_t code = result::Allocated);
    // Hands bytes to the receiver of the port open on `device`, on the
    // calling thread; false when no port is open there.
    bool inject(std::size_t device, std::span<const std::uint8_t> bytes, std::uint32_t timeMs = 0);
    [[nodiscard]] std::set<std::size_t> openInputDevices() const;

    std::vector<MidiDeviceInfo> inputDevices() override;
    std::uint32_t openInput(std::size_t index, MidiInputReceiver receiver,
                            std::unique_ptr<MidiInputPort>& port) override;

private:
    class Port;
    friend class Port;
    class InputPort;
    friend class InputPort;
    struct OpenInput {
        std::size_t device;
        const InputPort* port;
        MidiInputReceiver receiver;
    };
    void record(std::size_t device, std::vector<std::uint8_t> bytes, bool isLong);

    mutable RankedLock mutex_{LockRank::MidiBackend, "recording MIDI system"};
    std::vector<std::string> names_;
    Clock clock_;
    std::vector<std::pair<std::size_t, std::uint32_t>> refused_;
    bool hold_ = false;
    std::vector<std::pair<std::size_t, MidiPort::Done>> held_;
    std::vector<RecordedMessage> messages_;
    std::multiset<std::size_t> open_;
    std::vector<int> resets_;

    // Input ports have a lock of their own, held while a receiver runs, so
    // that a port being destroyed waits for a delivery in progress.
    mutable std::mutex inputMutex_;
    std::vector<std::string> inputNames_;
    std::vector<std::pair<std::size_t, std::uint32_t>> refusedInputs_;
    std::vector<OpenInput> inputs_;
};

} // namespace sx::platform::midi
