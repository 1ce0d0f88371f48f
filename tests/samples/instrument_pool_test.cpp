#include "app/errors.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "recording_sink.h"
#include "sample_test_support.h"
#include "samples/instrument_pool.h"
#include "samples/sample_file.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(InstrumentPool, ReadsQuotedNamesTagsAndClamps) {
    InstrumentPool pool;
    pool.readListText("#Sonorix Instrument List\r\n"
                      "#SaveDate 12/12/26\n"
                      "#Directory /samples/drums\n"
                      "\"big kick.wav\" LS:10 LL:200 PP TR:-300 FT:12 VO:200\n"
                      "snare.wav LL:0\n"
                      "hat.wav PP NL\n"
                      "\"big kick.wav\" VO:50\n"
                      "#End\n"
                      "ignored.wav\n",
                      "Instruments.txt", false);
    ASSERT_EQ(pool.directories().size(), 1u);
    const auto& entries = pool.directories()[0].entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "big kick.wav");
    EXPECT_EQ(entries[0].loopStart, 10u);
    EXPECT_EQ(entries[0].loopLength, 200u);
    EXPECT_EQ(entries[0].flags, PoolEntry::LoopOn | PoolEntry::PingPong);
    EXPECT_EQ(entries[0].transpose, -128);
    EXPECT_EQ(entries[0].finetune, 7);
    EXPECT_EQ(entries[0].volume, 50);               // updated by the second line of that name
    EXPECT_EQ(entries[1].flags, PoolEntry::LoopOn); // LL:0 turns the loop on with length 0
    EXPECT_EQ(entries[1].loopLength, 0u);
    EXPECT_EQ(entries[2].flags, 0); // NL after PP switches both off
}

TEST(InstrumentPool, HeaderRulesAndMerging) {
    InstrumentPool pool;
    EXPECT_THROW(pool.readListText("#Directory /x\nfile.wav\n", "list.txt", false), SX_Error_File);
    try {
        pool.readListText("nothing here\n", "list.txt", false);
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "File \"list.txt\" is not an Sonorix Instrument List file.");
    }
    pool.readListText("#Sonorix Instrument List\n#Directory /a\none.wav\n"
                      "#SONORIX Instrument List\n#Directory /b\ntwo.wav\n",
                      "list.txt", false);
    ASSERT_EQ(pool.directories().size(), 1u); // the second header cleared /a
    EXPECT_EQ(pool.directories()[0].path, "/b");
    pool.readListText(
        "#Sonorix Instrument List\n#Directory /b\nthree.wav\n#Directory /c\nfour.wav\n", "more.txt",
        true);
    ASSERT_EQ(pool.directories().size(), 2u);
    EXPECT_EQ(pool.directories()[0].entries.size(), 2u);
}

TEST(InstrumentPool, WrittenListReadsBackTheSame) {
    InstrumentPool pool;
    PoolDirectory directory{"/home/me/samples with space", {}};
    directory.entries.push_back({"plain.wav", 0, 0, 0, 127, 0, 0});
    directory.entries.push_back(
        {"loop pp.aif", PoolEntry::LoopOn | PoolEntry::PingPong, 5, 90, 60, -3, 2});
    directory.entries.push_back({"loop off.wav", 0, 0, 40, 127, 12, -8});
    pool.directories().push_back(directory);
    const std::string text = pool.listText();
    EXPECT_NE(text.find("\"loop pp.aif\" LS:5 LL:90 PP TR:-3 FT:2 VO:60\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"loop off.wav\" LL:40 NL TR:12 FT:-8\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"plain.wav\"\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind("#End\r\n"), text.size() - 6);
    InstrumentPool back;
    back.readListText(text, "list.txt", false);
    EXPECT_EQ(back.directories(), pool.directories());
}

TEST(InstrumentPool, ScansADirectoryAndLoadsByName) {
    test::TempDir dir;
    Module source;
    source.setSampleData(0, test::randomSample(300, false, true, 5));
    source.instrument(0).setDefaultFrequency(16000);
    saveSampleFile(source, 0, dir.file("bass.wav"), SampleSaveFormat::Wave);
    dir.write(".hidden", {1, 2, 3});
    std::filesystem::create_directory(dir.path() / "sub");

    InstrumentPool pool;
    pool.addDirectory(dir.path());
    ASSERT_EQ(pool.directories().size(), 1u);
    ASSERT_EQ(pool.directories()[0].entries.size(), 1u);
    PoolEntry& entry = pool.directories()[0].entries[0];
    entry.flags = PoolEntry::LoopOn | PoolEntry::PingPong;
    entry.loopStart = 100;
    entry.loopLength = 150;
    entry.volume = 90;
    entry.transpose = 5;

    Module module;
    EXPECT_TRUE(pool.loadByName(module, 2, "bass.wav", false, false));
    const Instrument& instrument = module.instrument(2);
    EXPECT_TRUE(module.sampleData(2)->equals(*source.sampleData(0)));
    EXPECT_EQ(instrument.defaultFrequency(), 16000u);
    EXPECT_EQ(instrument.loopStart(), 100u);
    EXPECT_EQ(instrument.loopLength(), 150u);
    EXPECT_TRUE(instrument.flag(instflag::Loop));
    EXPECT_TRUE(instrument.flag(instflag::PingPong));
    EXPECT_EQ(instrument.volume(), 90u);
    EXPECT_EQ(instrument.transpose(), 5);

    test::SinkScope scope;
    EXPECT_FALSE(pool.loadByName(module, 3, "missing.wav", false, false));
    EXPECT_FALSE(pool.loadByName(module, 3, "missing.wav", false, true));
    ASSERT_EQ(scope.sink.shown.size(), 1u);
    EXPECT_EQ(scope.sink.shown[0].text, "Instrument not found!");
}

} // namespace
} // namespace sx

namespace sx {
namespace {

TEST(InstrumentPool, ModulesSavedWithoutSamplesFindThemInThePool) {
    test::TempDir dir;
    Module module;
    module.setSampleData(0, test::randomSample(64, false, true, 11));
    module.instrument(0).setName("lead.wav");
    module.instrument(0).setVolume(100);
    module.currentSong().block(0)->note(0, 0) = {13, 1};
    saveSampleFile(module, 0, dir.file("lead.wav"), SampleSaveFormat::Wave);
    SaveOptions options;
    options.withInstruments = false;
    options.skipOverwriteCheck = true;
    saveModuleFile(module, dir.file("song.srx"), options);

    InstrumentPool pool;
    PoolInstrumentLookup lookup(pool);
    LoadedModule missing = loadModuleFile(dir.file("song.srx"), LoadOptions{&lookup});
    EXPECT_EQ(missing.module->sampleData(0), nullptr);
    EXPECT_FALSE(missing.warnings.empty());

    pool.addDirectory(dir.path());
    LoadedModule found = loadModuleFile(dir.file("song.srx"), LoadOptions{&lookup});
    ASSERT_NE(found.module->sampleData(0), nullptr);
    EXPECT_TRUE(found.module->sampleData(0)->equals(*module.sampleData(0)));
    EXPECT_EQ(found.module->instrument(0).volume(), 100u); // the module's own settings stay
    EXPECT_TRUE(found.warnings.empty());
}

} // namespace
} // namespace sx
