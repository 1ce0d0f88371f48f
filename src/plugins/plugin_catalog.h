#pragma once
// The installed LV2 plugins as the program shows and uses them: each one's
// URI, name, kind, ports (ranges, units, scale points, enumeration, toggle
// and integer properties) and presets, and whether it needs a feature we
// do not offer. Scanned once, on first use, and kept for the process.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace sx::plugins {

// An instrument takes MIDI and gives audio; everything else is an effect.
enum class PluginKind { Effect, Instrument };
[[nodiscard]] std::string_view kindName(PluginKind kind); // "effect", "instrument"

enum class PortType { Control, Audio, Atom, Cv, Other };

struct ScalePoint {
    float value = 0;
    std::string label;
};

struct PortInfo {
    static constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

    std::uint32_t index = 0;
    std::string symbol;
    std::string name;
    PortType type = PortType::Other;
    bool input = true;
    // Control ports: the range and default (kNone when the plugin gives
    // none), the unit's symbol ("dB", "Hz"; empty for none) and how the
    // value is meant: a whole number, on/off, one of the scale points, or
    // on a logarithmic scale.
    float minimum = kNone;
    float maximum = kNone;
    float defaultValue = kNone;
    std::string unit;
    bool integer = false;
    bool toggled = false;
    bool enumeration = false;
    bool logarithmic = false;
    bool optional = false; // may be left unconnected
    std::vector<ScalePoint> scalePoints;
    // Atom ports: what they carry.
    bool midi = false;
    bool timePosition = false;

    [[nodiscard]] bool controlInput() const { return type == PortType::Control && input; }
    // The value a port takes when the settings name none: the default, else
    // the minimum, else 0, kept inside the range.
    [[nodiscard]] float startValue() const;
    // `value` kept inside the port's range (and whole for integer ports).
    [[nodiscard]] float bounded(float value) const;
};

struct PresetInfo {
    std::string uri;
    std::string label;
};

struct PluginInfo {
    std::string uri;
    std::string name;
    PluginKind kind = PluginKind::Effect;
    std::vector<PortInfo> ports;
    std::vector<PresetInfo> presets;
    // The required features we lack, by URI; such a plugin is listed but
    // never instantiated.
    std::vector<std::string> missingFeatures;
    std::uint32_t audioInputs = 0;
    std::uint32_t audioOutputs = 0;
    bool midiInput = false;
    bool hasWorker = false;
    bool hasState = false;

    [[nodiscard]] bool usable() const { return missingFeatures.empty(); }
    // Why it cannot be used (naming the first missing feature), or "".
    [[nodiscard]] std::string refusal() const;
    [[nodiscard]] const PortInfo* port(std::string_view symbol) const;
    // The control inputs, in port order (what the parameter dialog draws).
    [[nodiscard]] std::vector<const PortInfo*> controls() const;
};

class PluginCatalog {
public:
    // Sorted by name, then URI.
    [[nodiscard]] const std::vector<PluginInfo>& plugins() const { return plugins_; }
    [[nodiscard]] const PluginInfo* find(std::string_view uri) const;

    // The scan (PluginWorld's plugins); the catalog() below is made once.
    static PluginCatalog scan();

private:
    std::vector<PluginInfo> plugins_;
};

// The catalog of the installed plugins, scanned on first use (thread-safe).
[[nodiscard]] const PluginCatalog& catalog();

// The host features we offer (what a plugin may require).
[[nodiscard]] const std::vector<std::string>& supportedFeatures();

} // namespace sx::plugins
