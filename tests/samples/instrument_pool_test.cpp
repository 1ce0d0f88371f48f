/*
 * Covers the instrument pool: reading and writing its text list, scanning folders and loading
 * entries into module slots. It also covers saving a module's instruments into a pool folder and
 * erasing files and folders through it. Tests feed list text straight to readListText and compare
 * directories() afterwards, or build real files in a temporary folder and check both the disk and
 * the pool. One test loads a module saved without samples through a PoolInstrumentLookup, so the
 * missing sample data comes from the pool by instrument name.
 */
#include "app/errors.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "recording_sink.h"
#include "sample_test_support.h"
#include "samples/instrument_pool.h"
#include "samples/sample_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sx {
namespace {

TEST(InstrumentPool, ReadsQuotedNamesTagsAndClamps) {
    InstrumentPool pool;
    // Reading ends at #End, so ignored.wav never becomes an entry.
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
    // There are three entries, not four: the second "big kick.wav" line updates the first entry
    // instead of adding another.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "big kick.wav");
    EXPECT_EQ(entries[0].loopStart, 10u);
    EXPECT_EQ(entries[0].loopLength, 200u);
    EXPECT_EQ(entries[0].flags, PoolEntry::LoopOn | PoolEntry::PingPong);
    // Out-of-range values are clamped. TR:-300 becomes -128 and FT:12 becomes 7, while VO:200 is
    // later replaced by the second line's 50.
    EXPECT_EQ(entries[0].transpose, -128);
    EXPECT_EQ(entries[0].finetune, 7);
    EXPECT_EQ(entries[0].volume, 50);               // updated by the second line of that name
    EXPECT_EQ(entries[1].flags, PoolEntry::LoopOn); // LL:0 turns the loop on with length 0
    EXPECT_EQ(entries[1].loopLength, 0u);
    EXPECT_EQ(entries[2].flags, 0); // NL after PP switches both off
}

TEST(InstrumentPool, HeaderRulesAndMerging) {
    InstrumentPool pool;
    // A list without the header line is refused with SX_Error_File.
    EXPECT_THROW(pool.readListText("#Directory /x\nfile.wav\n", "list.txt", false), SX_Error_File);
    try {
        pool.readListText("nothing here\n", "list.txt", false);
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "File \"list.txt\" is not an Sonorix Instrument List file.");
    }
    // The second header, spelled in capitals, is still accepted. Because this read does not merge,
    // it clears /a before /b is read.
    pool.readListText("#Sonorix Instrument List\n#Directory /a\none.wav\n"
                      "#SONORIX Instrument List\n#Directory /b\ntwo.wav\n",
                      "list.txt", false);
    ASSERT_EQ(pool.directories().size(), 1u); // the second header cleared /a
    EXPECT_EQ(pool.directories()[0].path, "/b");
    // With merging on, /b gains three.wav beside two.wav and /c is added as a second directory.
    pool.readListText(
        "#Sonorix Instrument List\n#Directory /b\nthree.wav\n#Directory /c\nfour.wav\n", "more.txt",
        true);
    ASSERT_EQ(pool.directories().size(), 2u);
    EXPECT_EQ(pool.directories()[0].entries.size(), 2u);
}

