#include "ui/midi_input_link.h"

#include "app/message_sink.h"
#include "app/options/option_keys.h"
#include "platform/midi/midi_port.h"

namespace sx::ui {

MidiInputLink::MidiInputLink(platform::midi::MidiSystem& system) : input_(system) {
    // The port's thread only asks; the main thread delivers.
    input_.setWake([this] { deliverCall_.post(); });
    input_.setSettingsReader(midiInputSettingsFromOptions);
    for (const std::uint32_t key : {optkey::MidiInputActive, optkey::MidiInputPort})
        observers_.push_back(options().addObserver(key, [this](const OptionEntry&) { apply(); }));
    apply();
}

MidiInputLink::~MidiInputLink() {
    for (const Options::ObserverId id : observers_)
        options().removeObserver(id);
    input_.close();
}

void MidiInputLink::apply() {
    if (options().get(optkey::MidiInputActive) == 0) {
        input_.close();
        return;
    }
    const auto port = static_cast<std::size_t>(options().get(optkey::MidiInputPort));
    if (input_.openDevice() == port) return;
    const auto names = input_.deviceNames();
    if (port >= names.size() || input_.open(port) != platform::midi::result::Ok) {
        input_.close();
        showStatus(MidiInput::kOpenFailedText);
    }
}

} // namespace sx::ui
