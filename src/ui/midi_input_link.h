#pragma once
// MIDI input for the desktop program: the input port that "MIDI Input:
// Active" and "MIDI Input: Port" choose (MidiInputOptions opens it again
// whenever either changes), with its messages handed to the listeners (the
// tracker's note entry) on the main thread.

#include "midi/input/midi_input.h"
#include "midi/input/midi_input_options.h"
#include "ui/ui_thread.h"

#include <memory>

namespace sx::ui {

class MidiInputLink {
public:
    // Follows the options from now on; opens the port they name.
    explicit MidiInputLink(platform::midi::MidiSystem& system);
    ~MidiInputLink();
    MidiInputLink(const MidiInputLink&) = delete;
    MidiInputLink& operator=(const MidiInputLink&) = delete;

    [[nodiscard]] MidiInput& input() { return input_; }
    // Whether a port is open (the options may ask for one that failed).
    [[nodiscard]] bool active() const { return input_.openDevice().has_value(); }
    // Tries the port the options name again; false when it cannot be opened
    // (the status line says so).
    bool retry();

private:
    MidiInput input_;
    CoalescedCall deliverCall_{[this] { input_.deliver(); }};
    std::unique_ptr<MidiInputOptions> follow_; // made once the port may wake us
};

} // namespace sx::ui
