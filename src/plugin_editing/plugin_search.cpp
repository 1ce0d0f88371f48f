/*
 * Matches plugins against a search text and explains why a plugin cannot go where the user puts
 * it. The search splits the text at spaces, and each word must start a word, ignoring ASCII case,
 * in the plugin's name, URI or kind name. findPlugins filters a span that way and optionally by
 * kind, keeping pointers into the span in its order. The refusal helpers turn catalog facts into
 * short or full messages.
 */
#include "plugin_editing/plugin_search.h"

#include <algorithm>

namespace sx::plugin_editing {

namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool partOfWord(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and above count as letters, so a match directly after a non-ASCII byte is inside
    // a word.
    return (byte >= '0' && byte <= '9') || (folded(c) >= 'a' && folded(c) <= 'z') || byte >= 0x80;
}

// Whether `word` starts a word of `text` (ignoring case): "amp" finds
// "Simple Amplifier" and ".../eg-amp", not "Example".
bool startsAWord(std::string_view text, std::string_view word) {
    const auto same = [](char a, char b) { return folded(a) == folded(b); };
    // After a match that lies inside a word, the search resumes one character past that match's
    // start. A search word that begins with a character that is not part of a word, such as
    // "-amp", is accepted wherever it occurs.
    for (auto at = text.begin();; ++at) {
        at = std::search(at, text.end(), word.begin(), word.end(), same);
        if (at == text.end()) return false;
        if (at == text.begin() || !partOfWord(*(at - 1)) || !partOfWord(word.front())) return true;
    }
}

} // namespace

bool matchesSearch(const plugins::PluginInfo& plugin, std::string_view text) {
    const std::string_view kind = plugins::kindName(plugin.kind);
    // An empty or all-space text matches every plugin.
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        // A word runs to the next space or to the end of the text. Every word must be found, in
        // any of the three texts.
        const std::string_view word = text.substr(0, text.find(' '));
        text.remove_prefix(word.size());
        if (!startsAWord(plugin.name, word) && !startsAWord(plugin.uri, word) &&
            !startsAWord(kind, word))
            return false;
    }
    return true;
}

std::vector<const plugins::PluginInfo*> findPlugins(std::span<const plugins::PluginInfo> plugins,
                                                    std::string_view text,
                                                    std::optional<plugins::PluginKind> kind) {
    std::vector<const plugins::PluginInfo*> found;
    for (const plugins::PluginInfo& plugin : plugins)
        if ((!kind || plugin.kind == *kind) && matchesSearch(plugin, text))
            found.push_back(&plugin);
    return found;
}

std::string placementRefusal(const plugins::PluginInfo& plugin, PluginPlace::Kind where) {
    // A refused plugin's own refusal comes first. An empty result means the plugin may go there.
    if (!plugin.usable()) return plugin.refusal();
    const bool instrument = plugin.kind == plugins::PluginKind::Instrument;
    if (where == PluginPlace::Kind::Instrument && !instrument)
        return "\"" + plugin.name + "\" is an effect: it goes into an effect chain.";
    if (where != PluginPlace::Kind::Instrument && instrument)
        return "\"" + plugin.name +
               "\" is an instrument: choose it as an instrument's plugin in Instrument "
               "Properties.";
    return {};
}

std::string refusalNote(const plugins::PluginInfo& plugin) {
    if (plugin.usable()) return {};
    // A plugin that is not usable is taken to have at least one missing feature, and only the
    // first is named.
    std::string_view feature = plugin.missingFeatures.front();
    // Trailing '/' and '#' are stripped, then everything up to the last '/', '#' or ':'. A feature
    // "a/b#instance-access" becomes "needs instance-access".
    while (!feature.empty() && (feature.back() == '/' || feature.back() == '#'))
        feature.remove_suffix(1);
    if (const std::size_t cut = feature.find_last_of("/#:"); cut != std::string_view::npos)
        feature.remove_prefix(cut + 1);
    return "needs " + std::string(feature);
}

bool processesAudio(const plugins::PluginInfo& plugin) {
    // True only for effects with at least one audio input and at least one audio output.
    return plugin.kind == plugins::PluginKind::Effect && plugin.audioInputs > 0 &&
           plugin.audioOutputs > 0;
}

} // namespace sx::plugin_editing
