// Finding plugins by search text and where each may go.

#include "plugin_editing/plugin_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sx::plugin_editing {
namespace {

using plugins::PluginInfo;
using plugins::PluginKind;

// Builds a catalog entry. A non-empty `missing` lists features the plugin lacks, and the placement
// tests show such a plugin is refused everywhere.
PluginInfo plugin(std::string name, std::string uri, PluginKind kind,
                  std::vector<std::string> missing = {}) {
    PluginInfo info;
    info.name = std::move(name);
    info.uri = std::move(uri);
    info.kind = kind;
    info.missingFeatures = std::move(missing);
    return info;
}

// The catalog is static so tests can keep references into it, such as shelf()[0]. It is built once
// on first use.
const std::vector<PluginInfo>& shelf() {
    static const std::vector<PluginInfo> plugins = {
        plugin("Simple Amplifier", "http://lv2plug.in/plugins/eg-amp", PluginKind::Effect),
        plugin("Example Sampler", "http://lv2plug.in/plugins/eg-sampler", PluginKind::Instrument),
        plugin("Fifths", "http://lv2plug.in/plugins/eg-fifths", PluginKind::Effect),
        plugin("Einfacher Verstärker", "urn:test:verstaerker", PluginKind::Effect,
               {"urn:example:feature"}),
    };
    return plugins;
}

// Names come back in the order findPlugins returns them, and each expected list follows shelf
// order.
std::vector<std::string> namesFound(std::string_view text,
                                    std::optional<PluginKind> kind = std::nullopt) {
    std::vector<std::string> names;
    for (const PluginInfo* info : findPlugins(shelf(), text, kind))
        names.push_back(info->name);
    return names;
}

TEST(PluginSearch, EveryWordStartsAWordOfTheNameUriOrKindIgnoringCase) {
    struct Case {
        std::string_view text;
        std::optional<PluginKind> kind;
        std::vector<std::string> found;
    };
    const std::vector<std::string> all = {"Simple Amplifier", "Example Sampler", "Fifths",
                                          "Einfacher Verstärker"};
    // Empty or blank text matches everything. Every word must start a word of the name, URI or
    // kind, ignoring case. "pler" only ends "Sampler", so it finds nothing. One unmatched word, as
    // in "amp zzz", empties the result. "/eg-" matches the three lv2plug.in URIs. A kind narrows
    // the result further.
    const Case cases[] = {
        {"", std::nullopt, all},
        {"   ", std::nullopt, all},
        // Not "Example" nor "Sampler": "amp" starts no word of them.
        {"AMP", std::nullopt, {"Simple Amplifier"}},
        {"pler", std::nullopt, {}},
        {"amp  effect", std::nullopt, {"Simple Amplifier"}},
        {"instrument", std::nullopt, {"Example Sampler"}},
        {"eg-fif", std::nullopt, {"Fifths"}},
        {"samp", std::nullopt, {"Example Sampler"}},
        {"lv2plug.in ex", std::nullopt, {"Example Sampler"}},
        {"/eg-", std::nullopt, {"Simple Amplifier", "Example Sampler", "Fifths"}},
        {"verstärker", std::nullopt, {"Einfacher Verstärker"}},
        {"amp zzz", std::nullopt, {}},
        {"ex", PluginKind::Instrument, {"Example Sampler"}},
        {"amp", PluginKind::Instrument, {}},
        {"", PluginKind::Effect, {"Simple Amplifier", "Fifths", "Einfacher Verstärker"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesFound(c.text, c.kind), c.found) << "search \"" << c.text << "\"";
}

TEST(PluginSearch, APluginGoesOnlyWhereItCanPlay) {
    const PluginInfo& amp = shelf()[0];
    const PluginInfo& sampler = shelf()[1];
    const PluginInfo& refused = shelf()[3];
    using Kind = PluginPlace::Kind;
    // An empty refusal means the plugin may go there.
    EXPECT_EQ(placementRefusal(amp, Kind::Master), "");
    EXPECT_EQ(placementRefusal(amp, Kind::Group), "");
    EXPECT_EQ(placementRefusal(sampler, Kind::Instrument), "");
    // An effect is refused as an instrument, and an instrument is refused in a group with a
    // message that mentions Instrument Properties.
    EXPECT_NE(placementRefusal(amp, Kind::Instrument).find("is an effect"), std::string::npos);
    EXPECT_NE(placementRefusal(sampler, Kind::Group).find("Instrument Properties"),
              std::string::npos);
    // A refused plugin goes nowhere, and says which feature it lacks.
    for (const Kind where : {Kind::Master, Kind::Instrument})
        EXPECT_NE(placementRefusal(refused, where).find("urn:example:feature"), std::string::npos);
    // The note keeps only the last part of the feature URI. "urn:example:feature" gives "feature",
    // and a URI ending in "/" gives the part before that slash, here "instance-access".
    EXPECT_EQ(refusalNote(refused), "needs feature");
    EXPECT_EQ(refusalNote(amp), "");
    PluginInfo slash =
        plugin("X", "urn:x", PluginKind::Effect, {"http://lv2plug.in/ns/ext/instance-access/"});
    EXPECT_EQ(refusalNote(slash), "needs instance-access");
}

} // namespace
} // namespace sx::plugin_editing
