#include "platform/midi/rtmidi_system.h"

#include "platform/ranked_mutex.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <mutex>
#include <sstream>

namespace sx::platform::midi {

namespace {

constexpr const char* kClientName = "Sonorix";

// The APIs we list, in this order.
constexpr std::array<RtMidi::Api, 2> kApis = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};

// Errors of one client, reported through RtMidi's callback instead of thrown.
struct ErrorState {
    RtMidiError::Type type = RtMidiError::UNSPECIFIED;
    bool failed = false;
};

void recordError(RtMidiError::Type type, const std::string&, void* context) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    auto* state = static_cast<ErrorState*>(context);
    state->type = type;
    state->failed = true;
}

std::uint32_t codeOf(RtMidiError::Type type) {
    switch (type) {
    case RtMidiError::INVALID_DEVICE:
    case RtMidiError::NO_DEVICES_FOUND:
        return result::BadDeviceId;
    case RtMidiError::MEMORY_ERROR:
        return result::NoMemory;
    case RtMidiError::INVALID_PARAMETER:
    case RtMidiError::INVALID_USE:
        return result::InvalidParam;
    case RtMidiError::DRIVER_ERROR:
        return result::Allocated;
    default:
        return result::Error;
    }
}

// The libraries' own complaints (no sequencer device, no JACK server) would
// go to stderr on every look at the ports; our callers get result codes
// instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

void silenceLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&quietAlsa);
        jack_set_error_function(&quietJack);
        jack_set_info_function(&quietJack);
    });
}

// RtMidi prints its warnings to std::cerr while a client is built, before an
// error callback can be given; they are held back for that moment.
class HeldBackWarnings {
public:
    HeldBackWarnings() : lock_(mutex()), previous_(std::cerr.rdbuf(held_.rdbuf())) {}
    ~HeldBackWarnings() { std::cerr.rdbuf(previous_); }
    HeldBackWarnings(const HeldBackWarnings&) = delete;
    HeldBackWarnings& operator=(const HeldBackWarnings&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    std::lock_guard<std::mutex> lock_;
    std::ostringstream held_;
    std::streambuf* previous_;
};

bool compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api each : apis)
        if (each == api) return true;
    return false;
}

