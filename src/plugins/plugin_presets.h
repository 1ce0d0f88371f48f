#pragma once
// Settings for a plugin as the user makes them: a new plugin's, a preset's,
// and control values typed as SYMBOL=VALUE (the command line).

#include "plugins/plugin_catalog.h"

#include "model/plugin_settings.h"

#include <span>
#include <string>
#include <string_view>

namespace sx::plugins {

// A new plugin of the song: its defaults (no control listed, no state).
[[nodiscard]] PluginSettings newSettings(const PluginInfo& plugin);

// `settings` with the preset `presetUri` of its plugin chosen: the
// preset's control values replace those it names, its state (when it has
// one) replaces the state, and its label is kept. Throws SX_Error_Misc
// when the plugin has no such preset.
[[nodiscard]] PluginSettings withPreset(const PluginSettings& settings, std::string_view presetUri);

// Sets "SYMBOL=VALUE" on the settings of `plugin`, the value kept inside
// the port's range. Throws SX_Error_Misc naming the symbol when the
// plugin has no such control input, or the value is no number.
void setControlText(const PluginInfo& plugin, PluginSettings& settings, std::string_view text);

// "URI[,SYMBOL=VALUE...]" (sonorix-cli render --insert): the installed
// effect and its values. Throws SX_Error_Misc naming an unknown URI or
// symbol.
[[nodiscard]] PluginSettings effectFromText(std::string_view text);

} // namespace sx::plugins
