#pragma once
// The plugin windows' changes that take more than one of the edit layer's
// plugin operations, each one undo step: a control moved in one gesture
// (a slider's drag, a spin box's arrows held), a preset chosen, and a slot
// made a plugin instrument.

#include "edit/edit_operation.h"
#include "edit/plugin_edits.h"
#include "plugins/plugin_catalog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace sx {
class Module;
}

namespace sx::plugin_editing {

// Sets one control value (kept inside the port's range when the plugin is
// installed). Changes of the same control within one gesture merge into
// one step; a new gesture number starts a step of its own. Null when
// nothing changes.
[[nodiscard]] std::unique_ptr<EditOperation>
makeControlChange(const Module& module, const PluginPlace& place, std::size_t position,
                  std::string_view symbol, float value, std::uint64_t gesture);

// The plugin at `position` with the preset `presetUri` chosen ("Choose
// Preset"). Throws SX_Error_Misc when the plugin has no such preset.
[[nodiscard]] std::unique_ptr<EditOperation> makePresetChoice(const Module& module,
                                                              const PluginPlace& place,
                                                              std::size_t position,
                                                              std::string_view presetUri);

// Makes `slot` a plugin instrument of `plugin` ("Make Plugin Instrument"):
// a slot at volume 0, which would play nothing, gets the full volume, and a
// slot without a name takes the plugin's. Null when the slot already plays
// this plugin.
[[nodiscard]] std::unique_ptr<EditOperation>
makePluginInstrument(const Module& module, int slot, const plugins::PluginInfo& plugin);

} // namespace sx::plugin_editing
