/*
 * Builds PluginSettings from what the user chooses: a bare one for a new plugin, a copy with a
 * preset laid over it, and control values parsed from text. withPreset reads the preset through
 * lilv under the shared world's lock and feeds its port values into the copy through
 * takePortValue. effectFromText checks the URI against the catalog, then hands each
 * comma-separated piece to setControlText, which clamps the number into the port's range. Every
 * failure is thrown as SX_Error_Misc.
 */
#include "plugins/plugin_presets.h"

#include "plugins/plugin_world.h"

#include "app/errors.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sx::plugins {

PluginSettings newSettings(const PluginInfo& plugin) {
    PluginSettings settings;
    settings.uri = plugin.uri;
    return settings;
}

namespace {

// The callback's void* data: the plugin whose ports are looked up, and the settings copy that
// receives the values.
struct PresetValues {
    const PluginInfo* plugin;
    PluginSettings* settings;
};

// Called by lilv once per port value of the preset. A value is skipped when its atom type is not
// float, double or int, or its size does not match that type. It is also skipped when the symbol
// names no control input of the plugin. Any other value is clamped by bounded before it is set.
void takePortValue(const char* symbol, void* data, const void* value, std::uint32_t size,
                   std::uint32_t type) {
    auto* into = static_cast<PresetValues*>(data);
    const HostUrids& u = PluginWorld::instance().urids();
    float v = 0;
    if (type == u.atomFloat && size == sizeof(float)) {
        std::memcpy(&v, value, sizeof v);
    } else if (type == u.atomDouble && size == sizeof(double)) {
        double d = 0;
        std::memcpy(&d, value, sizeof d);
        v = static_cast<float>(d);
    } else if (type == u.atomInt && size == sizeof(std::int32_t)) {
        std::int32_t i = 0;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<float>(i);
    } else {
        return;
    }
    const PortInfo* port = into->plugin->port(symbol);
    if (port != nullptr && port->controlInput())
        into->settings->setControl(symbol, port->bounded(v));
}

} // namespace

PluginSettings withPreset(const PluginSettings& settings, std::string_view presetUri) {
    const PluginInfo* plugin = catalog().find(settings.uri);
    const PresetInfo* preset = nullptr;
    // The loop does not stop at a match, so if the list holds the same URI twice, the last one
    // wins.
    if (plugin != nullptr)
        for (const PresetInfo& p : plugin->presets)
            if (p.uri == presetUri) preset = &p;
    if (preset == nullptr)
        throw SX_Error_Misc("The plugin " + settings.uri + " has no preset " +
                            std::string(presetUri) + ".");
    PluginWorld& w = PluginWorld::instance();
    PluginSettings result = settings;
    // The lock lasts to the end of the function, so every lilv call below on the shared world runs
    // under it.
    const auto lock = w.lock();
    LilvNode* node = lilv_new_uri(w.world(), preset->uri.c_str());
    LilvState* state = lilv_state_new_from_world(w.world(), w.mapFeature(), node);
    lilv_node_free(node);
    if (state == nullptr)
        throw SX_Error_Misc("The preset \"" + preset->label + "\" could not be read.");
    PresetValues values{plugin, &result};
    lilv_state_emit_port_values(state, &takePortValue, &values);
    // A preset without properties leaves result.state as the settings had it.
    if (lilv_state_get_num_properties(state) > 0) {
        if (char* text = lilv_state_to_string(w.world(), w.mapFeature(), w.unmapFeature(), state,
                                              "urn:sonorix:state", nullptr)) {
            result.state = text;
            lilv_free(text);
        }
    }
    lilv_state_free(state);
    result.preset = preset->label;
    return result;
}

void setControlText(const PluginInfo& plugin, PluginSettings& settings, std::string_view text) {
    // Without '=' the whole text is the symbol and the value is empty, which is then refused as no
    // number.
    const std::size_t equals = text.find('=');
    const std::string_view symbol = text.substr(0, equals);
    const PortInfo* port = plugin.port(symbol);
    if (port == nullptr || !port->controlInput())
        throw SX_Error_Misc("The plugin " + plugin.uri + " has no control \"" +
                            std::string(symbol) + "\".");
    const std::string value(equals == std::string_view::npos ? "" : text.substr(equals + 1));
    char* end = nullptr;
    const float number = std::strtof(value.c_str(), &end);
    // strtof must use up the whole value, so "3x" or "3 " is refused, as are inf and nan.
    // "gain=2.5" sets 2.5, clamped to the port's range.
    if (value.empty() || end == nullptr || *end != '\0' || !std::isfinite(number))
        throw SX_Error_Misc("The control \"" + std::string(symbol) + "\" needs a number, not \"" +
                            value + "\".");
    settings.setControl(symbol, port->bounded(number));
}

PluginSettings effectFromText(std::string_view text) {
    const std::size_t comma = text.find(',');
    const std::string uri(text.substr(0, comma));
    const PluginInfo* plugin = catalog().find(uri);
    if (plugin == nullptr) throw SX_Error_Misc("The plugin " + uri + " is not installed.");
    if (!plugin->usable()) throw SX_Error_Misc(plugin->refusal());
    if (plugin->kind == PluginKind::Instrument)
        throw SX_Error_Misc("The plugin " + uri + " is an instrument, not an effect.");
    PluginSettings settings = newSettings(*plugin);
    // For "URI,a=1,b=2" the loop sets a, then b. "URI" alone, or a trailing comma, leaves nothing
    // more to set.
    std::string_view rest = comma == std::string_view::npos ? "" : text.substr(comma + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(',');
        setControlText(*plugin, settings, rest.substr(0, next));
        rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    }
    return settings;
}

} // namespace sx::plugins
