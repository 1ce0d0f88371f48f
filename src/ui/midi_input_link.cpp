#include "ui/midi_input_link.h"

#include "app/options/options.h"

namespace sx::ui {

MidiInputLink::MidiInputLink(platform::midi::MidiSystem& system) : input_(system) {
    // The port's thread only asks; the main thread delivers.
    input_.setWake([this] { deliverCall_.post(); });
    input_.setSettingsReader(midiInputSettingsFromOptions);
    follow_ = std::make_unique<MidiInputOptions>(options(), input_);
}

bool MidiInputLink::retry() {
    return follow_->apply();
}

MidiInputLink::~MidiInputLink() {
    follow_.reset();
    input_.close();
}

} // namespace sx::ui
