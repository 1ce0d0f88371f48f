/*
 * Describes an instrument slot in one line, chosen by its kind. MIDI slots show device, channel,
 * bank and preset; sample and hybrid slots show channels, bit depth and length; synth and plugin
 * slots show a fixed word.
 */
#include "shell/instrument_info.h"

#include "model/module.h"

#include <cstdint>
#include <cstdio>

namespace sx {

std::string instrumentInfoText(const Module& module, int slot, std::uint32_t port) {
    // Out-of-range and empty slots both give an empty string.
    if (slot < 0 || slot >= Module::kSlots) return {};
    char text[96] = {};
    const Instrument& instrument = module.instrument(slot);
    const SampleData* data = module.sampleData(slot);
    // The lambda reads data only when it is called, which happens only in the Hybrid and Sample
    // cases.
    const auto bits = [data] { return data->sixteenBit() ? 16L : 8L; };
    switch (module.kind(slot)) {
    case InstrumentKind::Empty:
        return {};
    case InstrumentKind::Midi:
        // The device is shown from 1, so port 0 with channel 10, bank 0 and preset 1 prints "MIDI
        // D1 C10 P0/001".
        std::snprintf(text, sizeof text, "MIDI D%ld C%02ld P%ld/%03ld", static_cast<long>(port) + 1,
                      static_cast<long>(instrument.midiChannel()),
                      static_cast<long>(instrument.midiBank()),
                      static_cast<long>(instrument.midiPreset()));
        break;
    case InstrumentKind::Synth:
        return "Synthetic";
    case InstrumentKind::Plugin:
        return "Plugin";
    case InstrumentKind::Hybrid:
        std::snprintf(text, sizeof text, "Hybr %lc %ld L: %ld",
                      static_cast<wint_t>(data->stereo() ? L'S' : L'M'), bits(),
                      static_cast<long>(data->length()));
        break;
    case InstrumentKind::Sample:
        std::snprintf(text, sizeof text, "%s %ld-bit L: %ld", data->stereo() ? "Stereo" : "Mono",
                      bits(), static_cast<long>(data->length()));
        break;
    }
    return text;
}

} // namespace sx
