#pragma once
// MIDI input for the desktop program: the input port that "MIDI Input:
// Active" and "MIDI Input: Port" choose, opened again whenever either
// changes, with its messages handed to the listeners (the tracker's note
// entry) on the main thread.

#include "app/options/options.h"
#include "midi/input/midi_input.h"
#include "ui/ui_thread.h"

#include <vector>

namespace sx::ui {

class MidiInputLink {
public:
    // Follows the options from now on; opens the port they name.
    explicit MidiInputLink(platform::midi::MidiSystem& system);
    ~MidiInputLink();
    MidiInputLink(const MidiInputLink&) = delete;
    MidiInputLink& operator=(const MidiInputLink&) = delete;

    [[nodiscard]] MidiInput& input() { return input_; }

    // Opens or closes the port as the options say. A port that does not
    // open is reported on the status line, and input stays off.
    void apply();

private:
    MidiInput input_;
    CoalescedCall deliverCall_{[this] { input_.deliver(); }};
    std::vector<Options::ObserverId> observers_;
};

} // namespace sx::ui
