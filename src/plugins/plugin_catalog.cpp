/*
 * Reads the LV2 plugins that lilv knows into plain PluginInfo records: each plugin's ports, kind
 * and presets, and which of its required features are absent from supportedFeatures. scan walks
 * the world under the PluginWorld lock and sorts the result, and catalog() keeps a single scan for
 * the life of the process. find searches that scan by URI. PortInfo's startValue and bounded turn
 * the scanned ranges into usable control values, with NaN standing for any bound the plugin leaves
 * out.
 */
#include "plugins/plugin_catalog.h"

#include "plugins/plugin_world.h"

#include <algorithm>
#include <cmath>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

namespace sx::plugins {

std::string_view kindName(PluginKind kind) {
    // Any kind other than Instrument reads as "effect".
    return kind == PluginKind::Instrument ? "instrument" : "effect";
}

float PortInfo::startValue() const {
    // The default is used first, then the minimum, then 0. With no default and a minimum of -12,
    // the port starts at -12 before bounding.
    float value = !std::isnan(defaultValue) ? defaultValue : !std::isnan(minimum) ? minimum : 0.0f;
    // The value here is never NaN, so bounded does not call back into startValue.
    return bounded(value);
}

float PortInfo::bounded(float value) const {
    // A NaN input is replaced by the start value, which is never NaN.
    if (std::isnan(value)) return startValue();
    if (!std::isnan(minimum)) value = std::max(value, minimum);
    if (!std::isnan(maximum)) value = std::min(value, maximum);
    // Rounding comes after clamping: an integer port ranging 0 to 10 turns 3.6 into 4, and a
    // toggled port turns 0.4 into 0.
    if (integer || enumeration || toggled) value = std::round(value);
    return value;
}

std::string PluginInfo::refusal() const {
    // A usable plugin has no refusal. Otherwise only the first missing feature is named, in the
    // order the plugin lists them.
    if (missingFeatures.empty()) return {};
    return "The plugin \"" + name + "\" needs the LV2 feature " + missingFeatures.front() +
           ", which Sonorix does not offer.";
}

const PortInfo* PluginInfo::port(std::string_view symbol) const {
    // A linear search that returns the first port with this symbol, or null.
    for (const PortInfo& p : ports)
        if (p.symbol == symbol) return &p;
    return nullptr;
}

std::vector<const PortInfo*> PluginInfo::controls() const {
    std::vector<const PortInfo*> result;
    for (const PortInfo& p : ports)
        if (p.controlInput()) result.push_back(&p);
    return result;
}

const std::vector<std::string>& supportedFeatures() {
    // The list is built once; infoOf compares each required feature's URI with these strings
    // exactly.
    static const std::vector<std::string> features{
        LV2_URID__map,
        LV2_URID__unmap,
        LV2_OPTIONS__options,
        LV2_BUF_SIZE__boundedBlockLength,
        LV2_STATE__loadDefaultState,
        LV2_STATE__mapPath,
        LV2_STATE__makePath,
        LV2_STATE__freePath,
        LV2_WORKER__schedule,
        LV2_LOG__log,
        LV2_CORE__hardRTCapable,
        LV2_CORE__inPlaceBroken,
        LV2_CORE__isLive,
    };
    return features;
}

namespace {

std::string text(const LilvNode* node) {
    // Only string and URI nodes give text; a null node or any other literal gives "".
    return node != nullptr && (lilv_node_is_string(node) || lilv_node_is_uri(node))
               ? lilv_node_as_string(node)
               : std::string();
}

float numberOf(const LilvNode* node) {
    // Integer literals are converted to float; anything else gives kNone, which PortInfo reads as
    // "not given".
    return node != nullptr && (lilv_node_is_float(node) || lilv_node_is_int(node))
               ? lilv_node_as_float(node)
               : PortInfo::kNone;
}

// The unit's symbol ("dB"), else the last part of its URI ("db").
std::string unitOf(PluginWorld& w, const LilvPlugin* plugin, const LilvPort* port) {
    // The collection belongs to the caller and is freed at the end whether or not a unit was
    // found.
    LilvNodes* units = lilv_port_get_value(plugin, port, w.node(LV2_UNITS__unit));
    std::string result;
    // Only the first unit the port names is used.
    if (const LilvNode* unit = units != nullptr ? lilv_nodes_get_first(units) : nullptr) {
        if (lilv_node_is_uri(unit)) {
            // The unit's own symbol is looked up as a statement about the unit in the world.
            LilvNodes* symbols =
                lilv_world_find_nodes(w.world(), unit, w.node(LV2_UNITS__symbol), nullptr);
            if (symbols != nullptr && lilv_nodes_size(symbols) > 0)
                result = text(lilv_nodes_get_first(symbols));
            lilv_nodes_free(symbols);
            if (result.empty()) {
                const std::string uri = lilv_node_as_uri(unit);
                // Keeps the text after the last '#' or '/': ".../units#db" gives "db". With
                // neither character, npos + 1 is 0 and the whole URI is kept.
                result = uri.substr(uri.find_last_of("#/") + 1);
            }
        } else {
            // A unit given as a literal is used as its text.
            result = text(unit);
        }
    }
    lilv_nodes_free(units);
    return result;
}

PortInfo portOf(PluginWorld& w, const LilvPlugin* plugin, std::uint32_t index) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    PortInfo info;
    info.index = index;
    info.symbol = text(lilv_port_get_symbol(plugin, port));
    LilvNode* name = lilv_port_get_name(plugin, port);
    // A port without a name is shown by its symbol.
    info.name = name != nullptr ? text(name) : info.symbol;
    lilv_node_free(name);
    const auto is = [&](const char* uri) { return lilv_port_is_a(plugin, port, w.node(uri)); };
    const auto has = [&](const char* uri) {
        return lilv_port_has_property(plugin, port, w.node(uri));
    };
    info.input = is(LV2_CORE__InputPort);
    // The tests run in this order and the first class that matches decides; a port that is none of
    // these is Other.
    info.type = is(LV2_CORE__ControlPort) ? PortType::Control
                : is(LV2_CORE__AudioPort) ? PortType::Audio
                : is(LV2_ATOM__AtomPort)  ? PortType::Atom
                : is(LV2_CORE__CVPort)    ? PortType::Cv
                                          : PortType::Other;
    info.optional = has(LV2_CORE__connectionOptional);
    // Range, properties, unit and scale points are read only for control ports; other ports keep
    // kNone and false.
    if (info.type == PortType::Control) {
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv hands back owned copies of the three nodes (any may be null), and they are freed
        // after reading.
        lilv_port_get_range(plugin, port, &def, &min, &max);
        info.defaultValue = numberOf(def);
        info.minimum = numberOf(min);
        info.maximum = numberOf(max);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        info.integer = has(LV2_CORE__integer);
        info.toggled = has(LV2_CORE__toggled);
        info.enumeration = has(LV2_CORE__enumeration);
        info.logarithmic = has(LV2_PORT_PROPS__logarithmic);
        info.unit = unitOf(w, plugin, port);
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
            LILV_FOREACH(scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                info.scalePoints.push_back(ScalePoint{numberOf(lilv_scale_point_get_value(point)),
                                                      text(lilv_scale_point_get_label(point))});
            }
            lilv_scale_points_free(points);
            // Scale points are sorted by value, so lists show them in ascending order whatever
            // order the plugin gives.
            std::sort(info.scalePoints.begin(), info.scalePoints.end(),
                      [](const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
        }
    } else if (info.type == PortType::Atom) {
        // Which events an atom port accepts. infoOf uses midi to detect instruments, and the
        // instance uses both flags to pick its MIDI and transport inputs.
        info.midi = lilv_port_supports_event(plugin, port, w.node(LV2_MIDI__MidiEvent));
        info.timePosition = lilv_port_supports_event(plugin, port, w.node(LV2_TIME__Position));
    }
    return info;
}

std::vector<PresetInfo> presetsOf(PluginWorld& w, const LilvPlugin* plugin) {
    std::vector<PresetInfo> presets;
    // Every resource related to the plugin as a preset.
    LilvNodes* related = lilv_plugin_get_related(plugin, w.node(LV2_PRESETS__Preset));
    LILV_FOREACH(nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // Loads the preset's own data so that its label can be found.
        lilv_world_load_resource(w.world(), preset);
        LilvNodes* labels =
            lilv_world_find_nodes(w.world(), preset, w.node(LILV_NS_RDFS "label"), nullptr);
        PresetInfo info{lilv_node_as_uri(preset), {}};
        if (labels != nullptr && lilv_nodes_size(labels) > 0)
            info.label = text(lilv_nodes_get_first(labels));
        // A preset without a label is named by the last part of its URI.
        if (info.label.empty()) info.label = info.uri.substr(info.uri.find_last_of("#/") + 1);
        lilv_nodes_free(labels);
        presets.push_back(std::move(info));
    }
    lilv_nodes_free(related);
    // Presets are listed in label order.
    std::sort(presets.begin(), presets.end(),
              [](const PresetInfo& a, const PresetInfo& b) { return a.label < b.label; });
    return presets;
}

PluginInfo infoOf(PluginWorld& w, const LilvPlugin* plugin) {
    PluginInfo info;
    info.uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    LilvNode* name = lilv_plugin_get_name(plugin);
    // A plugin without a name is shown by its URI.
    info.name = name != nullptr ? text(name) : info.uri;
    lilv_node_free(name);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    for (std::uint32_t p = 0; p < ports; ++p) {
        PortInfo port = portOf(w, plugin, p);
        // Counts audio ports by direction; CV and other ports are not counted.
        if (port.type == PortType::Audio) ++(port.input ? info.audioInputs : info.audioOutputs);
        if (port.type == PortType::Atom && port.input && port.midi) info.midiInput = true;
        info.ports.push_back(std::move(port));
    }
    // A plugin with a MIDI atom input and at least one audio output is an instrument, even if it
    // also has audio inputs. A plugin with MIDI input but no audio output is an effect.
    info.kind =
        info.midiInput && info.audioOutputs > 0 ? PluginKind::Instrument : PluginKind::Effect;
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    const auto& offered = supportedFeatures();
    // Every required feature that is not in the offered list is recorded, in the plugin's order,
    // so refusal names the first one it lists.
    LILV_FOREACH(nodes, i, required) {
        const std::string feature = text(lilv_nodes_get(required, i));
        if (std::find(offered.begin(), offered.end(), feature) == offered.end())
            info.missingFeatures.push_back(feature);
    }
    lilv_nodes_free(required);
    // hasWorker makes an instance create a worker queue; hasState decides whether saveState asks
    // the plugin for anything.
    info.hasWorker = lilv_plugin_has_extension_data(plugin, w.node(LV2_WORKER__interface));
    info.hasState = lilv_plugin_has_extension_data(plugin, w.node(LV2_STATE__interface));
    info.presets = presetsOf(w, plugin);
    return info;
}

} // namespace

PluginCatalog PluginCatalog::scan() {
    PluginWorld& w = PluginWorld::instance();
    PluginCatalog catalog;
    // The lock is held for the whole walk, including the preset resources loaded for each plugin.
    const auto lock = w.lock();
    const LilvPlugins* all = lilv_world_get_all_plugins(w.world());
    LILV_FOREACH(plugins, i, all)
    catalog.plugins_.push_back(infoOf(w, lilv_plugins_get(all, i)));
    // Plugins with the same name are ordered by URI, so the list comes out the same on every scan
    // of the same set.
    std::sort(catalog.plugins_.begin(), catalog.plugins_.end(),
              [](const PluginInfo& a, const PluginInfo& b) {
                  return a.name != b.name ? a.name < b.name : a.uri < b.uri;
              });
    return catalog;
}

const PluginInfo* PluginCatalog::find(std::string_view uri) const {
    // A linear search; the pointer points into the catalog and lives as long as it does, which for
    // catalog() is the whole process.
    for (const PluginInfo& info : plugins_)
        if (info.uri == uri) return &info;
    return nullptr;
}

const PluginCatalog& catalog() {
    // A function-local static is initialised once; concurrent first callers wait for that single
    // scan.
    static const PluginCatalog scanned = PluginCatalog::scan();
    return scanned;
}

} // namespace sx::plugins
