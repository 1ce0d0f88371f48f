#include "commands.h"

#include "app/errors.h"
#include "platform/audio/audio_device.h"

#include <cstdio>
#include <iostream>

namespace sx::cli {

int runDevices(Arguments args) {
    if (!args.empty()) {
        std::cerr << "usage: sonorix-cli devices\n";
        return 2;
    }
    const auto devices = platform::audio::audioSystem().devices();
    if (devices.empty()) throw SX_Error_DSound(SX_Error_DSound::NoDriver);
    for (std::size_t i = 0; i < devices.size(); ++i)
        std::printf("%zu%s %s\n", i, devices[i].isDefault ? " *" : "  ",
                    devices[i].description.c_str());
    return 0;
}

} // namespace sx::cli
