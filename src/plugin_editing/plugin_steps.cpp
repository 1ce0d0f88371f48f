/*
 * Builds the plugin windows' undo steps from a copy of the module's plugin chain at a place: each
 * function changes that copy and hands it to an edit-layer operation. It returns null when the
 * change would leave the module as it is. makePluginInstrument joins an instrument-record edit and
 * a plugin insert in one compound step, in that order.
 */
#include "plugin_editing/plugin_steps.h"

#include "edit/compound_edit.h"
#include "edit/instrument_edits.h"
#include "plugins/plugin_presets.h"

#include "model/module.h"

#include <string>

namespace sx::plugin_editing {

namespace {

constexpr std::uint32_t kFullVolume = 127;

} // namespace

std::unique_ptr<EditOperation> makeControlChange(const Module& module, const PluginPlace& place,
                                                 std::size_t position, std::string_view symbol,
                                                 float value, std::uint64_t gesture) {
    // A copy of the chain, so the module stays untouched until the returned edit is applied.
    PluginChain chain = pluginsAt(module, place);
    if (position >= chain.size()) return nullptr;
    PluginSettings& settings = chain[position];
    // The value is clamped only when the plugin is in the catalog; for a plugin that is not
    // installed it is stored as given. For a port ranging 0 to 1, 1.4 becomes 1.
    if (const plugins::PluginInfo* info = plugins::catalog().find(settings.uri))
        if (const plugins::PortInfo* port = info->port(symbol)) value = port->bounded(value);
    // The comparison comes after clamping, so dragging further past the end of the range keeps
    // producing the same bounded value and yields no further step.
    if (settings.control(symbol) == value) return nullptr;
    settings.setControl(symbol, value);
    // The edit layer's own control edit merges every change of a control;
    // a window's gestures are steps of their own.
    return std::make_unique<PluginEdit>("Set Plugin Control", place, std::move(chain),
                                        "gesture:" + std::to_string(gesture) + ":" +
                                            std::to_string(position) + ":" + std::string(symbol));
}

std::unique_ptr<EditOperation> makePresetChoice(const Module& module, const PluginPlace& place,
                                                std::size_t position, std::string_view presetUri) {
    const PluginChain chain = pluginsAt(module, place);
    // A position past the chain's end gives no step rather than an exception.
    if (position >= chain.size()) return nullptr;
    return makePluginSettings(module, place, position,
                              plugins::withPreset(chain[position], presetUri), "Choose Preset");
}

std::unique_ptr<EditOperation> makePluginInstrument(const Module& module, int slot,
                                                    const plugins::PluginInfo& plugin) {
    // Slots run from 0 to Module::kSlots - 1; anything else gives no step.
    if (slot < 0 || slot >= Module::kSlots) return nullptr;
    const Instrument& now = module.instrument(slot);
    // Only the same URI counts as no change; a slot playing another plugin still gets the step.
    if (now.plugin() && now.plugin()->uri == plugin.uri) return nullptr;
    auto step = std::make_unique<CompoundEdit>("Make Plugin Instrument");
    // The record first: its edit puts back the whole record it was made
    // from, which has no plugin yet.
    if (now.volume() == 0 || now.name().empty())
        step->add(makeInstrumentEdit("Make Plugin Instrument", module, slot,
                                     [&plugin](Instrument& instrument) {
                                         // Each field is checked again inside the edit, so only
                                         // the empty one changes: a slot at volume 0 named "Bass"
                                         // gets kFullVolume and keeps its name.
                                         if (instrument.volume() == 0)
                                             instrument.setVolume(kFullVolume);
                                         if (instrument.name().empty())
                                             instrument.setName(plugin.name);
                                     }));
    // The plugin always goes in at position 0 of the instrument's place, with the fresh settings
    // newSettings makes for it.
    step->add(
        makePluginInsert(module, PluginPlace::instrument(slot), 0, plugins::newSettings(plugin)));
    return step;
}

} // namespace sx::plugin_editing
