/*
 * Turns a plugin chain into the rows the windows list, names the place a chain belongs to, and
 * follows one plugin through edits. chainRow looks each entry's URI up in the catalog and picks
 * one of four kinds of row, and chainRows keeps the chain's order. targetOf records a position
 * together with that entry's instance and URI. locate later finds the entry again, first by
 * instance and then by the URI at the old position.
 */
#include "plugin_editing/chain_rows.h"

#include "plugin_editing/plugin_search.h"

#include "model/module.h"

#include <cstdio>

namespace sx::plugin_editing {

ChainRow chainRow(const PluginSettings& settings, const plugins::PluginCatalog* catalog) {
    ChainRow row;
    row.bypass = settings.bypass;
    // The lookup happens only when there is a catalog. Without one the row keeps just the URI and
    // leaves missing false.
    const plugins::PluginInfo* info = catalog != nullptr ? catalog->find(settings.uri) : nullptr;
    if (catalog == nullptr) {
        row.name = settings.uri;
    } else if (info == nullptr) {
        row.name = settings.uri;
        row.note = "not installed";
        row.detail = "Not installed: the sound passes on unchanged (an instrument is silent), "
                     "and the song keeps its settings.";
        row.missing = true;
    } else if (!info->usable()) {
        row.name = info->name;
        row.note = refusalNote(*info);
        row.detail = info->refusal();
        row.missing = true;
    } else {
        row.name = info->name;
        // A usable plugin gets a note only when a preset is set, and then note and detail carry
        // the same text.
        if (!settings.preset.empty()) row.note = row.detail = "Preset: " + settings.preset;
    }
    return row;
}

std::vector<ChainRow> chainRows(const PluginChain& chain, const plugins::PluginCatalog* catalog) {
    std::vector<ChainRow> rows;
    rows.reserve(chain.size());
    for (const PluginSettings& settings : chain)
        rows.push_back(chainRow(settings, catalog));
    return rows;
}

std::string placeTitle(const Module& module, const PluginPlace& place) {
    switch (place.kind) {
    case PluginPlace::Kind::Master:
        return "Master Chain";
    case PluginPlace::Kind::Group: {
        const Song* song = module.song(place.song);
        const EffectGroup* group =
            song != nullptr ? song->effectGroups().get(place.index) : nullptr;
        // Numbered from 1, as the Effects window lists them.
        char number[24];
        // Index 1 prints as "02". A group that is not found, or a song that is not found, still
        // gets its number, just without a name.
        std::snprintf(number, sizeof number, "%02zu", place.index + 1);
        std::string title = std::string("Group ") + number;
        if (group != nullptr && !group->name.empty()) title += ": " + group->name;
        return title;
    }
    case PluginPlace::Kind::Instrument: {
        // Slots are numbered from 1, in hexadecimal, where the user sees them.
        char number[24];
        // Index 9 prints as "0A". Only indexes below Module::kSlots are looked up, so an index
        // past them gives a title with the number alone.
        std::snprintf(number, sizeof number, "%02zX", place.index + 1);
        std::string title = std::string("Instrument ") + number;
        if (place.index < Module::kSlots) {
            const std::string& name = module.instrument(static_cast<int>(place.index)).name();
            if (!name.empty()) title += ": " + name;
        }
        return title;
    }
    }
    // Reached only for a kind outside the three cases, which gives an empty title.
    return {};
}

PluginTarget targetOf(const PluginChain& chain, const PluginPlace& place, std::size_t position) {
    // A position past the end of the chain leaves instance 0 and an empty URI.
    PluginTarget target{place, position, 0, {}};
    if (position < chain.size()) {
        target.instance = chain[position].instance;
        target.uri = chain[position].uri;
    }
    return target;
}

std::optional<std::size_t> locate(const PluginChain& chain, const PluginTarget& target) {
    // The instance wins wherever it has moved in the chain. Only when no entry plays it does the
    // old position count, and only if the same URI still sits there.
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i].instance == target.instance) return i;
    if (target.position < chain.size() && chain[target.position].uri == target.uri)
        return target.position;
    return std::nullopt;
}

} // namespace sx::plugin_editing
