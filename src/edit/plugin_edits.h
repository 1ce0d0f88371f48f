#pragma once
// Edits of the module's plugins: the insert chain of an effect group, a
// song's master chain, and plugin instruments. Each is one undo step that
// marks the module modified; the player hears it at once (the operation's
// settle step tells it, after the locks, and it makes what is new while the
// rest plays on).
//
// The chain (or the instrument's plugin) is copied and changed outside
// every lock and exchanged under the audio lock. Plugin URIs are not
// checked here: the caller offers only installed plugins (plugins/
// plugin_catalog.h), and a song may hold plugins that are not installed.

#include "edit/edit_operation.h"
#include "model/plugin_settings.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace sx {

class Module;

// Where a plugin lives: the master chain or an effect group's chain of a
// song, or an instrument slot (whose "chain" holds no or one plugin).
struct PluginPlace {
    enum class Kind { Master, Group, Instrument };
    Kind kind = Kind::Master;
    std::size_t song = 0;
    std::size_t index = 0; // the group, or the slot 0..62

    static PluginPlace master(std::size_t song) { return {Kind::Master, song, 0}; }
    static PluginPlace group(std::size_t song, std::size_t group) {
        return {Kind::Group, song, group};
    }
    static PluginPlace instrument(int slot) {
        return {Kind::Instrument, 0, static_cast<std::size_t>(slot)};
    }
    bool operator==(const PluginPlace&) const = default;
};

// The plugins at a place, as the module holds them (none for a place that
// does not exist).
[[nodiscard]] PluginChain pluginsAt(const Module& module, const PluginPlace& place);

// Replaces the plugins at a place with `next`: every factory below makes
// one. Merged with a following edit of the same key (a slider dragged).
class PluginEdit final : public EditOperation {
public:
    PluginEdit(std::string name, PluginPlace place, PluginChain next, std::string mergeKey = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override { exchange(module); }
    void revert(Module& module) override { exchange(module); }
    void settle(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;
    bool absorb(EditOperation& next) override;

private:
    void exchange(Module& module);

    std::string name_;
    PluginPlace place_;
    PluginChain other_; // the plugins not at the place
    std::optional<PluginSettings> instrument_;
    std::string mergeKey_;
};

// Each returns null when there is nothing to change (no such place or
// plugin, a value already set).

// Adds a plugin at `position` of a chain (past the end appends), or makes
// the slot a plugin instrument (replacing the plugin it had).
std::unique_ptr<EditOperation> makePluginInsert(const Module& module, const PluginPlace& place,
                                                std::size_t position, PluginSettings plugin);
// Removes the plugin at `position` (an instrument: it is no plugin
// instrument any more).
std::unique_ptr<EditOperation> makePluginRemove(const Module& module, const PluginPlace& place,
                                                std::size_t position);
// Moves the plugin at `from` to `to` within its chain.
std::unique_ptr<EditOperation> makePluginMove(const Module& module, const PluginPlace& place,
                                              std::size_t from, std::size_t to);
std::unique_ptr<EditOperation> makePluginBypass(const Module& module, const PluginPlace& place,
                                                std::size_t position, bool bypass);
// Sets one control value; successive changes of the same control merge.
std::unique_ptr<EditOperation> makePluginControl(const Module& module, const PluginPlace& place,
                                                 std::size_t position, std::string_view symbol,
                                                 float value);
// Replaces the plugin's settings (a preset chosen: plugins/plugin_presets.h
// makes them). The instance is made anew when the state differs.
std::unique_ptr<EditOperation> makePluginSettings(const Module& module, const PluginPlace& place,
                                                  std::size_t position, PluginSettings settings,
                                                  std::string name = "Choose Preset");

} // namespace sx
