/*
 * A test MIDI system. Output ports turn short messages into bytes with their own WireState and
 * record every message under the system's mutex_. When holding is on, they park long-message
 * callbacks in held_, and finishLongMessages later runs them outside the lock. open_ is a multiset
 * of device indices, so a device opened by two ports stays listed until both are closed. Input
 * ports are entries in inputs_ guarded by inputMutex_: inject calls the matching receivers with
 * that lock held, and a port's destructor removes its entry under the same lock.
 */
#include "platform/midi/recording_midi.h"

#include <algorithm>

namespace sx::platform::midi {

class RecordingMidiSystem::Port final : public MidiPort {
public:
    Port(RecordingMidiSystem& system, std::size_t device) : system_(system), device_(device) {}
    // Removes one occurrence of this device only if close has not already done so, so other ports
    // on the same device stay counted.
    ~Port() override {
        std::lock_guard lock(system_.mutex_);
        if (open_) system_.open_.erase(system_.open_.find(device_));
    }

    std::uint32_t shortMessage(std::uint32_t message) override {
        std::lock_guard lock(system_.mutex_);
        if (!open_) return result::InvalidHandle;
        auto bytes = wire_.encode(message);
        // A data-only message with no running status to continue encodes to nothing and is refused
        // without being recorded.
        if (bytes.empty()) return result::InvalidParam;
        system_.record(device_, std::move(bytes), false);
        return result::Ok;
    }

    std::uint32_t longMessage(std::span<const std::uint8_t> bytes, Done done) override {
        {
            std::lock_guard lock(system_.mutex_);
            if (!open_) return result::InvalidHandle;
            if (bytes.empty()) return result::InvalidParam;
            system_.record(device_, {bytes.begin(), bytes.end()}, true);
            // Later data-only short messages resend their status byte first.
            wire_.interrupt();
            // A held callback makes close on this device return StillPlaying until
            // finishLongMessages runs it.
            if (system_.hold_) {
                system_.held_.emplace_back(device_, std::move(done));
                return result::Ok;
            }
        }
        // Runs after the lock scope ends, so a callback that calls back into this port does not
        // find mutex_ held.
        if (done) done();
        return result::Ok;
    }

    std::uint32_t reset() override {
        std::lock_guard lock(system_.mutex_);
        if (!open_) return result::InvalidHandle;
        wire_.reset();
        // open only accepts indices below kMaxOutputDevices, the size of resets_, so device_ is in
        // range.
        ++system_.resets_[device_];
        return result::Ok;
    }

    std::uint32_t close() override {
        std::lock_guard lock(system_.mutex_);
        // A second close is Ok. Once closed, the other calls return InvalidHandle.
        if (!open_) return result::Ok;
        // A held message from any port on this device blocks close, not only one sent through this
        // port.
        for (const auto& [device, done] : system_.held_)
            if (device == device_) return result::StillPlaying;
        open_ = false;
        system_.open_.erase(system_.open_.find(device_));
        return result::Ok;
    }

private:
    RecordingMidiSystem& system_;
    std::size_t device_;
    bool open_ = true;
    WireState wire_;
};

class RecordingMidiSystem::InputPort final : public MidiInputPort {
public:
    explicit InputPort(RecordingMidiSystem& system) : system_(system) {}
    // Takes the lock that inject holds while receivers run, so destruction waits for a delivery in
    // progress. It removes only this port's entry.
    ~InputPort() override {
        std::lock_guard lock(system_.inputMutex_);
        std::erase_if(system_.inputs_,
                      [this](const OpenInput& input) { return input.port == this; });
    }

private:
    RecordingMidiSystem& system_;
};

// resets_ gets one zero counter per possible output device.
RecordingMidiSystem::RecordingMidiSystem(std::vector<std::string> names,
                                         std::vector<std::string> inputNames)
    : names_(std::move(names)), resets_(kMaxOutputDevices, 0), inputNames_(std::move(inputNames)) {}

// Runs any held callbacks so that none is left uncalled.
RecordingMidiSystem::~RecordingMidiSystem() {
    finishLongMessages();
}

void RecordingMidiSystem::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void RecordingMidiSystem::setDeviceNames(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    names_ = std::move(names);
}

void RecordingMidiSystem::refuseOpen(std::size_t device, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    refused_.emplace_back(device, code);
}

void RecordingMidiSystem::holdLongMessages(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

void RecordingMidiSystem::finishLongMessages() {
    std::vector<std::pair<std::size_t, MidiPort::Done>> held;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties held_ under the lock. The callbacks then run unlocked, and one that
        // sends again while holding is still on adds an entry this call does not run.
        held.swap(held_);
    }
    for (auto& [device, done] : held)
        if (done) done();
}

std::size_t RecordingMidiSystem::longMessagesInTransit() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::vector<RecordedMessage> RecordingMidiSystem::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::uint8_t> RecordingMidiSystem::wire(std::size_t device) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    for (const RecordedMessage& message : messages_)
        if (message.device == device)
            out.insert(out.end(), message.bytes.begin(), message.bytes.end());
    return out;
}

