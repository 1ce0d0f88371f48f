/*
 * Lists the audio output devices, numbered from 0 with " *" beside the default, then the MIDI
 * output ports in the numbering instruments use. An empty audio list is thrown as
 * SX_Error_SoundDevice only after the MIDI ports have been printed, so main prints its text and
 * exits 1.
 */
#include "cli/commands.h"

#include "app/errors.h"
#include "platform/audio/audio_device.h"
#include "platform/midi/midi_port.h"

#include <cstdio>
#include <iostream>

namespace sx::cli {

int runDevices(Arguments args) {
    if (!args.empty()) {
        std::cerr << "usage: sonorix-cli devices\n";
        return 2;
    }
    const auto devices = platform::audio::audioSystem().devices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        std::printf("%zu%s %s\n", i, devices[i].isDefault ? " *" : "  ",
                    devices[i].description.c_str());
    // MIDI output ports, numbered as instruments' MIDI ports name them.
    const auto ports = platform::midi::midiSystem().devices();
    if (ports.empty()) {
        std::printf("MIDI output ports: none\n");
    } else {
        std::printf("MIDI output ports:\n");
        for (std::size_t i = 0; i < ports.size(); ++i)
            std::printf("%zu   %s\n", i, ports[i].name.c_str());
    }
    if (devices.empty()) throw SX_Error_SoundDevice(SX_Error_SoundDevice::NoDriver);
    return 0;
}

} // namespace sx::cli
