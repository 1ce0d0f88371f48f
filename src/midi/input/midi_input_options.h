#pragma once
// The "MIDI Input:" options' effect on MIDI input while this object lives:
// the port named by "MIDI Input: Port" is open while "MIDI Input: Active"
// is set. A port that cannot be opened is told on the status line; the
// options keep their values, so that the port opens once it exists and the
// option is set again. The desktop program's MidiInputLink follows the
// options through it.

#include "app/options/options.h"

#include <array>

namespace sx {

class MidiInput;

class MidiInputOptions {
public:
    // Applies the current values at once.
    MidiInputOptions(Options& table, MidiInput& input);
    ~MidiInputOptions();
    MidiInputOptions(const MidiInputOptions&) = delete;
    MidiInputOptions& operator=(const MidiInputOptions&) = delete;

    // Opens or closes the port as the options say; false when it could not
    // be opened.
    bool apply();

private:
    Options& table_;
    MidiInput& input_;
    std::array<Options::ObserverId, 2> observers_{};
};

} // namespace sx
