// Synthsound files: round trips of synthetic and hybrid sounds, the fields
// of the record, and files that lie.

#include "synth_editing/synth_file.h"

#include "app/errors.h"
#include "files/module_file.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "recording_sink.h"
#include "sample_fixtures.h"
#include "samples/instrument_pool.h"
#include "samples/sample_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sx {
namespace {

// Every file goes in gtest's temp folder with this prefix; the prefix shows up again in the
// instrument name the second test expects.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "sonorix_synth_" + name;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites the file with exactly these bytes; the refusal test uses it to write damaged copies
// of a good file.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Two waveforms of 64 and 6 bytes (32 and 3 words), a volume program of 5 bytes and a waveform
// program of 4. These sizes give the offsets and the total length checked in the first test.
std::unique_ptr<SynthSound> exampleSynth() {
    auto synth = std::make_unique<SynthSound>();
    Waveform a;
    a.setWords(32);
    for (int i = 0; i < 64; ++i)
        a.data[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i * 3 - 90);
    Waveform b;
    b.setWords(3);
    b.data[5] = -7;
    synth->appendWaveform(a);
    synth->appendWaveform(b);
    const std::uint8_t volume[] = {0x40, 0xF1, 0x03, 0x20, 0xFB};
    std::copy(std::begin(volume), std::end(volume), synth->volumeProgram().begin());
    synth->setVolumeProgramLength(sizeof volume);
    const std::uint8_t waveform[] = {0x00, 0x01, 0xFE, 0x00};
    std::copy(std::begin(waveform), std::end(waveform), synth->waveformProgram().begin());
    synth->setWaveformProgramLength(sizeof waveform);
    synth->setVolumeSpeed(2);
    synth->setWaveformSpeed(5);
    return synth;
}

// Reads a file through the sample loader, as the instrument loader does.
std::unique_ptr<Module> load(const std::string& path, bool keepSettings = false) {
    auto module = std::make_unique<Module>();
    module->instrument(0).setLoopStartRaw(8);
    module->instrument(0).setLoopLengthRaw(8);
    module->instrument(0).setFlag(instflag::Loop, true);
    loadSampleFile(*module, 0, path, keepSettings, &loadSynthSoundFile);
    return module;
}

// Checks that slot 0 holds a synth sound before the cast, so a wrong type shows up as a failed
// expectation.
const SynthSound& synthIn(const Module& module) {
    const SampleData* data = module.sampleData(0);
    EXPECT_TRUE(data != nullptr && data->isSynthSound());
    return static_cast<const SynthSound&>(*data);
}

TEST(SynthFile, ASynthSoundRoundTripsWithItsDecayAndWithoutALoop) {
    const auto synth = exampleSynth();
    Instrument record;
    record.setDecay(9);
    record.setLoopStartRaw(100); // ignored for a pure synth sound
    record.setLoopLengthRaw(40);
    const std::string path = tempPath("a.sxsyn");
    saveSynthSoundFile(*synth, record, path);

    const std::vector<std::uint8_t> bytes = fileBytes(path);
    // The header takes 22 bytes, so the indexed checks below stay inside the file.
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("QSH\0", 4));
    // Bytes 4 and 5 hold the type, big-endian; a synth sound writes 0xFFFF, and the refusal test
    // changes byte 4 to get a type the loader does not take.
    EXPECT_EQ(bytes[4] << 8 | bytes[5], 0xFFFF);
    EXPECT_EQ(bytes[6], 9);
    // The record's loop of 100 and 40 is written as zeros because the sound has no sample.
    EXPECT_EQ(bytes[10] | bytes[11] | bytes[12] | bytes[13], 0); // loop fields
    // Byte 15 is the volume program's length, 5, the length it was given and not the size of the
    // whole program array.
    EXPECT_EQ(bytes[15], 5); // the volume program at its own length
    // The first waveform: 22 + 4 × 2 + 5 + 4.
    EXPECT_EQ(bytes[22 + 9 + 3], 39);
    // Each waveform follows a 2-byte field: 39 + (2 + 64) + (2 + 6) = 113 bytes.
    EXPECT_EQ(bytes.size(), 39u + 2 + 64 + 2 + 6);

    // Without keepSettings the file's values replace the preset loop, so the Loop flag goes off
    // and the length is 0.
    const auto module = load(path);
    EXPECT_TRUE(synthIn(*module).equalsSynth(*synth));
    EXPECT_EQ(module->instrument(0).decay(), 9);
    EXPECT_FALSE(module->instrument(0).flag(instflag::Loop));
    EXPECT_EQ(module->instrument(0).loopLength(), 0u);
    // Keeping the slot's settings keeps its loop.
    const auto kept = load(path, true);
    EXPECT_EQ(kept->instrument(0).loopLength(), 8u);
    // Decay stays 0, the fresh module's own value, so with keepSettings the file's 9 is not
    // applied either.
    EXPECT_EQ(kept->instrument(0).decay(), 0);
}

