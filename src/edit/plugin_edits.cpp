/*
 * Plugin edits work on whole chains: each make function copies the chain at a place (an instrument
 * slot's single plugin, a song's master chain or an effect group's inserts), changes the copy and
 * hands it to editOf, which returns null when the place is gone or the chain is unchanged.
 * PluginEdit swaps the new chain with the live one under the audio lock, so apply and revert are
 * the same swap, and settle tells the engine hooks once the lock is gone.
 */
#include "edit/plugin_edits.h"

#include "model/change_notifier.h"
#include "model/engine_hooks.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {

const PluginChain* chainAt(const Module& module, const PluginPlace& place) {
    // An instrument's plugin is held in no chain, so there is none to point to; a missing song or
    // group also gives null.
    if (place.kind == PluginPlace::Kind::Instrument) return nullptr;
    const Song* song = module.song(place.song);
    if (song == nullptr) return nullptr;
    if (place.kind == PluginPlace::Kind::Master) return &song->masterChain();
    const EffectGroup* group = song->effectGroups().get(place.index);
    return group != nullptr ? &group->inserts : nullptr;
}

bool exists(const Module& module, const PluginPlace& place) {
    // An instrument place exists for any slot index in range, with or without a plugin.
    if (place.kind == PluginPlace::Kind::Instrument) return place.index < Module::kSlots;
    return chainAt(module, place) != nullptr;
}

std::string placeKey(const PluginPlace& place) {
    // Kind, song and index joined by colons; kind value 1, song 0 and index 3 give 1:0:3, so each
    // place has its own key.
    return std::to_string(static_cast<int>(place.kind)) + ":" + std::to_string(place.song) + ":" +
           std::to_string(place.index);
}

std::unique_ptr<EditOperation> editOf(std::string name, const Module& module,
                                      const PluginPlace& place, PluginChain next,
                                      std::string mergeKey = {}) {
    if (!exists(module, place) || next == pluginsAt(module, place)) return nullptr;
    // A slot holds one plugin, so only the chain's first entry is kept.
    if (place.kind == PluginPlace::Kind::Instrument && next.size() > 1) next.resize(1);
    return std::make_unique<PluginEdit>(std::move(name), place, std::move(next),
                                        std::move(mergeKey));
}

} // namespace

PluginChain pluginsAt(const Module& module, const PluginPlace& place) {
    if (place.kind == PluginPlace::Kind::Instrument) {
        if (place.index >= Module::kSlots) return {};
        const auto& plugin = module.instrument(static_cast<int>(place.index)).plugin();
        // A slot's plugin becomes a chain of one, or an empty chain when there is none.
        return plugin ? PluginChain{*plugin} : PluginChain{};
    }
    const PluginChain* chain = chainAt(module, place);
    return chain != nullptr ? *chain : PluginChain{};
}

PluginEdit::PluginEdit(std::string name, PluginPlace place, PluginChain next, std::string mergeKey)
    : name_(std::move(name)), place_(place), mergeKey_(std::move(mergeKey)) {
    if (place_.kind == PluginPlace::Kind::Instrument) {
        // An empty chain leaves instrument_ empty, so the swap takes the slot's plugin away.
        if (!next.empty()) instrument_ = std::move(next.front());
    } else {
        other_ = std::move(next);
    }
}

void PluginEdit::exchange(Module& module) {
    AudioLockGuard audio(module.engineLink());
    if (place_.kind == PluginPlace::Kind::Instrument) {
        if (place_.index >= Module::kSlots) return;
        const int slot = static_cast<int>(place_.index);
        std::swap(module.instrument(slot).plugin(), instrument_);
        // Instrument places notify the slot's Instrument change and then Plugins with -1; song
        // places notify Plugins with their song index.
        notifyChange(ModelChange::Instrument, slot);
        notifyChange(ModelChange::Plugins, -1);
        return;
    }
    Song* song = module.song(place_.song);
    if (song == nullptr) return;
    // The master chain is the default; a group place switches to that group's inserts and stops
    // when the group is gone.
    PluginChain* chain = &song->masterChain();
    if (place_.kind == PluginPlace::Kind::Group) {
        EffectGroup* group = song->effectGroups().get(place_.index);
        if (group == nullptr) return;
        chain = &group->inserts;
    }
    chain->swap(other_);
    notifyChange(ModelChange::Plugins, static_cast<int>(place_.song));
}

