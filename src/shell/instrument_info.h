#pragma once
// What an instrument slot holds, in one line, as the instrument windows
// show it: "Stereo 16-bit L: 44100", "Synthetic", "Hybr M 8 L: 2000",
// "MIDI D1 C10 P0/001", or empty for an empty slot.

#include <cstdint>
#include <string>

namespace sx {

class Module;

// `port` is the device the instrument plays on (MidiOutput::portOf).
[[nodiscard]] std::string instrumentInfoText(const Module& module, int slot, std::uint32_t port);

} // namespace sx
