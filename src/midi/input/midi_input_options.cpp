/*
 * Keeps the MIDI input port in line with the "MIDI Input: Active" and "MIDI Input: Port" options:
 * the constructor and an observer on each option call apply(), which closes the port, keeps it, or
 * opens the chosen one.
 */
#include "midi/input/midi_input_options.h"

#include "midi/input/midi_input.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "platform/midi/midi_port.h"

namespace sx {

MidiInputOptions::MidiInputOptions(Options& table, MidiInput& input)
    : table_(table), input_(input) {
    observers_[0] =
        table_.addObserver(optkey::MidiInputActive, [this](const OptionEntry&) { apply(); });
    observers_[1] =
        table_.addObserver(optkey::MidiInputPort, [this](const OptionEntry&) { apply(); });
    apply();
}

MidiInputOptions::~MidiInputOptions() {
    for (const Options::ObserverId id : observers_)
        table_.removeObserver(id);
}

bool MidiInputOptions::apply() {
    if (table_.get(optkey::MidiInputActive) == 0) {
        input_.close();
        return true;
    }
    const std::int32_t port = table_.get(optkey::MidiInputPort);
    // The port already open on the same device is kept as it is, without closing and reopening it.
    if (port >= 0 && input_.openDevice() == static_cast<std::size_t>(port)) return true;
    // Refreshes the device list so the index counts in the current list.
    input_.deviceNames(); // the list open() counts in
    // A negative port fails like a port that would not open: the port is closed and the status
    // line tells.
    if (port < 0 || input_.open(static_cast<std::size_t>(port)) != platform::midi::result::Ok) {
        input_.close();
        showStatus(MidiInput::kOpenFailedText);
        return false;
    }
    return true;
}

} // namespace sx
