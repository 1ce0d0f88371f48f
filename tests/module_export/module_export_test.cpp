// A module exported as the programs export it plays as its source: the
// demo (synthsounds, a hybrid, fixed-rate drums) as XM and IT, corpus
// modules in their own formats; and the report names what is lost.

#include "demo/demo_song.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "module_export/module_export.h"
#include "module_export/render_comparison.h"
#include "player/import_leveling.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace sx::test {
namespace {

const std::filesystem::path kCorpus = "../shared/corpus";

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ModuleExportTest : public ::testing::Test {
protected:
    void SetUp() override { registerTrackerImporters(); }

    // Exports, reads the file back, renders both and compares them.
    static RenderComparison exportAndCompare(const Module& source, TrackerFormat format,
                                             const ComparisonRender& how) {
        const ModuleExport exported = prepareModuleExport(source, format);
        const LoadedModule again = loadModuleFromMemory("written", exported.file.bytes);
        return compareRenders(renderForComparison(source, how),
                              renderForComparison(*again.module, how));
    }

    SinkScope messages;
};

// The demo written as XM and IT, rendered whole at 44100 Hz (the rate the
// synthsound tracks are recorded at; lower rates alias the synthsounds'
// short waveforms differently from their recordings). About a second each:
// this is the measure the export is built to meet.
void expectDemoPlaysAsWritten(TrackerFormat format) {
    const std::unique_ptr<Module> demo = cli::buildDemoModule();
    const ModuleExport exported = prepareModuleExport(*demo, format);
    const LoadedModule again = loadModuleFromMemory("written", exported.file.bytes);
    const RenderComparison comparison = compareRenders(renderForComparison(*demo, {2, 0}),
                                                       renderForComparison(*again.module, {2, 0}));
    EXPECT_GE(comparison.correlation, 0.95);
    EXPECT_LE(std::abs(comparison.lengthDifference), 0.01);
    ASSERT_TRUE(comparison.loudnessDifferenceDb);
    EXPECT_LE(std::abs(*comparison.loudnessDifferenceDb), 1.0);
}

TEST_F(ModuleExportTest, TheDemoWrittenAsXmRendersAsTheDemo) {
    expectDemoPlaysAsWritten(TrackerFormat::Xm);
}

TEST_F(ModuleExportTest, TheDemoWrittenAsItRendersAsTheDemo) {
    expectDemoPlaysAsWritten(TrackerFormat::It);
}

// A module of each format written back: the first seconds at 11025 Hz (the
// whole corpus at full length is bench/export_roundtrip's table).
TEST_F(ModuleExportTest, TrackerModulesWrittenBackRenderAsTheirSource) {
    const struct {
        const char* file;
        TrackerFormat format;
    } cases[] = {{"mod_tuxmath-data_game.mod", TrackerFormat::Mod},
                 {"xm_ballz-data_finalman-quickie.xm", TrackerFormat::Xm},
                 {"it_pingus-data_gd-matth.it", TrackerFormat::It}};
    for (const auto& c : cases) {
        const std::filesystem::path path = kCorpus / c.file;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus module " << path;
        SCOPED_TRACE(c.file);
        const LoadedModule source = loadModuleFromMemory(c.file, readFile(path));
        const RenderComparison comparison = exportAndCompare(*source.module, c.format, {0, 8});
        EXPECT_GE(comparison.correlation, 0.99);
        EXPECT_LE(std::abs(comparison.lengthDifference), 0.01);
    }
}

// Leveling sets an imported song's volume adjust; the file is written at
// its format's level all the same, so that a reload levels it once again
// the same way, never twice.
TEST_F(ModuleExportTest, ALeveledImportIsWrittenAtItsFormatsLevel) {
    const std::filesystem::path path = kCorpus / "mod_tuxmath-data_game.mod";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus module " << path;
    const std::vector<std::uint8_t> bytes = readFile(path);
    LoadOptions leveled;
    leveled.finishImport = [](Module& module) { levelImportedSongs(module); };
    const LoadedModule level = loadModuleFromMemory("game.mod", bytes, leveled);
    ASSERT_NE(level.module->currentSong().leveling().leveledLevel, 0);
    ASSERT_NE(level.module->currentSong().volumeAdjust(),
              level.module->currentSong().leveling().formatLevel);
    EXPECT_EQ(prepareModuleExport(*level.module, TrackerFormat::Mod).file.bytes, bytes);
}

// A square wave; with `fading` its volume falls from the start, so that a
// note dies away within half a second.
std::unique_ptr<SynthSound> squareSynth(bool fading = false) {
    auto sound = std::make_unique<SynthSound>();
    Waveform wave;
    wave.setWords(16);
    for (std::size_t i = 0; i < 32; ++i)
        wave.data[i] = static_cast<std::int8_t>(i < 16 ? 100 : -100);
    sound->appendWaveform(wave);
    sound->volumeProgram().fill(0xFF);
    sound->waveformProgram().fill(0xFF);
    sound->volumeProgram()[0] = 0x40;
    if (fading) {
        sound->volumeProgram()[1] = 0xF2; // down by 2 every step
        sound->volumeProgram()[2] = 0x02;
        sound->setVolumeSpeed(1);
    }
    sound->waveformProgram()[0] = 0x00;
    return sound;
}

// The report of a MOD export that the users meet first: a MIDI
// instrument, a synthsound and a block wider than MOD's 32 channels.
TEST_F(ModuleExportTest, TheReportListsAMidiInstrumentASynthsoundAndTracksBeyondTheChannels) {
    auto module = std::make_unique<Module>();
    Song& song = module->currentSong();
    song.block(0)->resize(64, 40);
    song.setChannels(40);
    module->instrument(0).setName("Organ");
    module->instrument(0).setMidiChannel(1);
    module->instrument(1).setName("Square");
    module->instrument(1).setVolume(100);
    module->setSampleData(1, squareSynth());
    song.block(0)->note(0, 0) = NoteCell{37, 1};
    song.block(0)->note(0, 1) = NoteCell{37, 2};
    song.block(0)->note(8, 39) = NoteCell{49, 2};

    const ModuleExport exported = prepareModuleExport(*module, TrackerFormat::Mod);
    const std::vector<std::string> lines = exported.file.report.lines();
    const auto has = [&](std::string_view text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("lost: song 0: instrument 01: a MIDI instrument"));
    EXPECT_TRUE(has("synthsounds and hybrids, which MOD cannot hold"));
    EXPECT_TRUE(has("lost: song 0, block 0, track 39: a track beyond the 32 channels"));
    EXPECT_FALSE(has("track 38"));
    // The written file holds the synthsound's recording, and loads.
    const LoadedModule again = loadModuleFromMemory("written.mod", exported.file.bytes);
    std::size_t sounds = 0;
    for (int slot = 0; slot < Module::kSlots; ++slot)
        sounds += again.module->sampleData(slot) != nullptr;
    EXPECT_GE(sounds, 1u);
}

// Without instruments to spare for whole tracks, each synthsound is
// recorded as one note, which plays at the synthsound's pitch and level.
// (A later note of the synthsound on the same track would start its
// waveform where the one before left it; the recording starts it afresh.)
TEST_F(ModuleExportTest, ASynthsoundWithoutRoomForItsTrackIsRecordedAsOneNote) {
    auto module = std::make_unique<Module>();
    Song& song = module->currentSong();
    song.setFlag(songflag::Stereo, true);
    for (int track = 0; track < 4; ++track) // MOD's hard left, right, right, left
        song.setTrackPan(track, track == 0 || track == 3 ? -16 : 16);
    for (int slot = 1; slot < 31; ++slot)
        module->instrument(slot).setName("Spare " + std::to_string(slot));
    module->instrument(0).setName("Square");
    module->instrument(0).setVolume(127);
    module->setSampleData(0, squareSynth(true));
    song.block(0)->note(0, 0) = NoteCell{37, 1};
    const ModuleExport exported = prepareModuleExport(*module, TrackerFormat::Mod);
    const std::vector<std::string> lines = exported.file.report.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("recorded as a sample of one note") != std::string::npos;
    }));
    const LoadedModule again = loadModuleFromMemory("written.mod", exported.file.bytes);
    const RenderComparison comparison = compareRenders(renderForComparison(*module, {2, 0}),
                                                       renderForComparison(*again.module, {2, 0}));
    EXPECT_GE(comparison.correlation, 0.9);
}

} // namespace
} // namespace sx::test