TEST(InstrumentPool, WrittenListReadsBackTheSame) {
    InstrumentPool pool;
    PoolDirectory directory{"/home/me/samples with space", {}};
    // The fields are name, flags, loop start, loop length, volume, transpose and finetune, in that
    // order, as the LS, LL, VO, TR and FT tags checked below show.
    directory.entries.push_back({"plain.wav", 0, 0, 0, 127, 0, 0});
    directory.entries.push_back(
        {"loop pp.aif", PoolEntry::LoopOn | PoolEntry::PingPong, 5, 90, 60, -3, 2});
    directory.entries.push_back({"loop off.wav", 0, 0, 40, 127, 12, -8});
    pool.directories().push_back(directory);
    const std::string text = pool.listText();
    EXPECT_NE(text.find("\"loop pp.aif\" LS:5 LL:90 PP TR:-3 FT:2 VO:60\r\n"), std::string::npos);
    // The entry with loop flags off but a loop length of 40 is written as LL:40 followed by NL.
    // Volume 127 writes no VO tag, and plain.wav gets no tags at all.
    EXPECT_NE(text.find("\"loop off.wav\" LL:40 NL TR:12 FT:-8\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"plain.wav\"\r\n"), std::string::npos);
    // Every line ends in CR LF, and the text ends with the #End line.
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
    // The scan adds only bass.wav. The dot-file and the sub folder are not entries.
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
    // Loading by name takes the sample and its 16000 Hz rate from the file, and the loop, flags,
    // volume and transpose from the pool entry.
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
    // Of the two failed loads, only the one with the last argument true puts "Instrument not
    // found!" in the sink.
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
    // The module file is saved without its sample data and keeps only the instrument's name and
    // settings.
    saveModuleFile(module, dir.file("song.srx"), options);

    InstrumentPool pool;
    PoolInstrumentLookup lookup(pool);
    LoadOptions withPool;
    withPool.pool = &lookup;
    LoadedModule missing = loadModuleFile(dir.file("song.srx"), withPool);
    // With the pool still empty, the slot stays without data and the load reports warnings instead
    // of failing.
    EXPECT_EQ(missing.module->sampleData(0), nullptr);
    EXPECT_FALSE(missing.warnings.empty());

    pool.addDirectory(dir.path());
    LoadedModule found = loadModuleFile(dir.file("song.srx"), withPool);
    ASSERT_NE(found.module->sampleData(0), nullptr);
    EXPECT_TRUE(found.module->sampleData(0)->equals(*module.sampleData(0)));
    // The sample comes from the pool entry named "lead.wav", while the volume stays the module's
    // 100.
    EXPECT_EQ(found.module->instrument(0).volume(), 100u); // the module's own settings stay
    EXPECT_TRUE(found.warnings.empty());
}

} // namespace
} // namespace sx

