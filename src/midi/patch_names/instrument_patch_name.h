#pragma once
// Patch names for instruments: what the instrument windows show for a MIDI
// instrument, and the name it takes under "MIDI Settings: Set Instrument
// Name to Patch Name".

#include "midi/patch_names/patch_name_startup.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sx {

class Instrument;

// The patch name of a MIDI instrument playing on output port `port` (the
// port it really plays on: MidiOutput::portOf), looked up under the
// system's name of that port. Empty for an instrument that is not MIDI, or
// a port that is not in `portNames`.
[[nodiscard]] std::string instrumentPatchName(const PatchNameSet& names,
                                              std::span<const std::string> portNames,
                                              std::uint32_t port, const Instrument& instrument);

// The name an instrument takes when its bank, preset, port or channel was
// changed from `before` to `after` with the option set: the patch name the
// look-up gives, when it gives one. None when nothing of that changed, or
// there is no name.
[[nodiscard]] std::optional<std::string>
nameAfterRoutingChange(const PatchNameSet& names, std::span<const std::string> portNames,
                       std::uint32_t port, const Instrument& before, const Instrument& after);

} // namespace sx
