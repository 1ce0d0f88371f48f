// Leveling imported songs by their loudness: songs written at different
// levels come out alike, silence and our own files are left alone, and a
// song is raised only as far as its peaks allow.

#include "file_test_support.h"
#include "import_render.h"
#include "import_test_support.h"
#include "recording_sink.h"

#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "model/module.h"
#include "model/song.h"
#include "player/import_leveling.h"
#include "player/level_meter.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sx::test {
namespace {

constexpr std::size_t kModPatterns = 1084;

// One instrument of a four-channel MOD: its sample's signed bytes, its
// volume 0..64, looping from the start or not.
struct ModSample {
    std::vector<std::int8_t> data;
    unsigned volume = 64;
    bool loop = true;
};

// A four-channel MOD of one 64-line pattern at speed 3 (about 3.8 s), with
// instruments 1.. and the cells given as (line, track, instrument).
struct ModNote {
    int line, track, instrument;
};
std::vector<std::uint8_t> modFile(const std::vector<ModSample>& samples,
                                  const std::vector<ModNote>& notes) {
    Bytes mod;
    mod.text("leveling", 20);
    for (const ModSample& sample : samples) {
        const auto words = static_cast<unsigned>(sample.data.size() / 2);
        mod.text("s", 22).be16(words).u8(0).u8(sample.volume).be16(0).be16(sample.loop ? words : 1);
    }
    mod.fill((31 - samples.size()) * 30);
    mod.u8(1).u8(127).fill(128).text("M.K.", 4);
    mod.fill(4 * 256);
    auto& bytes = mod.data();
    const auto put = [&](int line, int track, std::initializer_list<std::uint8_t> cell) {
        std::size_t at = kModPatterns + (static_cast<std::size_t>(line) * 4 + track) * 4;
        for (const std::uint8_t byte : cell)
            bytes[at++] = byte;
    };
    put(0, 3, {0, 0, 0x0F, 0x03}); // speed 3
    for (const ModNote& note : notes)
        put(note.line, note.track,
            {0x01, 0xAC, static_cast<std::uint8_t>(note.instrument << 4), 0});
    for (const ModSample& sample : samples)
        for (const std::int8_t value : sample.data)
            mod.u8(static_cast<std::uint8_t>(value));
    return mod.data();
}

std::vector<std::int8_t> sine(int periods) {
    std::vector<std::int8_t> values;
    for (int period = 0; period < periods; ++period)
        for (const std::int8_t value : sinePeriod(32))
            values.push_back(value);
    return values;
}

LoadOptions leveled(int* calls = nullptr) {
    LoadOptions options;
    options.finishImport = [calls](Module& module) {
        if (calls != nullptr) ++*calls;
        levelImportedSongs(module);
    };
    return options;
}

// Integrated loudness of a 44.1 kHz render of the current song.
double renderedLoudness(Module& module) {
    const Rendered rendered = renderSong(module, 10.0);
    LevelMeter meter({NormalizeTarget::Kind::Loudness, -16});
    meter.add(rendered.values, static_cast<std::uint32_t>(rendered.channels), kRenderRate, 0,
              nullptr);
    const auto lufs = meter.loudness();
    return lufs ? *lufs : -HUGE_VAL;
}

class ImportLeveling : public ::testing::Test {
protected:
    void SetUp() override { registerTrackerImporters(); }
    SinkScope messages;
};

// A sine held on two tracks, one a side, over the whole pattern.
std::vector<std::uint8_t> heldSine(unsigned volume) {
    return modFile({{sine(8), volume}}, {{0, 0, 1}, {0, 1, 1}});
}

TEST_F(ImportLeveling, SongsWrittenAtDifferentLevelsPlayAlike) {
    auto loud = loadModuleFromMemory("loud.mod", heldSine(64), leveled()).module;
    auto quiet = loadModuleFromMemory("quiet.mod", heldSine(8), leveled()).module;
    auto loudFormat = loadModuleFromMemory("loud.mod", heldSine(64)).module;
    auto format = loadModuleFromMemory("quiet.mod", heldSine(8)).module;
    // Volumes 127 and 15: 18.6 dB apart at the format's level, within a
    // loudness unit of each other and of the target once leveled.
    EXPECT_NEAR(renderedLoudness(*loudFormat) - renderedLoudness(*format), 18.6, 0.5);
    const double loudLufs = renderedLoudness(*loud);
    const double quietLufs = renderedLoudness(*quiet);
    EXPECT_NEAR(loudLufs, quietLufs, 1.0);
    EXPECT_NEAR(loudLufs, sx::ImportLeveling{}.targetLufs, 1.0);
    EXPECT_GT(quiet->currentSong().volumeAdjust(), format->currentSong().volumeAdjust());
    // Raised past the format's level, the song bends its tops softly.
    EXPECT_TRUE(quiet->currentSong().flag(songflag::SoftClipping));
}

TEST_F(ImportLeveling, AnImportWhileAnotherModulePlaysLeavesItPlaying) {
    // The loader makes songs current in the module it builds, and leveling
    // plays a copy: neither is the module the player plays.
    Module open;
    Player player;
    player.play({.module = &open, .render = true});
    auto module = loadModuleFromMemory("loud.mod", heldSine(64), leveled()).module;
    EXPECT_NE(module->currentSong().volumeAdjust(), 0);
    EXPECT_TRUE(player.soundActive());
    EXPECT_TRUE(player.playing());
    player.stop();
}

TEST_F(ImportLeveling, SilenceKeepsTheFormatsLevel) {
    // Notes of a silent sample, and a song without notes at all.
    for (const auto& bytes : {modFile({{sine(8), 0}}, {{0, 0, 1}}), modFile({{sine(8)}}, {})}) {
        auto format = loadModuleFromMemory("silent.mod", bytes).module;
        auto module = loadModuleFromMemory("silent.mod", bytes).module;
        const SongLeveling result = levelImportedSong(*module, 0);
        EXPECT_FALSE(result.lufs);
        EXPECT_EQ(module->currentSong().volumeAdjust(), format->currentSong().volumeAdjust());
    }
}

TEST_F(ImportLeveling, OurOwnFormatIsNeverLeveled) {
    int calls = 0;
    auto module = loadModuleFromMemory("quiet.mod", heldSine(8), leveled(&calls)).module;
    EXPECT_EQ(calls, 1);
    // The user turns the leveled song down; the file keeps that exactly.
    module->currentSong().setVolumeAdjust(37);
    ScratchFolder folder;
    SaveOptions save;
    save.skipOverwriteCheck = true;
    saveModuleFile(*module, folder.file("song.srx"), save);
    const LoadedModule reloaded = loadModuleFile(folder.file("song.srx"), leveled(&calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reloaded.module->currentSong().volumeAdjust(), 37);
}

TEST_F(ImportLeveling, RaisingStopsWhereThePeaksReachTheCeiling) {
    // A quiet held sine makes the loudness; a full-scale click every 16
    // lines makes the peaks. Reaching the target would put the clicks far
    // over full scale.
    std::vector<std::int8_t> click(64, 127);
    const auto bytes = modFile({{sine(8), 2}, {click, 64, false}},
                               {{0, 0, 1}, {0, 1, 1}, {0, 2, 2}, {16, 2, 2}, {32, 2, 2}});
    auto module = loadModuleFromMemory("clicks.mod", bytes).module;
    const sx::ImportLeveling leveling;
    const SongLeveling result = levelImportedSong(*module, 0, leveling);
    ASSERT_TRUE(result.lufs);
    const double raisedDb =
        20 * std::log10(double(result.volumeAdjustAfter) / result.volumeAdjustBefore);
    const double peakDb = 20 * std::log10(result.peak / 32768);
    EXPECT_GT(raisedDb, 1);                                      // raised, but
    EXPECT_LT(*result.lufs + raisedDb, leveling.targetLufs - 3); // short of the target:
    EXPECT_NEAR(peakDb + raisedDb, leveling.peakCeilingDb, 0.2); // the peak is at the ceiling
}

} // namespace
} // namespace sx::test