// A synth sound saved and loaded again sounds: the file keeps the
// instrument's volume, a file without one (volume 0, as older files were
// written) gives the volume a new synth sound gets, and the instrument is
// named after the file, as a loaded sample is.
TEST(SynthFile, TheVolumeComesBackAndAFileWithoutOneStillSounds) {
    struct Case {
        const char* name;
        std::uint32_t saved;
        std::uint32_t loaded;
    };
    // A saved volume of 0 loads as 127, while 90 comes back unchanged.
    for (const Case c : {Case{"kept", 90, 90}, Case{"none in the file", 0, 127}}) {
        SCOPED_TRACE(c.name);
        Instrument record;
        record.setVolume(c.saved);
        const std::string path = tempPath("Warm Pad.sxsyn");
        saveSynthSoundFile(*exampleSynth(), record, path);
        // Byte 7 of the header is the instrument's volume.
        EXPECT_EQ(fileBytes(path)[7], c.saved);
        const auto module = load(path);
        EXPECT_EQ(module->instrument(0).volume(), c.loaded);
        // The name is the file name without its extension, tempPath's prefix included.
        EXPECT_EQ(module->instrument(0).name(), "sonorix_synth_Warm Pad");
        // Keeping the slot's settings keeps its volume and name.
        const auto kept = load(path, true);
        // These are the fresh slot's own values, so the file's volume and name were both ignored.
        EXPECT_EQ(kept->instrument(0).volume(), 0u);
        EXPECT_EQ(kept->instrument(0).name(), "");
    }
}

TEST(SynthFile, AHybridRoundTripsWithItsSampleAndLoop) {
    auto hybrid = exampleSynth();
    auto frames = test::sampleOf(test::randomValues(301, 4), test::randomValues(301, 5));
    // Taking a sample's buffers makes the synth sound a hybrid; unlike a pure synth sound, its
    // loop is written and read back.
    hybrid->takeBuffers(*frames);
    Instrument record;
    record.setLoopStartRaw(20);
    record.setLoopLengthRaw(200);
    const std::string path = tempPath("b.sxsyn");
    saveSynthSoundFile(*hybrid, record, path);

    const auto module = load(path);
    const SynthSound& read = synthIn(*module);
    EXPECT_TRUE(read.isHybrid());
    EXPECT_TRUE(read.equals(*hybrid));
    EXPECT_EQ(read.waveformCount(), hybrid->waveformCount());
    // equals may not cover the waveforms, so the second one is also compared directly.
    EXPECT_TRUE(*read.waveform(1) == *hybrid->waveform(1));
    EXPECT_EQ(module->instrument(0).loopStart(), 20u);
    EXPECT_EQ(module->instrument(0).loopLength(), 200u);
    EXPECT_TRUE(module->instrument(0).flag(instflag::Loop));
}

TEST(SynthFile, FilesThatLieAreRefusedWithoutChangingTheSlot) {
    const std::string good = tempPath("c.sxsyn");
    saveSynthSoundFile(*exampleSynth(), Instrument{}, good);
    const std::vector<std::uint8_t> bytes = fileBytes(good);

    const std::string cut = tempPath("cut.sxsyn");
    // Cutting the last 20 bytes leaves the second waveform short; this must throw, not load a
    // partial sound.
    writeBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 20));
    EXPECT_THROW((void)load(cut), SX_Error_File);

    std::vector<std::uint8_t> farOffset = bytes;
    farOffset[31] = 0x7F; // the first waveform's offset far outside the file
    const std::string far = tempPath("far.sxsyn");
    writeBytes(far, farOffset);
    EXPECT_THROW((void)load(far), SX_Error_File);

    std::vector<std::uint8_t> sampleType = bytes;
    sampleType[4] = 0x00; // type 0x00FF: not a synth sound
    const std::string other = tempPath("other.sxsyn");
    writeBytes(other, sampleType);
    // A wrong type does not throw; the loader shows a message, caught by the sink, and leaves the
    // slot empty.
    test::SinkScope sink;
    const auto module = load(other);
    EXPECT_EQ(module->sampleData(0), nullptr);
    ASSERT_FALSE(sink.sink.shown.empty());
    EXPECT_EQ(sink.sink.shown.back().text, "This module has instruments of unrecognized type.");
}

// The sample loader reads synthsound files only through the reader it is
// given, directly or through the instrument pool.
TEST(SynthFile, LoadedOnlyWhereTheReaderIsPassed) {
    // tempPath gives a string here, used as a folder that the pool scans.
    const std::filesystem::path folder = tempPath("pool");
    std::filesystem::create_directories(folder);
    saveSynthSoundFile(*exampleSynth(), Instrument{}, (folder / "s.sxsyn").string());
    const std::string path = (folder / "s.sxsyn").string();

    Module module;
    // With no reader passed, the sample loader refuses the file with SX_Error_File and leaves the
    // slot empty.
    EXPECT_THROW(loadSampleFile(module, 0, path, false), SX_Error_File);
    EXPECT_EQ(module.sampleData(0), nullptr);

    InstrumentPool pool;
    pool.addDirectory(folder);
    // The pool fails in the same way until it is given the reader below.
    EXPECT_THROW(pool.loadByName(module, 1, "s.sxsyn", false, true), SX_Error_File);
    pool.setSynthSoundFileReader(&loadSynthSoundFile);
    ASSERT_TRUE(pool.loadByName(module, 1, "s.sxsyn", false, true));
    EXPECT_TRUE(module.sampleData(1)->isSynthSound());
}

TEST(SynthFile, SavingWithoutANameIsRefused) {
    // Any other exception type escapes the try and fails the test, so only SX_Error_Misc with this
    // text passes.
    try {
        saveSynthSoundFile(*exampleSynth(), Instrument{}, "");
        FAIL() << "no error";
    } catch (const SX_Error_Misc& error) {
        EXPECT_EQ(error.text(), "No filename supplied!");
    }
}

} // namespace
} // namespace sx
