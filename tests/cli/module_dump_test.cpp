/*
 * Checks the JSON dump of a module. It covers the keys and counts a fresh module yields, that
 * envelopes appear only on instruments that set them, and that the sample hash reads both channels
 * as 16-bit little-endian words whatever width the sample stores. It also covers how a synth sound
 * lists its programs and waveforms.
 */
#include "cli/module_dump.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

// A default module dumps one song with tempo 125, 64 track volumes, 15 controller commands and 63
// instruments without sound. Each block note holds 4 fields and each command 3.
TEST(ModuleDump, NewModuleHasTheContractKeys) {
    Module module;
    const auto dump = dumpModule(module);
    EXPECT_EQ(dump["format"], "sonorix-dump-1");
    ASSERT_EQ(dump["songs"].size(), 1u);
    const auto& song = dump["songs"][0];
    EXPECT_EQ(song["tempo"], 125);
    EXPECT_EQ(song["trackVolumes"].size(), 64u);
    EXPECT_EQ(song["controllerCommands"].size(), 15u);
    EXPECT_EQ(song["blocks"][0]["notes"].size(), 64u);
    EXPECT_EQ(song["blocks"][0]["notes"][0].size(), 4u);
    EXPECT_EQ(song["blocks"][0]["commands"][0][0][0].size(), 3u);
    EXPECT_EQ(song["playingSequences"][0]["entries"][0]["kind"], "block");
    EXPECT_EQ(dump["instruments"].size(), 63u);
    EXPECT_TRUE(dump["instruments"][0]["sound"].is_null());
    // Collecting the top-level keys into a vector and comparing it with a list checks both which
    // keys exist and their order, so adding, dropping or reordering a key fails here.
    std::vector<std::string> keys;
    for (const auto& item : dump.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "currentSong", "currentInstrument",
                                              "annotation", "warnings", "songs", "instruments"}));
}

// Only instrument 2 gets envelopes, and instrument 1 must lack the key altogether. The expected
// string pins the whole layout: each of the three envelopes carries on, points, sustain and loop
// even when unused, followed by fadeOut and vibrato.
TEST(ModuleDump, OnlyInstrumentsWithEnvelopesShowThem) {
    Module module;
    InstrumentEnvelopes envelopes;
    // Each point is a pair that the dump writes as a two-element array, here [0,-32] and [12,20].
    const EnvelopePoint points[] = {{0, -32}, {12, 20}};
    envelopes.panning.setPoints(points);
    envelopes.panning.setOn(true);
    envelopes.panning.setLoop({true, 0, 1});
    envelopes.fadeOut = 300;
    envelopes.vibrato = {VibratoWave::RampDown, 9, 17, 4};
    module.instrument(2).setEnvelopes(envelopes);
    const auto dump = dumpModule(module);
    EXPECT_FALSE(dump["instruments"][1].contains("envelopes"));
    const auto& shown = dump["instruments"][2]["envelopes"];
    EXPECT_EQ(shown.dump(), R"({"volume":{"on":false,"points":[],"sustain":{"on":false,"begin":0,)"
                            R"("end":0},"loop":{"on":false,"begin":0,"end":0}},"panning":{"on":)"
                            R"(true,"points":[[0,-32],[12,20]],"sustain":{"on":false,"begin":0,)"
                            R"("end":0},"loop":{"on":true,"begin":0,"end":1}},"pitch":{"on":)"
                            R"(false,"points":[],"sustain":{"on":false,"begin":0,"end":0},)"
                            R"("loop":{"on":false,"begin":0,"end":0}},"fadeOut":300,"vibrato":)"
                            R"({"wave":"rampDown","depth":9,"speed":17,"sweep":4}})");
}

// An 8-bit and a 16-bit sample given the same 16-bit-scale values must hash alike, so the hash is
// taken over a width-independent form. All of channel 0's frames come before channel 1's rather
// than interleaved.
TEST(ModuleDump, SampleHashCoversBothChannelsAs16BitLittleEndian) {
    // 8-bit stereo: channel 0 {1, -1} then channel 1 {0x7F, 0}, as 16-bit values.
    SampleData eight(2, true, false);
    eight.setValue(0, 0, 0x0100);
    eight.setValue(1, 0, -256);
    eight.setValue(0, 1, 0x7F00);
    SampleData sixteen(2, true, true);
    sixteen.setValue(0, 0, 0x0100);
    sixteen.setValue(1, 0, -256);
    sixteen.setValue(0, 1, 0x7F00);
    EXPECT_EQ(sampleSha256(eight), sampleSha256(sixteen));
    // Bytes 00 01 00 FF 00 7F 00 00.
    EXPECT_EQ(sampleSha256(eight),
              "cca45ea2dbc8692c432d2689696b5cdd77ef79462d89d7113dc42efa270ad992");
}

// The volume program dumps only two entries because its length was set to 2. The untouched
// waveform program still dumps as the single entry 0xFF.
TEST(ModuleDump, SynthSoundsListProgramsAndWaveforms) {
    Module module;
    auto synth = std::make_unique<SynthSound>();
    synth->volumeProgram()[0] = 0x40;
    synth->volumeProgram()[1] = 0xFF;
    synth->setVolumeProgramLength(2);
    Waveform wave;
    wave.setWords(2);
    wave.data = {-1, 2, -3, 4};
    synth->appendWaveform(wave);
    module.setSampleData(4, std::move(synth));
    const auto sound = dumpModule(module)["instruments"][4]["sound"];
    EXPECT_EQ(sound["kind"], "synth");
    EXPECT_EQ(sound["volumeProgram"], (std::vector<int>{0x40, 0xFF}));
    EXPECT_EQ(sound["waveformProgram"], (std::vector<int>{0xFF}));
    EXPECT_EQ(sound["waveforms"][0]["words"], 2);
    EXPECT_EQ(sound["waveforms"][0]["data"], (std::vector<int>{-1, 2, -3, 4}));
}

} // namespace
} // namespace sx
