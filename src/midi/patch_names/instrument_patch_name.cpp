/*
 * Turns a MIDI instrument's routing into a patch name. instrumentPatchName looks the name up
 * through patchName using the port's system name, channel, bank and preset. nameAfterRoutingChange
 * calls it only when one of those four routing values differs between the two instrument states.
 */
#include "midi/patch_names/instrument_patch_name.h"

#include "model/instrument.h"

namespace sx {

std::string instrumentPatchName(const PatchNameSet& names, std::span<const std::string> portNames,
                                std::uint32_t port, const Instrument& instrument) {
    // The port index is checked against portNames, so the lookup never reads past the span.
    if (!instrument.isMidi() || port >= portNames.size()) return {};
    return patchName(names.user, names.banks,
                     {portNames[port], instrument.midiChannel(), instrument.midiBank(),
                      instrument.midiPreset()});
}

std::optional<std::string> nameAfterRoutingChange(const PatchNameSet& names,
                                                  std::span<const std::string> portNames,
                                                  std::uint32_t port, const Instrument& before,
                                                  const Instrument& after) {
    const bool changed =
        before.midiBank() != after.midiBank() || before.midiPreset() != after.midiPreset() ||
        before.midiPort() != after.midiPort() || before.midiChannel() != after.midiChannel();
    // midiPort only decides whether anything changed; the lookup uses the `port` argument.
    if (!changed) return std::nullopt;
    std::string name = instrumentPatchName(names, portNames, port, after);
    if (name.empty()) return std::nullopt;
    // A patch name longer than kMaxNameLength keeps only its first kMaxNameLength characters.
    return name.substr(0, Instrument::kMaxNameLength);
}

} // namespace sx
