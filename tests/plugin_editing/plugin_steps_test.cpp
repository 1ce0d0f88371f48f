// The plugin windows' edits and chain rows, on the test plugins' catalog
// (tests/support/lv2): one undo step each, and the plugin a window shows
// followed through edits.

#include "test_plugins.h"

#include "plugin_editing/chain_rows.h"
#include "plugin_editing/plugin_steps.h"

#include "app/errors.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "plugins/plugin_presets.h"

#include <gtest/gtest.h>

namespace sx::plugin_editing {
namespace {

using test::kNeedsMore;
using test::kTestKeys;
using test::kToneShaper;

// Throws instead of returning null, so a test whose plugin is not in the catalog fails with the
// URI named.
const plugins::PluginInfo& installed(const char* uri) {
    const plugins::PluginInfo* info = plugins::catalog().find(uri);
    if (info == nullptr) throw std::runtime_error(std::string("test plugin not found: ") + uri);
    return *info;
}

PluginSettings settingsOf(const char* uri) {
    PluginSettings settings;
    settings.uri = uri;
    return settings;
}

// Each test starts with master chain 0 holding three entries. The tone shaper is at 0, a URI not
// in the catalog is at 1, and a plugin needing a feature nobody has is at 2.
class PluginSteps : public testing::Test {
protected:
    void SetUp() override {
        editor_.perform(makePluginInsert(module(), master_, 0, settingsOf(kToneShaper)));
        editor_.perform(makePluginInsert(module(), master_, 1, settingsOf("urn:gone:reverb")));
        editor_.perform(makePluginInsert(module(), master_, 2, settingsOf(kNeedsMore)));
        // With the history cleared, the inserts are not undo steps, and undoSteps counts only the
        // test's own edits.
        editor_.history().clear();
    }
    const Module& module() const { return editor_.module(); }
    PluginChain master() const { return pluginsAt(module(), master_); }