namespace sx {
namespace {

// The module's instruments saved into a pool directory come back from it
// with their settings; names are made safe for a folder.
TEST(InstrumentPool, SavesModuleInstrumentsAndLoadsEntriesBack) {
    test::TempDir dir;
    Module module;
    module.setSampleData(0, test::randomSample(400, false, true, 3));
    module.instrument(0).setName("Bass/Low");
    module.instrument(0).setVolume(77);
    module.instrument(0).setTranspose(-3);
    module.setLoop(0, 10, 200, true);
    module.instrument(0).setFlag(instflag::PingPong, true);
    module.setSampleData(4, test::randomSample(50, true, false, 4)); // 8-bit stereo, no name
    module.instrument(7).setMidiChannel(3);                          // MIDI: no file

    InstrumentPool pool;
    pool.addDirectory(dir.path());
    int notices = 0;
    pool.addObserver([&notices] { ++notices; });
    const PoolSaveFormats formats{.format8 = 1, .format16 = 0, .appendExtension = true};
    // Two files are written, for slots 0 and 4. Slot 7 is MIDI and has no file, and the observer
    // hears once for the whole save.
    EXPECT_EQ(pool.saveModuleInstruments(module, 0, formats), 2);
    EXPECT_EQ(notices, 1);
    // The slash in "Bass/Low" becomes an underscore. The nameless 8-bit slot 4 is named
    // "Instrument 05". The 16-bit sample is written as .wav and the 8-bit one as .aif.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Bass_Low.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Instrument 05.aif"));
    ASSERT_EQ(pool.directories()[0].entries.size(), 2u);

    Module loaded;
    pool.loadEntry(loaded, 9, 0, 0, false);
    EXPECT_TRUE(loaded.sampleData(9)->equals(*module.sampleData(0)));
    EXPECT_EQ(loaded.instrument(9).volume(), 77u);
    EXPECT_EQ(loaded.instrument(9).transpose(), -3);
    EXPECT_EQ(loaded.instrument(9).loopStart(), 10u);
    EXPECT_EQ(loaded.instrument(9).loopLength(), 200u);
    EXPECT_TRUE(loaded.instrument(9).flag(instflag::PingPong));
    // Directory 0 holds only two entries, so entry 5 throws SX_Error_File.
    EXPECT_THROW(pool.loadEntry(loaded, 9, 0, 5, false), SX_Error_File);

    // Saved again without extensions: the entries are new names.
    EXPECT_EQ(pool.saveModuleInstruments(module, 0, {.appendExtension = false}), 2);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Bass_Low"));
    // The names without extensions differ from the first two, so they are added rather than
    // merged, giving four entries.
    EXPECT_EQ(pool.directories()[0].entries.size(), 4u);
}

TEST(InstrumentPool, ErasesFilesAndDiscardsDirectories) {
    test::TempDir dir;
    const std::filesystem::path kit = dir.path() / "kit";
    std::filesystem::create_directory(kit);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        std::ofstream(kit / name) << "x";
    InstrumentPool pool;
    pool.addDirectory(kit);
    pool.addDirectory(dir.path());
    std::filesystem::remove(kit / "c.wav"); // gone behind the pool's back

    int notices = 0;
    pool.addObserver([&notices] { ++notices; });
    const std::size_t chosen[] = {2, 0, 2};
    // Index 2 appears twice, and its file c.wav is already gone. Only a.wav is deleted from disk;
    // both entries 0 and 2 leave the pool, and the observer hears once.
    pool.eraseEntries(0, chosen);
    EXPECT_FALSE(std::filesystem::exists(kit / "a.wav"));
    EXPECT_TRUE(std::filesystem::exists(kit / "b.wav"));
    ASSERT_EQ(pool.directories()[0].entries.size(), 1u);
    EXPECT_EQ(pool.directories()[0].entries[0].name, "b.wav");
    EXPECT_EQ(notices, 1);

    // A remover that fails stops there, with the entries before it gone.
    std::ofstream(kit / "d.wav") << "x";
    pool.directories()[0].entries.push_back(PoolEntry{.name = "d.wav"});
    const std::size_t both[] = {0, 1};
    std::vector<std::filesystem::path> asked;
    EXPECT_THROW(pool.eraseEntries(0, both,
                                   [&asked](const std::filesystem::path& file) {
                                       asked.push_back(file);
                                       if (asked.size() == 2) throw SX_Error_Sys(EACCES);
                                   }),
                 SX_Error_Sys);
    // b.wav is the entry left, so the remover was called for d.wav first and threw on b.wav. The
    // test's remover deletes nothing from disk.
    ASSERT_EQ(pool.directories()[0].entries.size(), 1u);
    EXPECT_EQ(pool.directories()[0].entries[0].name, "b.wav");

    // Discarding deletes the files and the folder; a folder inside refuses
    // it before anything is deleted, and the pool keeps the directory.
    std::filesystem::create_directory(kit / "inner");
    // The inner folder makes discardDirectory throw before any file is touched: b.wav is still on
    // disk and the pool still has both directories.
    EXPECT_THROW(pool.discardDirectory(0), SX_Error_Sys);
    EXPECT_EQ(pool.directories().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(kit / "b.wav"));
    std::filesystem::remove(kit / "inner");
    pool.discardDirectory(0);
    EXPECT_FALSE(std::filesystem::exists(kit));
    ASSERT_EQ(pool.directories().size(), 1u);
    // Once kit is discarded, only the temporary folder's own directory remains in the pool.
    EXPECT_EQ(pool.directories()[0].path, dir.path().string());
}

} // namespace
} // namespace sx
