#pragma once
// Finding installed plugins as the windows list them: by search text over
// name, URI and kind, and whether a plugin may go where the user puts it.

#include "edit/plugin_edits.h"
#include "plugins/plugin_catalog.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sx::plugin_editing {

// Whether every word of `text` (split at spaces) starts a word, ignoring
// the case of ASCII letters, of the plugin's name, its URI or its kind
// ("effect", "instrument"): "amp" finds "Simple Amplifier" and ".../eg-amp"
// but not "Example". Empty text matches every plugin.
[[nodiscard]] bool matchesSearch(const plugins::PluginInfo& plugin, std::string_view text);

// The plugins that match `text`, in the order given, of `kind` only when
// one is named.
[[nodiscard]] std::vector<const plugins::PluginInfo*>
findPlugins(std::span<const plugins::PluginInfo> plugins, std::string_view text,
            std::optional<plugins::PluginKind> kind = std::nullopt);

// Why `plugin` cannot go to a place of this kind, or "" when it can: a
// plugin needing a feature we lack (its refusal), an instrument in a chain
// of effects, an effect as an instrument.
[[nodiscard]] std::string placementRefusal(const plugins::PluginInfo& plugin,
                                           PluginPlace::Kind where);

// A refused plugin's note for a list: "needs instance-access" (the missing
// feature's last name part); "" for a usable plugin.
[[nodiscard]] std::string refusalNote(const plugins::PluginInfo& plugin);

// An effect the sample editor can run over a sample: audio in and out.
[[nodiscard]] bool processesAudio(const plugins::PluginInfo& plugin);

} // namespace sx::plugin_editing
