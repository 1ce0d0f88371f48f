#pragma once
// A plugin of the song as the model keeps it: which plugin (its URI), its
// control values, its own saved state and whether it is bypassed. Effect
// groups hold a chain of them after their echo and filter, a song holds a
// master chain before the output conversion, and an instrument slot may be
// a plugin instrument. The model never runs a plugin: the player makes an
// instance of each (src/plugins) and keeps it in step with these settings.
//
// Everything here is kept exactly as read, so that a song whose plugin is
// not installed saves what it stored unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

class Module;

struct PluginControl {
    std::string symbol; // the port's symbol, as the plugin names it
    float value = 0;
    bool operator==(const PluginControl&) const = default;
};

struct PluginSettings {
    // Limits of what a file may state (a reader caps what it allocates).
    static constexpr std::size_t kMaxUriLength = 4096;
    static constexpr std::size_t kMaxControls = 4096;
    static constexpr std::size_t kMaxStateBytes = 16u << 20;

    std::string uri;
    bool bypass = false;
    // Control input values the user set or a preset gave, in the order the
    // plugin's ports come; ports not listed take the plugin's default.
    std::vector<PluginControl> controls;
    // The plugin's own state beyond its ports, as the host library saved it
    // (text); empty when the plugin keeps none.
    std::string state;
    // The label of the preset chosen last (shown only).
    std::string preset;
    // Bytes a later version of the format wrote at the end of this plugin's
    // record: written back as they came.
    std::vector<std::uint8_t> laterFields;
    // Which running instance plays these settings (not saved). A change of
    // plugin or state takes a new one; control values and bypass reach the
    // running instance.
    std::uint64_t instance = newInstanceId();

    [[nodiscard]] std::optional<float> control(std::string_view symbol) const;
    // Sets (or adds) the value of a control.
    void setControl(std::string_view symbol, float value);
    // A new instance will play these settings (new plugin or new state).
    void renew() { instance = newInstanceId(); }
    // Everything saved is equal (the instance is not).
    [[nodiscard]] bool sameSaved(const PluginSettings& other) const;
    bool operator==(const PluginSettings& other) const { return sameSaved(other); }

    [[nodiscard]] static std::uint64_t newInstanceId();
};

using PluginChain = std::vector<PluginSettings>;

// Every plugin URI the module uses (chains of every song, instruments),
// each once, in the order met.
[[nodiscard]] std::vector<std::string> pluginUrisUsed(const Module& module);

} // namespace sx
