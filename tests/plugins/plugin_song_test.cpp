// Songs with real plugins through the module file and the edit layer: what
// is saved plays the same after loading, a plugin's own state comes back,
// a plugin nobody installed loses nothing, and edits are heard at once.

#include "plugin_fixture.h"

#include "app/errors.h"
#include "edit/module_editor.h"
#include "edit/plugin_edits.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "plugins/plugin_check.h"
#include "plugins/plugin_instance.h"
#include "plugins/plugin_presets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sx::test {
namespace {

// Saves through the real module file writer to a temporary path named by the process id, reads the
// file back whole and deletes it. Round trips and byte-for-byte comparisons all go through these
// bytes.
std::vector<std::uint8_t> savedBytes(const Module& module) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("sx-plugin-test-" + std::to_string(::getpid()) + ".srx"))
                                 .string();
    SaveOptions options;
    // Every call in the process reuses the same path, so the overwrite check is turned off.
    options.skipOverwriteCheck = true;
    saveModuleFile(module, path, options);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

LoadedModule loaded(const std::vector<std::uint8_t>& bytes) {
    LoadOptions options;
    // `warnMissingPlugins` is the load check, so a plugin that is not installed shows up in
    // `back.warnings` instead of stopping the load, as the missing-plugin test below counts.
    options.checkLoaded = &plugins::warnMissingPlugins;
    return loadModuleFromMemory("plugins.srx", bytes, options);
}

TEST(PluginSongs, ASamplerSongSavedAndLoadedRendersTheSame) {
    SX_NEED_PLUGIN(kSampler);
    SX_NEED_PLUGIN(kAmp);
    auto module = toneSong(true);
    module->instrument(1).plugin() = pluginOf(kSampler);
    module->instrument(1).setVolume(100);
    module->currentSong().effectGroups().get(0)->inserts.push_back(
        pluginOf(kAmp, {{"gain", -3.0f}}));
    const std::vector<std::int32_t> before = renderValues(*module, 4000);
    ASSERT_FALSE(silent(before));
    // Both plugins are installed, so the load must give no warnings and the reloaded song must
    // render the very same values.
    LoadedModule back = loaded(savedBytes(*module));
    EXPECT_TRUE(back.warnings.empty()) << back.warnings.text();
    EXPECT_EQ(renderValues(*back.module, 4000), before);
}

TEST(PluginSongs, APluginsOwnStateComesBackThroughTheModuleFile) {
    SX_NEED_PLUGIN(kParams);
    const plugins::PluginInfo& info = *plugins::catalog().find(kParams);
    // One setup is shared by every instance here, so their saved states can be compared as
    // strings.
    const plugins::InstanceSetup setup{44100, 256, true};
    // The state a fresh instance saves with default settings is used as the base text to edit.
    const std::string defaults =
        plugins::PluginInstance(info, pluginOf(kParams), setup).saveState();
    // The plugin's int parameter (0 by default) set to 42 in its saved state.
    const std::string key = "eg-params#int>";
    const std::size_t at = defaults.find(key);
    ASSERT_NE(at, std::string::npos) << defaults;
    // The first digit after the key starts the value. The whole digit run is then replaced by
    // "42", so a default "0" becomes "42". If the digits ran to the end, `find_first_not_of` would
    // give `npos`, and `replace` clamps that count to the string's end.
    const std::size_t value = defaults.find_first_of("0123456789", at + key.size());
    std::string changed = defaults;
    changed.replace(value, defaults.find_first_not_of("0123456789", value) - value, "42");
    PluginSettings settings = pluginOf(kParams);
    settings.state = changed;
    const std::string restored = plugins::PluginInstance(info, settings, setup).saveState();
    // A new instance built from the changed state must save something different from the defaults,
    // which shows it read the state.
    ASSERT_NE(restored, defaults) << "the plugin took the changed state";

    // Then the restored state goes through the module file. The text must come back equal, and an
    // instance made from it must save it unchanged.
    auto module = toneSong();
    settings.state = restored;
    module->currentSong().masterChain().push_back(settings);
    LoadedModule back = loaded(savedBytes(*module));
    const PluginSettings& read = back.module->currentSong().masterChain().at(0);
    EXPECT_EQ(read.state, restored);
    EXPECT_EQ(plugins::PluginInstance(info, read, setup).saveState(), restored);
}

