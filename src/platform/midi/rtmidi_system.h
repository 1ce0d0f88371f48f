#pragma once
// The RtMidi backend: output and input ports of the ALSA sequencer and of a
// running JACK server. RtMidi's traps are kept out: a system without a sequencer
// device throws while the client is built, and opening a JACK port without
// a server crashes, so clients are built under try, errors come back
// through a callback instead of exceptions, and only ports that a fresh
// client lists by name are opened.

#include "platform/midi/midi_port.h"

#include <mutex>

namespace sx::platform::midi {

class RtMidiSystem final : public MidiSystem {
public:
    std::vector<MidiDeviceInfo> devices() override;
    std::uint32_t open(std::size_t index, std::unique_ptr<MidiPort>& port) override;
    std::vector<MidiDeviceInfo> inputDevices() override;
    std::uint32_t openInput(std::size_t index, MidiInputReceiver receiver,
                            std::unique_ptr<MidiInputPort>& port) override;

    // A listed port: its API (RtMidi::Api) and name.
    struct Entry {
        int api = 0;
        std::string name;
    };

private:
    std::mutex mutex_;
    std::vector<Entry> listed_;
    std::vector<Entry> listedInputs_;
};

} // namespace sx::platform::midi
