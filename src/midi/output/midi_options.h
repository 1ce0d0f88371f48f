#pragma once
// The "MIDI Settings:" options' effect on MIDI output: running status and
// active sensing follow their rows, and a GM or old port that names no
// device is refused (the row keeps its previous value).

namespace sx {

class MidiOutput;
class Options;

// Installs the change handlers and applies the current values. The handlers
// refer to `output`: call disconnectMidiOptions before it goes.
void connectMidiOptions(Options& table, MidiOutput& output);
void disconnectMidiOptions(Options& table);

} // namespace sx