TEST(PluginSongs, ASongOfPluginsNobodyInstalledOpensPlaysAndSavesUnchanged) {
    auto module = toneSong(true);
    // The dry render is taken before any plugin is added. A skipped effect and a silent instrument
    // must reproduce it exactly after loading.
    const std::vector<std::int32_t> dry = renderValues(*module, 3000);
    module->currentSong().masterChain().push_back(
        pluginOf("urn:sonorix-test:missing-reverb", {{"size", 0.5f}}));
    // This state is opaque text that no installed plugin reads. Only the byte comparison at the
    // end shows that it survived.
    module->currentSong().masterChain().back().state = "<urn:x> <urn:y> \"kept\" .";
    module->instrument(1).plugin() = pluginOf("urn:sonorix-test:missing-synth");
    module->instrument(1).setVolume(100);
    const std::vector<std::uint8_t> bytes = savedBytes(*module);

    LoadedModule back = loaded(bytes);
    // Two warnings are expected, in order: the master chain's missing effect first, then the
    // instrument's missing synth.
    ASSERT_EQ(back.warnings.items().size(), 2u) << back.warnings.text();
    EXPECT_NE(back.warnings.items()[0].find("urn:sonorix-test:missing-reverb"), std::string::npos);
    EXPECT_NE(back.warnings.items()[1].find("urn:sonorix-test:missing-synth"), std::string::npos);
    // The reverb is skipped and the synth is silent: the tone plays as before.
    EXPECT_EQ(renderValues(*back.module, 3000), dry);
    // Saving the loaded module must give the same bytes, so the URIs, control values and state of
    // uninstalled plugins are all written back.
    EXPECT_EQ(savedBytes(*back.module), bytes);
}

TEST(PluginEdits, ChainEditsAreHeardAtOnceAndUndone) {
    SX_NEED_PLUGIN(kAmp);
    // A constant tone: every block's peak is the same.
    auto song = toneSong();
    auto level = std::make_unique<SampleData>(2000, false, true);
    // Every frame of channel 0 is set to 12000, so each rendered block has the same peak and level
    // changes come only from the chain.
    for (std::uint32_t f = 0; f < level->length(); ++f)
        level->setValue(f, 0, 12000);
    song->setSampleData(0, std::move(level));
    ModuleEditor editor(std::move(song));
    Module& module = editor.liveModule();
    Player player;
    PlayerSettings settings;
    settings.frequency = 1;
    settings.bufferSize = 512;
    player.setSettingsReader([settings] { return settings; });
    player.play({.module = &module, .render = true});
    std::vector<std::int32_t> block(1024);
    // Fills one block and returns its largest absolute value. The first block's peak is discarded,
    // and the second is the reference `loud`.
    const auto peak = [&] {
        player.fill(block);
        std::int32_t most = 0;
        for (const std::int32_t v : block)
            most = std::max(most, std::abs(v));
        return most;
    };
    (void)peak();
    const std::int32_t loud = peak();
    ASSERT_GT(loud, 1000);
    const PluginPlace master = PluginPlace::master(0);
    const plugins::PluginInfo& amp = *plugins::catalog().find(kAmp);
    // `newSettings` gives the amp's defaults, and gain defaults to 0 dB (as the catalog test
    // shows), so the level stays within 10 % of `loud`.
    editor.perform(makePluginInsert(editor.module(), master, 0, plugins::newSettings(amp)));
    EXPECT_TRUE(editor.modified());
    EXPECT_NEAR(peak(), loud, loud / 10) << "0 dB";
    editor.perform(makePluginControl(editor.module(), master, 0, "gain", -20.0f));
    editor.perform(makePluginControl(editor.module(), master, 0, "gain", -40.0f));
    // The two control edits in a row merge into one step. That is why one undo further down goes
    // from −40 dB straight back to 0 dB.
    EXPECT_EQ(editor.undoName(), "Set Plugin Control") << "a dragged control is one step";
    // −40 dB is an amplitude factor of 0.01, under the 1/50 = 0.02 of `loud` allowed here.
    EXPECT_LT(peak(), loud / 50);
    editor.perform(makePluginBypass(editor.module(), master, 0, true));
    EXPECT_NEAR(peak(), loud, loud / 10);
    editor.undo(); // bypass
    EXPECT_LT(peak(), loud / 50);
    editor.undo(); // the control values
    EXPECT_NEAR(peak(), loud, loud / 10);
    editor.undo(); // the insert
    EXPECT_TRUE(editor.module().currentSong().masterChain().empty());
    // After the insert is undone the chain is empty, so a remove at index 0 has nothing to act on
    // and yields no edit.
    EXPECT_EQ(makePluginRemove(editor.module(), master, 0), nullptr);
    player.stop();
}

