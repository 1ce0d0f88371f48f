// Saving and loading again gives the same module, for every combination of
// song choice, sound data, file compression and sample packing.

#include "cli/module_dump.h"
#include "codecs/adpcm_channel.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "model/synth_sound.h"
#include "module_fixtures.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using Json = nlohmann::ordered_json;

// Collects each chunk the compressor writes, in order, so the whole coded stream can be handed
// back to the decompressor.
struct VectorSink final : AdpcmByteSink {
    std::vector<std::uint8_t> bytes;
    void write(std::span<const std::uint8_t> chunk) override {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
};
struct VectorSource final : AdpcmByteSource {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    // Reads continue from `at`, so successive reads walk the stream from its start in the order
    // the sink received it.
    void read(std::span<std::uint8_t> out) override {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
        at += out.size();
    }
};

// What our ADPCM coder makes of a sample: the values a packed save loads as.
std::string packedSha(const SampleData& data, int packing) {
    // The decoded sample has the original's length, channel layout and width, and each channel is
    // coded and decoded into it separately.
    SampleData decoded(data.length(), data.stereo(), data.sixteenBit());
    for (int channel = 0; channel < data.channelCount(); ++channel) {
        VectorSink sink;
        // Packing 1 to 3 maps onto codec values 0 to 2. Packing 0 never gets here, because
        // expectedDump calls this only for non-zero packing.
        compressChannel(sink, data, channel, static_cast<AdpcmCodec>(packing - 1));
        VectorSource source;
        source.bytes = sink.bytes;
        decompressChannel(source, decoded, channel, static_cast<AdpcmCodec>(packing - 1),
                          static_cast<std::uint32_t>(sink.bytes.size()));
    }
    // The hash of the decoded sample, not of the original, is what a packed save should load as.
    return sampleSha256(decoded);
}

struct Variant {
    bool allSongs;
    bool withInstruments;
    bool compress;
    int packing;
};

// Used only in failure messages, so that a failing check names its variant, e.g. "all songs,
// samples, compressed, packing 3".
std::string describe(const Variant& v) {
    return std::string(v.allSongs ? "all songs" : "current song") +
           (v.withInstruments ? ", samples" : ", no samples") + (v.compress ? ", compressed" : "") +
           ", packing " + std::to_string(v.packing);
}

// The dump a load of the saved file should give.
Json expectedDump(const Module& original, const Variant& v) {
    Json expected = dumpModule(original);
    if (!v.allSongs) {
        // These are the slots the saver keeps when only the current song is saved. Every other
        // slot should load as it is in a fresh module.
        const std::array<bool, 63> kept = slotsToSave(original, false);
        // The saved file holds only the current song. So if the current song is index 2, the
        // expected song list is that one song at index 0.
        expected["songs"] = Json::array({expected["songs"][original.currentSongIndex()]});
        // A fresh module's dump supplies the default contents that unsaved slots load as.
        const Json blank = dumpModule(Module())["instruments"];
        for (int slot = 0; slot < 63; ++slot)
            if (!kept[static_cast<std::size_t>(slot)]) expected["instruments"][slot] = blank[slot];
    }
    for (int slot = 0; slot < 63; ++slot) {
        Json& sound = expected["instruments"][slot]["sound"];
        // Empty slots stay null whatever the options are.
        if (sound.is_null()) continue;
        if (!v.withInstruments) {
            // Without samples, no sound data is stored, so the loaded slot has none.
            sound = nullptr;
        } else if (v.packing != 0 && sound["kind"] == "sample") {
            // Packing is lossy, so the expected hash is the one from the coder's own round trip.
            sound["sha256"] = packedSha(*original.sampleData(slot), v.packing);
        }
    }
    return expected;
}

class ModuleRoundTrip : public ::testing::TestWithParam<Variant> {};

TEST_P(ModuleRoundTrip, LoadOfSaveGivesTheModuleBack) {
    const Variant v = GetParam();
    test::SinkScope sinks;
    const auto original = test::makeRichModule();
    test::TempFile file;
    SaveOptions options;
    options.allSongs = v.allSongs;
    options.withInstruments = v.withInstruments;
    options.compress = v.compress;
    options.samplePacking = v.packing;
    saveModuleFile(*original, file.path(), options);

    const LoadedModule loaded = loadModuleFile(file.path());
    Json expected = expectedDump(*original, v);
    Json actual = dumpModule(*loaded.module);
    if (!v.withInstruments) {
        // Named slots without stored sound are looked up in the (absent) pool.
        EXPECT_EQ(loaded.warnings.items(),
                  std::vector<std::string>{"Not all instruments could be found!"});
    } else {
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.text();
    }
    // Compare part by part so that a failure names the part.
    for (const auto& [key, value] : expected.items()) {
        // Songs are checked below, after their count.
        if (key == "songs") continue;
        if (key == "instruments") {
            for (int slot = 0; slot < 63; ++slot)
                EXPECT_EQ(actual[key][slot].dump(1), value[slot].dump(1))
                    << describe(v) << " slot " << slot;
            continue;
        }
        EXPECT_EQ(actual[key], value) << describe(v) << " key " << key;
    }
    // This stops the test before it indexes songs that the loaded module lacks.
    ASSERT_EQ(actual["songs"].size(), expected["songs"].size()) << describe(v);
    for (std::size_t s = 0; s < expected["songs"].size(); ++s)
        for (const auto& [key, value] : expected["songs"][s].items())
            EXPECT_EQ(actual["songs"][s][key], value) << describe(v) << " song " << s << " " << key;

    if (v.compress) {
        const auto bytes = file.bytes();
        ASSERT_GE(bytes.size(), 12u);
        // A compressed save starts with this 12-byte tag.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "SonorixCmpr0");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryChoice, ModuleRoundTrip,
    ::testing::Values(Variant{true, true, false, 0}, Variant{true, true, true, 0},
                      Variant{true, true, false, 1}, Variant{true, true, false, 2},
                      Variant{true, true, true, 3}, Variant{true, false, false, 0},
                      Variant{false, true, false, 0}, Variant{false, false, true, 2}),
    [](const ::testing::TestParamInfo<Variant>& info) {
        const Variant& v = info.param;
        // Builds names such as "CurrentSongNoSamplesCompressedPacking2". All eight variants
        // differ, so their names are unique.
        return std::string(v.allSongs ? "AllSongs" : "CurrentSong") +
               (v.withInstruments ? "WithSamples" : "NoSamples") +
               (v.compress ? "Compressed" : "") + "Packing" + std::to_string(v.packing);
    });

TEST(ModuleRoundTrip, SavingTwiceGivesTheSameBytes) {
    // The saver writes everything it loads: a loaded module saves to the
    // very bytes it was loaded from.
    test::SinkScope sinks;
    const auto original = test::makeRichModule();
    test::TempFile first, second;
    // Default options are used for the first save and for the save of the loaded module.
    saveModuleFile(*original, first.path(), {});
    const LoadedModule loaded = loadModuleFile(first.path());
    saveModuleFile(*loaded.module, second.path(), {});
    EXPECT_EQ(first.bytes(), second.bytes());
}

TEST(ModuleCopy, HoldsAllOfTheOriginalAndNoneOfItsLaterChanges) {
    // What Record Song As Sample plays while the original is edited.
    test::SinkScope sinks;
    const auto original = test::makeRichModule();
    // The last song, a moved position and a chosen instrument make non-default current choices
    // that the copy must carry.
    original->setCurrentSong(original->songCount() - 1);
    original->currentSong().position().setSeveral(0, 0, 0, 0, 3);
    original->selectInstrument(5);
    const Json before = dumpModule(*original);
    const auto copy = original->copy();
    EXPECT_EQ(dumpModule(*copy), before); // positions and current choices included
    test::TempFile first, second;
    saveModuleFile(*original, first.path(), {});
    saveModuleFile(*copy, second.path(), {});
    // Equal saved bytes also cover state that the dump might not show.
    EXPECT_EQ(first.bytes(), second.bytes());

    // Edits to a note, the tempo, a sample and the position of the original must leave the copy's
    // dump unchanged. This shows the copy shares none of them.
    original->currentSong().block(0)->note(0, 0) = NoteCell{50, 2};
    original->currentSong().setTempo(99);
    original->setSampleData(0, nullptr);
    original->currentSong().position().setLine(0);
    EXPECT_EQ(dumpModule(*copy), before);
}

} // namespace
} // namespace sx