// A client (RtMidiOut or RtMidiIn) of exactly this API whose errors go to
// `errors`; null when the API is missing or its client cannot be built (no
// sequencer device).
template <typename Client> std::unique_ptr<Client> makeClient(RtMidi::Api api, ErrorState& errors) {
    if (!compiled(api)) return nullptr;
    silenceLibraries();
    try {
        HeldBackWarnings quiet;
        auto client = std::make_unique<Client>(api, kClientName);
        if (client->getCurrentApi() != api) return nullptr;
        client->setErrorCallback(&recordError, &errors);
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The port names a client lists (none when it has no connection, which is
// what a JACK client without a server reports).
std::vector<std::string> portNames(RtMidi& client, ErrorState& errors) {
    std::vector<std::string> names;
    try {
        const unsigned count = client.getPortCount();
        for (unsigned i = 0; i < count && !errors.failed; ++i)
            names.push_back(client.getPortName(i));
    } catch (const std::exception&) {
        names.clear();
    }
    if (errors.failed) names.clear();
    return names;
}

class RtMidiPort final : public MidiPort {
public:
    RtMidiPort(std::unique_ptr<RtMidiOut> client, std::unique_ptr<ErrorState> errors)
        : client_(std::move(client)), errors_(std::move(errors)) {}
    ~RtMidiPort() override { close(); }

    std::uint32_t shortMessage(std::uint32_t message) override {
        std::lock_guard lock(mutex_);
        const auto bytes = wire_.encode(message);
        if (bytes.empty()) return result::InvalidParam;
        return send(bytes);
    }

    std::uint32_t longMessage(std::span<const std::uint8_t> bytes, Done done) override {
        std::uint32_t code;
        {
            std::lock_guard lock(mutex_);
            if (bytes.empty()) return result::InvalidParam;
            code = send(bytes);
            wire_.interrupt(); // a system-exclusive message ends the running status
        }
        // The bytes have been handed to the system: the buffer is free again.
        if (code == result::Ok && done) done();
        return code;
    }

    std::uint32_t reset() override {
        std::lock_guard lock(mutex_);
        if (!client_) return result::InvalidHandle;
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            const std::array<std::uint8_t, 3> notesOff = {static_cast<std::uint8_t>(0xB0 | channel),
                                                          0x7B, 0x00};
            send(notesOff);
        }
        wire_.reset();
        return result::Ok;
    }

    std::uint32_t close() override {
        std::lock_guard lock(mutex_);
        if (!client_) return result::Ok;
        try {
            client_->closePort();
        } catch (const std::exception&) {
        }
        client_.reset();
        return result::Ok;
    }

private:
    std::uint32_t send(std::span<const std::uint8_t> bytes) {
        if (!client_) return result::InvalidHandle;
        errors_->failed = false;
        try {
            client_->sendMessage(bytes.data(), bytes.size());
        } catch (const RtMidiError& error) {
            return codeOf(error.getType());
        } catch (const std::exception&) {
            return result::Error;
        }
        return errors_->failed ? codeOf(errors_->type) : result::Ok;
    }

    RankedLock mutex_{LockRank::MidiBackend, "MIDI output port"};
    std::unique_ptr<RtMidiOut> client_;
    std::unique_ptr<ErrorState> errors_;
    WireState wire_;
};

// An input port: RtMidi calls back on its own thread (the ALSA sequencer's
// input thread, or JACK's process thread) with each whole message.
class RtMidiInputPort final : public MidiInputPort {
public:
    explicit RtMidiInputPort(MidiInputReceiver receiver)
        : receiver_(std::move(receiver)), errors_(std::make_unique<ErrorState>()),
          opened_(std::chrono::steady_clock::now()) {}
    // The client goes first: closing it ends its thread, so no call can
    // come once the receiver is gone.
    ~RtMidiInputPort() override {
        if (client_) {
            try {
                client_->closePort();
            } catch (const std::exception&) {
            }
        }
        client_.reset();
    }

    ErrorState& errors() { return *errors_; }
    // Takes the client, whose port is about to be opened: the callback must
    // be in place first.
    void attach(std::unique_ptr<RtMidiIn> client) {
        client_ = std::move(client);
        // System-exclusive messages are wanted; clock and sensing bytes
        // would only flood the listeners.
        client_->ignoreTypes(false, true, true);
        client_->setCallback(&RtMidiInputPort::received, this);
    }
    RtMidiIn& client() { return *client_; }

private:
    static void received(double, std::vector<unsigned char>* message, void* context) {
        auto* self = static_cast<RtMidiInputPort*>(context);
        if (message == nullptr || message->empty()) return;
        const auto elapsed = std::chrono::steady_clock::now() - self->opened_;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        self->receiver_(MidiInputData{*message, static_cast<std::uint32_t>(ms)});
    }

    MidiInputReceiver receiver_;
    std::unique_ptr<ErrorState> errors_;
    std::chrono::steady_clock::time_point opened_;
    std::unique_ptr<RtMidiIn> client_;
};

// The ports of both APIs that fresh clients of this kind list.
template <typename Client> std::vector<RtMidiSystem::Entry> listPorts(std::size_t limit) {
    std::vector<RtMidiSystem::Entry> listed;
    for (RtMidi::Api api : kApis) {
        ErrorState errors;
        auto client = makeClient<Client>(api, errors);
        if (!client) continue;
        for (std::string& name : portNames(*client, errors)) {
            if (listed.size() >= limit) break;
            listed.push_back(RtMidiSystem::Entry{static_cast<int>(api), std::move(name)});
        }
    }
    return listed;
}

// Opens the port listed under `name` on a fresh client. The port must
// still be listed under its name: ports come and go, and a JACK client that
// lost its server must never be asked to open one.
std::uint32_t openListed(RtMidi& client, ErrorState& errors, const std::string& name,
                         const std::string& ourName) {
    const auto names = portNames(client, errors);
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return result::BadDeviceId;
    errors.failed = false;
    try {
        client.openPort(static_cast<unsigned>(found - names.begin()), ourName);
    } catch (const RtMidiError& error) {
        return codeOf(error.getType());
    } catch (const std::exception&) {
        return result::Error;
    }
    if (errors.failed) return codeOf(errors.type);
    return client.isPortOpen() ? result::Ok : result::Allocated;
}

std::vector<MidiDeviceInfo> infos(const std::vector<RtMidiSystem::Entry>& listed) {
    std::vector<MidiDeviceInfo> out;
    for (const RtMidiSystem::Entry& entry : listed)
        out.push_back(MidiDeviceInfo{entry.name});
    return out;
}

} // namespace

std::vector<MidiDeviceInfo> RtMidiSystem::devices() {
    auto listed = listPorts<RtMidiOut>(kMaxOutputDevices);
    auto out = infos(listed);
    std::lock_guard lock(mutex_);
    listed_ = std::move(listed);
    return out;
}

std::uint32_t RtMidiSystem::open(std::size_t index, std::unique_ptr<MidiPort>& port) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        if (index >= listed_.size()) return result::BadDeviceId;
        entry = listed_[index];
    }
    auto errors = std::make_unique<ErrorState>();
    auto client = makeClient<RtMidiOut>(static_cast<RtMidi::Api>(entry.api), *errors);
    if (!client) return result::NoDriver;
    const std::uint32_t code =
        openListed(*client, *errors, entry.name, std::string(kClientName) + " out");
    if (code != result::Ok) return code;
    port = std::make_unique<RtMidiPort>(std::move(client), std::move(errors));
    return result::Ok;
}

std::vector<MidiDeviceInfo> RtMidiSystem::inputDevices() {
    auto listed = listPorts<RtMidiIn>(kMaxInputDevices);
    auto out = infos(listed);
    std::lock_guard lock(mutex_);
    listedInputs_ = std::move(listed);
    return out;
}

std::uint32_t RtMidiSystem::openInput(std::size_t index, MidiInputReceiver receiver,
                                      std::unique_ptr<MidiInputPort>& port) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        if (index >= listedInputs_.size()) return result::BadDeviceId;
        entry = listedInputs_[index];
    }
    auto input = std::make_unique<RtMidiInputPort>(std::move(receiver));
    auto client = makeClient<RtMidiIn>(static_cast<RtMidi::Api>(entry.api), input->errors());
    if (!client) return result::NoDriver;
    input->attach(std::move(client));
    const std::uint32_t code =
        openListed(input->client(), input->errors(), entry.name, std::string(kClientName) + " in");
    if (code != result::Ok) return code;
    port = std::move(input);
    return result::Ok;
}

} // namespace sx::platform::midi

// RtMidi's JACK output keeps its ring buffer when no server answers: a
// leak inside the library, once per client built, that the leak checker of
// sanitizer builds should not count against us.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:jack_ringbuffer_create\n";
}