TEST(PluginEdits, ChainsMoveAndInstrumentsComeAndGoAsOneStepEach) {
    ModuleEditor editor(std::make_unique<Module>());
    const PluginPlace group = PluginPlace::group(0, 0);
    for (const char* uri : {"urn:a", "urn:b", "urn:c"})
        editor.perform(makePluginInsert(editor.module(), group, 99, pluginOf(uri)));
    // Moving index 0 to index 2 turns a, b, c into b, c, a.
    editor.perform(makePluginMove(editor.module(), group, 0, 2));
    const auto uris = [&] {
        std::string text;
        for (const PluginSettings& p : pluginsAt(editor.module(), group))
            text += p.uri + " ";
        return text;
    };
    EXPECT_EQ(uris(), "urn:b urn:c urn:a ");
    editor.perform(makePluginRemove(editor.module(), group, 1));
    EXPECT_EQ(uris(), "urn:b urn:a ");
    // The first undo reverts the remove and the second reverts the move, leaving the insert order.
    editor.undo();
    editor.undo();
    EXPECT_EQ(uris(), "urn:a urn:b urn:c ");

    const PluginPlace slot = PluginPlace::instrument(4);
    // Inserting at an instrument place turns the empty slot 4 into a plugin instrument in one
    // named step. Undoing it makes the slot Empty again.
    editor.perform(makePluginInsert(editor.module(), slot, 0, pluginOf("urn:synth")));
    EXPECT_EQ(editor.module().kind(4), InstrumentKind::Plugin);
    EXPECT_EQ(editor.undoName(), "Make Plugin Instrument");
    editor.undo();
    EXPECT_EQ(editor.module().kind(4), InstrumentKind::Empty);
    // Group 7 does not exist in a new module, so no edit is made.
    EXPECT_EQ(makePluginInsert(editor.module(), PluginPlace::group(0, 7), 0, pluginOf("urn:a")),
              nullptr)
        << "no such group";
}

TEST(PluginPresets, TextAndPresetsSetControlsInsideTheirRangesOrSayWhatIsWrong) {
    SX_NEED_PLUGIN(kAmp);
    // The text is a URI followed by ",name=value" pairs. A gain of 100 is clamped to the port's
    // maximum of 24.
    const PluginSettings effect = plugins::effectFromText(std::string(kAmp) + ",gain=100");
    EXPECT_EQ(effect.control("gain"), 24.0f) << "kept inside the port's range";
    // Returns the thrown error's text, or "(accepted)" when nothing is thrown, so each refusal
    // message can be compared as a string.
    const auto refusal = [](const std::string& text) {
        try {
            (void)plugins::effectFromText(text);
        } catch (const SX_Error& error) {
            return error.text();
        }
        return std::string("(accepted)");
    };
    EXPECT_EQ(refusal("urn:nowhere"), "The plugin urn:nowhere is not installed.");
    EXPECT_EQ(refusal(std::string(kAmp) + ",volume=3"),
              std::string("The plugin ") + kAmp + " has no control \"volume\".");
    EXPECT_EQ(refusal(std::string(kAmp) + ",gain=loud"),
              "The control \"gain\" needs a number, not \"loud\".");
    // The instrument-refusal case runs only when the sampler is installed.
    if (plugins::catalog().find(kSampler) != nullptr) {
        EXPECT_EQ(refusal(kSampler),
                  std::string("The plugin ") + kSampler + " is an instrument, not an effect.");
    }
    // An unknown preset URI is expected to throw instead of returning the settings unchanged.
    EXPECT_THROW((void)plugins::withPreset(effect, "urn:no-preset"), SX_Error);
}

} // namespace
} // namespace sx::test