void PluginEdit::settle(Module& module) {
    if (EngineHooks* hooks = module.engineLink()->hooks()) hooks->pluginsChanged(module);
}

std::size_t PluginEdit::memoryCost() const {
    const auto cost = [](const PluginSettings& p) {
        return sizeof p + p.uri.size() + p.state.size() + p.preset.size() +
               p.controls.size() * sizeof(PluginControl) + p.laterFields.size();
    };
    std::size_t total = sizeof *this;
    for (const PluginSettings& p : other_)
        total += cost(p);
    if (instrument_) total += cost(*instrument_);
    return total;
}

bool PluginEdit::absorb(EditOperation& next) {
    auto* other = dynamic_cast<PluginEdit*>(&next);
    // This step keeps what was there before the first of the run.
    return other != nullptr && !mergeKey_.empty() && other->mergeKey_ == mergeKey_ &&
           other->place_ == place_;
}

std::unique_ptr<EditOperation> makePluginInsert(const Module& module, const PluginPlace& place,
                                                std::size_t position, PluginSettings plugin) {
    PluginChain chain = pluginsAt(module, place);
    if (place.kind == PluginPlace::Kind::Instrument) {
        // An instrument place takes the new plugin as its whole chain, replacing any it had;
        // `position` is not used.
        chain = {std::move(plugin)};
        return editOf("Make Plugin Instrument", module, place, std::move(chain));
    }
    // A position past the end appends.
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(std::min(position, chain.size())),
                 std::move(plugin));
    return editOf("Add Plugin", module, place, std::move(chain));
}

std::unique_ptr<EditOperation> makePluginRemove(const Module& module, const PluginPlace& place,
                                                std::size_t position) {
    PluginChain chain = pluginsAt(module, place);
    if (position >= chain.size()) return nullptr;
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(position));
    return editOf("Remove Plugin", module, place, std::move(chain));
}

std::unique_ptr<EditOperation> makePluginMove(const Module& module, const PluginPlace& place,
                                              std::size_t from, std::size_t to) {
    PluginChain chain = pluginsAt(module, place);
    // Moving to the same place is no edit. The entry is taken out and put in at `to` of the
    // shortened chain: A B C from 0 to 2 gives B C A.
    if (from >= chain.size() || to >= chain.size() || from == to) return nullptr;
    PluginSettings moved = std::move(chain[from]);
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(from));
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    return editOf("Move Plugin", module, place, std::move(chain));
}

std::unique_ptr<EditOperation> makePluginBypass(const Module& module, const PluginPlace& place,
                                                std::size_t position, bool bypass) {
    PluginChain chain = pluginsAt(module, place);
    if (position >= chain.size()) return nullptr;
    chain[position].bypass = bypass;
    return editOf(bypass ? "Bypass Plugin" : "Use Plugin", module, place, std::move(chain));
}

std::unique_ptr<EditOperation> makePluginControl(const Module& module, const PluginPlace& place,
                                                 std::size_t position, std::string_view symbol,
                                                 float value) {
    PluginChain chain = pluginsAt(module, place);
    if (position >= chain.size()) return nullptr;
    chain[position].setControl(symbol, value);
    // The key names the place, the chain position and the control symbol, so a drag of one control
    // merges into one undo step while another control starts a new one.
    return editOf("Set Plugin Control", module, place, std::move(chain),
                  "control:" + placeKey(place) + ":" + std::to_string(position) + ":" +
                      std::string(symbol));
}

std::unique_ptr<EditOperation> makePluginSettings(const Module& module, const PluginPlace& place,
                                                  std::size_t position, PluginSettings settings,
                                                  std::string name) {
    PluginChain chain = pluginsAt(module, place);
    if (position >= chain.size()) return nullptr;
    // A plugin or state that differs needs an instance of its own.
    if (settings.uri != chain[position].uri || settings.state != chain[position].state)
        settings.renew();
    else
        settings.instance = chain[position].instance;
    chain[position] = std::move(settings);
    return editOf(std::move(name), module, place, std::move(chain));
}

} // namespace sx
