#pragma once
// A plugin chain as the windows list it, and the plugin a window follows
// through edits.

#include "edit/plugin_edits.h"
#include "plugins/plugin_catalog.h"

#include "model/plugin_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sx {
class Module;
}

namespace sx::plugin_editing {

struct ChainRow {
    std::string name; // the plugin's name, or its URI when it is not installed
    // A few words beside the name ("Preset: Warm", "not installed", "needs
    // instance-access"), and the whole story for a tool tip.
    std::string note;
    std::string detail;
    bool bypass = false;
    // Not installed, or refused: it passes the sound on dry (an
    // instrument plays nothing) and the song keeps its settings.
    bool missing = false;
};

// Without a catalog (the first scan still running) a row names the URI and
// marks nothing.
[[nodiscard]] ChainRow chainRow(const PluginSettings& settings,
                                const plugins::PluginCatalog* catalog);
[[nodiscard]] std::vector<ChainRow> chainRows(const PluginChain& chain,
                                              const plugins::PluginCatalog* catalog);

// A place as the windows name it: "Master Chain", "Group 02: Drums" (as
// the Effects window numbers groups), "Instrument 0A: Strings".
[[nodiscard]] std::string placeTitle(const Module& module, const PluginPlace& place);

// One plugin of a chain, followed through edits: a move or an undo puts it
// elsewhere in its chain, a preset with a state of its own makes a new
// instance of it.
struct PluginTarget {
    PluginPlace place;
    std::size_t position = 0;
    std::uint64_t instance = 0;
    std::string uri;
};

[[nodiscard]] PluginTarget targetOf(const PluginChain& chain, const PluginPlace& place,
                                    std::size_t position);
// Where the target is in `chain` now: the entry its instance plays, else the
// same plugin at the position it had; none when it is gone.
[[nodiscard]] std::optional<std::size_t> locate(const PluginChain& chain,
                                                const PluginTarget& target);

} // namespace sx::plugin_editing
