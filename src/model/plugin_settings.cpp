/*
 * Looks up and updates a plugin's control values by port symbol, compares the saved fields, hands
 * out instance ids, and lists the plugin URIs a module uses by walking every chain and plugin
 * instrument.
 */
#include "model/plugin_settings.h"

#include "model/module.h"

#include <algorithm>
#include <atomic>

namespace sx {

// Linear scan where the first entry with the symbol wins; a symbol never set gives nullopt.
std::optional<float> PluginSettings::control(std::string_view symbol) const {
    for (const PluginControl& c : controls)
        if (c.symbol == symbol) return c.value;
    return std::nullopt;
}

void PluginSettings::setControl(std::string_view symbol, float value) {
    for (PluginControl& c : controls)
        if (c.symbol == symbol) {
            c.value = value;
            return;
        }
    // With no entry yet the control is appended, so new symbols keep the order in which they were
    // first set.
    controls.push_back(PluginControl{std::string(symbol), value});
}

bool PluginSettings::sameSaved(const PluginSettings& other) const {
    return uri == other.uri && bypass == other.bypass && controls == other.controls &&
           state == other.state && preset == other.preset && laterFields == other.laterFields;
}

std::uint64_t PluginSettings::newInstanceId() {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough because only uniqueness matters; the first id handed out is 1.
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// For each song it visits the master chain, then each effect group's inserts; after all songs it
// visits slots 0..kSlots-1 that hold a plugin instrument.
template <typename Visit> void forEachPlugin(const Module& module, Visit&& visit) {
    for (std::size_t s = 0; s < module.songCount(); ++s) {
        const Song& song = *module.song(s);
        for (const PluginSettings& p : song.masterChain())
            visit(p);
        for (const EffectGroup& group : song.effectGroups().groups())
            for (const PluginSettings& p : group.inserts)
                visit(p);
    }
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (const auto& p = module.instrument(slot).plugin()) visit(*p);
}

} // namespace

std::vector<std::string> pluginUrisUsed(const Module& module) {
    std::vector<std::string> uris;
    forEachPlugin(module, [&](const PluginSettings& p) {
        // A URI used in two places is kept once, at its first position.
        if (std::find(uris.begin(), uris.end(), p.uri) == uris.end()) uris.push_back(p.uri);
    });
    return uris;
}

} // namespace sx