void RecordingMidiSystem::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::set<std::size_t> RecordingMidiSystem::openDevices() const {
    std::lock_guard lock(mutex_);
    return {open_.begin(), open_.end()};
}

int RecordingMidiSystem::resets(std::size_t device) const {
    std::lock_guard lock(mutex_);
    // An unknown device reports 0 resets.
    return device < resets_.size() ? resets_[device] : 0;
}

std::vector<MidiDeviceInfo> RecordingMidiSystem::devices() {
    std::lock_guard lock(mutex_);
    std::vector<MidiDeviceInfo> out;
    for (std::size_t i = 0; i < names_.size() && i < kMaxOutputDevices; ++i)
        out.push_back(MidiDeviceInfo{names_[i]});
    return out;
}

std::uint32_t RecordingMidiSystem::open(std::size_t index, std::unique_ptr<MidiPort>& port) {
    std::lock_guard lock(mutex_);
    // With two names, index 2 gives BadDeviceId. After that, the first refusal recorded for the
    // index wins: after refuseOpen(1, NotReady), open(1) returns NotReady and leaves port
    // untouched.
    if (index >= names_.size() || index >= kMaxOutputDevices) return result::BadDeviceId;
    for (const auto& [device, code] : refused_)
        if (device == index) return code;
    // The same index may be inserted more than once.
    open_.insert(index);
    port = std::make_unique<Port>(*this, index);
    return result::Ok;
}

void RecordingMidiSystem::setInputDeviceNames(std::vector<std::string> names) {
    std::lock_guard lock(inputMutex_);
    inputNames_ = std::move(names);
}

void RecordingMidiSystem::refuseOpenInput(std::size_t device, std::uint32_t code) {
    std::lock_guard lock(inputMutex_);
    refusedInputs_.emplace_back(device, code);
}

bool RecordingMidiSystem::inject(std::size_t device, std::span<const std::uint8_t> bytes,
                                 std::uint32_t timeMs) {
    std::lock_guard lock(inputMutex_);
    bool delivered = false;
    for (const OpenInput& input : inputs_) {
        if (input.device != device) continue;
        // The receiver runs on the caller's thread with inputMutex_ held, so it must not call this
        // system's input methods.
        input.receiver(MidiInputData{bytes, timeMs});
        // Every port open on the device gets the bytes. The result is true if at least one did.
        delivered = true;
    }
    return delivered;
}

std::set<std::size_t> RecordingMidiSystem::openInputDevices() const {
    std::lock_guard lock(inputMutex_);
    std::set<std::size_t> out;
    for (const OpenInput& input : inputs_)
        out.insert(input.device);
    return out;
}

std::vector<MidiDeviceInfo> RecordingMidiSystem::inputDevices() {
    std::lock_guard lock(inputMutex_);
    std::vector<MidiDeviceInfo> out;
    for (std::size_t i = 0; i < inputNames_.size() && i < kMaxInputDevices; ++i)
        out.push_back(MidiDeviceInfo{inputNames_[i]});
    return out;
}

std::uint32_t RecordingMidiSystem::openInput(std::size_t index, MidiInputReceiver receiver,
                                             std::unique_ptr<MidiInputPort>& port) {
    std::lock_guard lock(inputMutex_);
    if (index >= inputNames_.size() || index >= kMaxInputDevices) return result::BadDeviceId;
    for (const auto& [device, code] : refusedInputs_)
        if (device == index) return code;
    // port is assigned only on success. A bad index or a refusal leaves it unchanged.
    auto opened = std::make_unique<InputPort>(*this);
    inputs_.push_back(OpenInput{index, opened.get(), std::move(receiver)});
    port = std::move(opened);
    return result::Ok;
}

void RecordingMidiSystem::record(std::size_t device, std::vector<std::uint8_t> bytes, bool isLong) {
    // The ports call this with mutex_ held. Without a clock, every time is 0.
    const std::uint32_t now = clock_ ? clock_() : 0;
    messages_.push_back(RecordedMessage{device, std::move(bytes), now, isLong});
}

} // namespace sx::platform::midi