    ModuleEditor editor_;
    PluginPlace master_ = PluginPlace::master(0);
};

TEST_F(PluginSteps, AControlGestureIsOneStepAndTheNextGestureAnother) {
    // The last argument groups changes: the three changes with 1 become one undo step, and the two
    // with 2 become a second.
    for (const float cutoff : {500.0f, 400.0f, 300.0f})
        editor_.perform(makeControlChange(module(), master_, 0, "cutoff", cutoff, 1));
    editor_.perform(makeControlChange(module(), master_, 0, "cutoff", 100, 2));
    // Kept inside the port's range (20..20000 Hz).
    editor_.perform(makeControlChange(module(), master_, 0, "cutoff", 5, 2));
    // 5 is clamped to 20, the port's minimum.
    EXPECT_EQ(master()[0].control("cutoff"), 20.0f);
    // No step is made when the value is unchanged or when index 7 is past the three plugins.
    EXPECT_EQ(makeControlChange(module(), master_, 0, "cutoff", 20, 3), nullptr);
    EXPECT_EQ(makeControlChange(module(), master_, 7, "cutoff", 20, 3), nullptr);
    EXPECT_EQ(editor_.history().undoSteps(), 2u);
    editor_.undo();
    // The first undo restores 300, the last value of gesture 1. The second undo removes the
    // control entry altogether, so it reads as nullopt again.
    EXPECT_EQ(master()[0].control("cutoff"), 300.0f);
    editor_.undo();
    EXPECT_EQ(master()[0].control("cutoff"), std::nullopt);
}

TEST_F(PluginSteps, APresetSetsItsValuesInOneStep) {
    editor_.perform(makeControlChange(module(), master_, 0, "voices", 5, 1));
    editor_.perform(makePresetChoice(module(), master_, 0, test::kBrightPreset));
    const PluginSettings chosen = master()[0];
    EXPECT_EQ(chosen.preset, "Bright");
    EXPECT_EQ(chosen.control("cutoff"), 12000.0f);
    EXPECT_EQ(chosen.control("shape"), 2.0f);
    // The preset overwrites only the controls it names and keeps the others.
    EXPECT_EQ(chosen.control("voices"), 5.0f); // the preset does not name it
    editor_.undo();
    EXPECT_EQ(master()[0].control("cutoff"), std::nullopt);
    EXPECT_EQ(master()[0].preset, "");
    // An unknown preset throws SX_Error when the step is made, instead of returning null.
    EXPECT_THROW((void)makePresetChoice(module(), master_, 0, "urn:no:such:preset"), SX_Error);
}

TEST_F(PluginSteps, APluginInstrumentGetsAVolumeAndANameInTheSameStep) {
    const plugins::PluginInfo& keys = installed(kTestKeys);
    // The plugin, a volume of 127 and the plugin's name are set in one step. A second call returns
    // null because instrument 4 already has this plugin.
    editor_.perform(makePluginInstrument(module(), 4, keys));
    const Instrument& made = module().instrument(4);
    ASSERT_TRUE(made.isPlugin());
    EXPECT_EQ(made.plugin()->uri, kTestKeys);
    EXPECT_EQ(made.volume(), 127u);
    EXPECT_EQ(made.name(), "Test Keys");
    EXPECT_EQ(makePluginInstrument(module(), 4, keys), nullptr);
    EXPECT_EQ(editor_.history().undoSteps(), 1u);
    editor_.undo();
    EXPECT_FALSE(module().instrument(4).isPlugin());
    EXPECT_EQ(module().instrument(4).volume(), 0u);
    EXPECT_EQ(module().instrument(4).name(), "");
}

TEST_F(PluginSteps, RowsShowMissingAndRefusedPluginsWithWhatTheyLack) {
    // A URI missing from the catalog is noted "not installed". A plugin lacking a feature is noted
    // "needs " plus the URI's last part, and its detail carries the full URI.
    const std::vector<ChainRow> rows = chainRows(master(), &plugins::catalog());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Test Tone Shaper");
    EXPECT_FALSE(rows[0].missing);
    EXPECT_EQ(rows[1].name, "urn:gone:reverb");
    EXPECT_TRUE(rows[1].missing);
    EXPECT_EQ(rows[1].note, "not installed");
    EXPECT_TRUE(rows[2].missing);
    EXPECT_EQ(rows[2].note, "needs feature-nobody-has");
    EXPECT_NE(rows[2].detail.find("urn:sonorix:test:feature-nobody-has"), std::string::npos);
    editor_.perform(makePresetChoice(module(), master_, 0, test::kBrightPreset));
    // A chosen preset is shown as the row's note.
    EXPECT_EQ(chainRow(master()[0], &plugins::catalog()).note, "Preset: Bright");
    // Before the catalog is scanned: the URI, nothing marked.
    const ChainRow early = chainRow(master()[1], nullptr);
    EXPECT_EQ(early.name, "urn:gone:reverb");
    EXPECT_FALSE(early.missing);
}

TEST_F(PluginSteps, AWindowFollowsItsPluginThroughMovesAndUndo) {
    // The target records which plugin a window shows. locate finds its current index after a move,
    // gives nullopt once it is removed, and finds it again after undo.
    const PluginTarget shaper = targetOf(master(), master_, 0);
    editor_.perform(makePluginMove(module(), master_, 0, 2));
    EXPECT_EQ(locate(master(), shaper), 2u);
    editor_.perform(makePluginRemove(module(), master_, 2));
    EXPECT_EQ(locate(master(), shaper), std::nullopt);
    editor_.undo();
    EXPECT_EQ(locate(master(), shaper), 2u);
    // Another plugin now where it was, is not it.
    editor_.undo();
    // Both undos have put the shaper back at 0, so index 2 again holds the plugin needing a
    // feature. A tone shaper inserted at 2 after removing that plugin does not match its target.
    const PluginTarget atEnd = targetOf(master(), master_, 2);
    editor_.perform(makePluginRemove(module(), master_, 2));
    editor_.perform(makePluginInsert(module(), master_, 2, settingsOf(kToneShaper)));
    EXPECT_EQ(locate(master(), atEnd), std::nullopt);
    // Renewed (a state of its own), it is still found where it was.
    PluginTarget renewed = shaper;
    // A copy of the shaper's target with instance set to 0 is still found at index 0.
    renewed.instance = 0;
    EXPECT_EQ(locate(master(), renewed), 0u);
}

TEST(PlaceTitles, NameThePlaceAsTheOtherWindowsDo) {
    Module module;
    module.instrument(9).setName("Strings");
    // Groups and instruments are numbered in two digits. Group index 0 is shown as 01, and
    // instrument index 9 as 0A. A group index with no group yet is titled by its number alone.
    EXPECT_EQ(placeTitle(module, PluginPlace::master(0)), "Master Chain");
    EXPECT_EQ(placeTitle(module, PluginPlace::group(0, 0)), "Group 01: Global Effects");
    EXPECT_EQ(placeTitle(module, PluginPlace::group(0, 5)), "Group 06"); // no such group yet
    EXPECT_EQ(placeTitle(module, PluginPlace::instrument(9)), "Instrument 0A: Strings");
}

} // namespace
} // namespace sx::plugin_editing
