// The module format's rules, checked on small files: hand-made ones for old
// versions, and saved ones patched where a rule needs other bytes.

#include "app/errors.h"
#include "app/text.h"
#include "cli/module_dump.h"
#include "files/format_recognition.h"
#include "files/importer_registry.h"
#include "files/instrument_pool_lookup.h"
#include "files/module_file.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "model/synth_sound.h"
#include "module_fixtures.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace sx {
namespace {

using test::getU16;
using test::getU32;
using test::putU16;
using test::putU32;

// Where the parts of a saved file are.
constexpr std::size_t kSongTail = 764;
// Reads the big-endian word at byte 8 of a saved file, the offset of the first song record; tests
// add fixed offsets to it, such as 504 for the block count, 767 and 768 for flag bytes and 787 for
// the instrument count.
std::size_t songOffset(const std::vector<std::uint8_t>& b) {
    return getU32(b, 8);
}
// Two steps: the word at byte 16 gives the block table's offset, and that table's first word gives
// the first block's offset.
std::size_t firstBlock(const std::vector<std::uint8_t>& b) {
    return getU32(b, getU32(b, 16));
}
// The word at byte 32 gives the expansion record; tests reach the extension table offset at +4,
// its entry count at +8, its entry size at +10 and the tags at +76 from here.
std::size_t expansionOffset(const std::vector<std::uint8_t>& b) {
    return getU32(b, 32);
}

// Saves through a real file because saveModuleFile takes a path; the bytes are read before the
// TempFile goes out of scope and its folder is removed.
std::vector<std::uint8_t> saved(const Module& module, SaveOptions options = {}) {
    test::TempFile file;
    saveModuleFile(module, file.path(), options);
    return file.bytes();
}

// The name "test.srx" is the one the expected read-error messages quote.
LoadedModule loadBytes(const std::vector<std::uint8_t>& bytes, const LoadOptions& options = {}) {
    return loadModuleFromMemory("test.srx", bytes, options);
}

// Only SX_Error is caught: any other exception leaves the test as a failure, and a load that
// succeeds is reported as "(loaded)" so callers can tell it apart from every error text.
std::string loadError(const std::vector<std::uint8_t>& bytes) {
    try {
        loadBytes(bytes);
    } catch (const SX_Error& error) {
        return error.text();
    }
    return "(loaded)";
}

// A module with one song and one block of 4 tracks by 4 lines.
std::unique_ptr<Module> smallModule() {
    // The song has one block, one playing sequence naming block 0, and a section list of {0},
    // which is enough for the loader to accept it; tests then patch the saved bytes.
    auto module = std::make_unique<Module>(false);
    auto song = std::make_unique<Song>(Song::Empty{});
    song->appendBlock(std::make_unique<Block>(4, 4, 1));
    song->appendPlayingSequence(
        std::make_unique<PlayingSequence>(std::vector{SequenceEntry::block(0)}));
    song->setSections({0});
    module->appendSong(std::move(song));
    return module;
}

// gtest builds a new fixture for each test, so the sinks object exists for exactly one test body.
class ModuleFormat : public ::testing::Test {
protected:
    test::SinkScope sinks;
};

// ---- recognition --------------------------------------------------------

TEST_F(ModuleFormat, RecognitionFollowsTheMagicTable) {
    // at is where bytes go in a zero-filled header; outcome is compared as a prefix, so a long
    // error needs only its start here.
    struct Case {
        std::size_t at;
        std::string bytes;
        std::string outcome; // a message start, or the kind's name
    };
    // The XM rows show that "Exte" followed by upper case is accepted while "EXTEnded" is refused,
    // and the MOD rows that "32CH" is accepted but "33CH" is not.
    const std::vector<Case> cases = {
        {0, std::string("SRX\x02", 4), "File \"f\" is an ancient SRX 1.12 file"},
        {0, std::string("SRX\x03", 4), "File \"f\" is a very old SRX 2.00 file"},
        {0, std::string("SRX\x04", 4), "File \"f\" is an old SRX Song+Samples file"},
        {0, "XPKF", "File \"f\" is compressed.\nIt must be decompressed on the Amiga."},
        {0, "SFHD", "File \"f\" is compressed."},
        {0, "QXD4", "File \"f\" requires a newer version\nof Sonorix."},
        {0, "QXD2", "Sonorix 2"},
        {0, "IMPM", "IT"},
        {0, "Extended Module: ", "XM"},
        {0, "Exte" + std::string("NDED MODULE: "), "XM"},
        {0, "EXTEnded module: ", "File \"f\" is not a SRX/Sonorix module!"},
        {1080, "M.K.", "MOD 4"},
        {1080, "SORX", "MOD 8"},
        {1080, "6CHN", "MOD 6"},
        {1080, "32CH", "MOD 32"},
        {1080, "33CH", "File \"f\" is not a SRX/Sonorix module!"},
        {44, "SCRM", "S3M"},
        {0, "", "File \"f\" is not a SRX/Sonorix module!"},
    };
    for (const Case& c : cases) {
        // 1084 bytes is enough for a tag at 1080..1083; the empty case uses 3 bytes, shorter than
        // any magic.
        std::vector<std::uint8_t> head(c.bytes.empty() ? 3 : 1084, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(c.at));
        // The S3M tag at 44 is not enough on its own: bytes 28 and 29 must also be set for that
        // case to be recognised.
        if (c.outcome == "S3M") {
            head[28] = 0x1A;
            head[29] = 0x10;
        }
        std::string outcome;
        try {
            const Recognition r = recognizeModule(head, "f");
            // A Sonorix file reports its version character, so "QXD2" yields "Sonorix 2"; MOD
            // kinds add their channel count, so "6CHN" yields "MOD 6".
            outcome =
                std::string(r.kind == ModuleKind::Sonorix ? "Sonorix " + std::string(1, r.version)
                                                          : moduleKindName(r.kind));
            if (r.kind == ModuleKind::Mod) outcome += " " + std::to_string(r.modChannels);
        } catch (const SX_Error& error) {
            outcome = error.text();
        }
        // Streaming c.bytes names the failing row in the test output.
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.bytes;
    }
}

TEST_F(ModuleFormat, TrackerModulesAreRefusedNamingTheirFormatUntilAnImporterExists) {
    const std::filesystem::path corpus = "../shared/corpus";
    // The path is relative to the working directory, so running from another folder skips this
    // test instead of failing it.
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "the corpus folder is missing";
    int checked = 0;
    // The break below means only the first file matching each prefix is tried, so checked reaches
    // 4 only when each of the four formats has at least one file in the corpus.
    for (const auto& [prefix, name] :
         {std::pair{"mod_", "MOD"}, {"s3m_", "S3M"}, {"xm_", "XM"}, {"it_", "IT"}}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            if (!entry.path().filename().string().starts_with(prefix)) continue;
            try {
                loadModuleFile(entry.path().string());
                ADD_FAILURE() << entry.path() << " loaded";
            } catch (const SX_Error& error) {
                // The refusal must name the format, as in " is a MOD module".
                EXPECT_NE(error.text().find(std::string(" is a ") + name + " module"),
                          std::string::npos)
                    << error.text();
            }
            ++checked;
            break;
        }
    }
    EXPECT_EQ(checked, 4);
}

// ---- version 0 ----------------------------------------------------------

TEST_F(ModuleFormat, Version0EventsSequenceAndTrackVolumes) {
    // 52 bytes of header, a 788-byte song record, a 4-byte block table, a 2-byte block header and
    // 6 bytes of events for 2 tracks by 1 line.
    std::vector<std::uint8_t> b(52 + 788 + 4 + 2 + 6, 0);
    b[0] = 'Q', b[1] = 'X', b[2] = 'D', b[3] = '0';
    putU32(b, 8, 52);        // song record
    putU32(b, 16, 52 + 788); // block table
    // The vector is zero-filled, so the three sequence entries after 506 read as block 0 without
    // being written.
    putU16(b, 52 + 504, 1);  // one block
    putU16(b, 52 + 506, 3);  // three sequence entries: 0, 0, 0
    // The word at kSongTail is the value the checks below expect as tempo 6.
    putU16(b, 52 + kSongTail, 6);
    b[52 + 767] = 0x00; // decimal volumes
    b[52 + 768] = 0x03; // 4 lines per beat, old speed, old note range
    b[52 + 769] = 5;
    // Track volumes 40..55 at bytes 770..785, so track 15 is expected to read 55.
    for (int t = 0; t < 16; ++t)
        b[52 + 770 + static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(40 + t);
    b[52 + 786] = 48;
    // The block table's one entry points to the block right after the table.
    putU32(b, 52 + 788, 52 + 788 + 4);
    const std::size_t block = 52 + 788 + 4;
    // A version-0 block header is two bytes; the line byte holds the count minus one, so 0 means
    // one line.
    b[block] = 2;     // tracks
    b[block + 1] = 0; // one line
    // One three-byte event per track; the expectations below give what each one loads as.
    const std::uint8_t events[] = {0x47, 0x23, 0x40, 0x07, 0x10, 0x05};
    std::copy(std::begin(events), std::end(events),
              b.begin() + static_cast<std::ptrdiff_t>(block + 2));

    const LoadedModule loaded = loadBytes(b);
    const Song& song = *loaded.module->song(0);
    const Block& blk = *song.block(0);
    EXPECT_EQ(blk.note(0, 0), (NoteCell{7, 34}));
    EXPECT_EQ(blk.command(0, 0, 0), (CommandCell{3, 0x40, 0, 0}));
    EXPECT_EQ(blk.note(0, 1), (NoteCell{7, 1})); // no sound in force: the note stays
    EXPECT_EQ(blk.command(0, 1, 0), (CommandCell{0, 0, 5, 0}));
    EXPECT_EQ(
        song.playingSequence(0)->entries(),
        (std::vector{SequenceEntry::block(0), SequenceEntry::block(0), SequenceEntry::block(0)}));
    EXPECT_EQ(song.sections(), SectionSequence{0});
    // 40 + 15, the volume written for track 15.
    EXPECT_EQ(song.trackVolume(15), 55);
    EXPECT_EQ(song.masterVolume(), 48);
    EXPECT_FALSE(song.bpmMode());
    EXPECT_EQ(song.tempo(), 6);
    // The old range also means the old stereo layout.
    EXPECT_TRUE(song.flag(songflag::Stereo));
    EXPECT_EQ(song.trackPan(0), -16);
    EXPECT_EQ(song.trackPan(2), 16);
}

// ---- blocks -------------------------------------------------------------

TEST_F(ModuleFormat, VolumeFixUpReadsDecimalOrHexadecimalVolumes) {
    // stored is the event's argument byte, hex selects how the song flag says to read it, and
    // loaded is the 0..127 result.
    struct Case {
        std::uint8_t stored;
        bool hex;
        std::uint8_t loaded;
    };
    // The expected values fit the stored volume, read in decimal or hex and capped at 64, scaled
    // by 127/64 and truncated: decimal 0x40 reads as 40, 40*127/64 = 79.4, giving 79; hex 0x10 is
    // 16, 16*127/64 = 31.75, giving 31; 0x99 read as decimal 99 is over 64 and gives 127.
    for (const Case& c : {Case{0x40, false, 79}, Case{0x40, true, 127}, Case{0x99, false, 127},
                          Case{0x10, true, 31}, Case{0x00, false, 0}, Case{0x01, false, 1}}) {
        auto module = smallModule();
        module->song(0)->block(0)->command(1, 2, 0) = {0x0C, c.stored, 0, 0};
        auto b = saved(*module);
        // Without the extension table the event byte alone holds the volume.
        if (const std::size_t info = getU32(b, firstBlock(b) + 4); info != 0)
            putU32(b, info + 16, 0);
        // Byte 767 of the song record chooses how event volumes are read: 0x10 for hex, 0x00 for
        // decimal, as written for version 0 above.
        b[songOffset(b) + 767] = c.hex ? 0x10 : 0x00;
        const LoadedModule loaded = loadBytes(b);
        EXPECT_EQ(loaded.module->song(0)->block(0)->command(1, 2, 0),
                  (CommandCell{0x0C, c.loaded, 0, 0}))
            << int(c.stored) << (c.hex ? " hex" : " decimal");
    }
}

TEST_F(ModuleFormat, VolumeCommandKeepsItsValueOnEveryPage) {
    // Page 0 stores 127 in the event and the extension; page 1 stores the
    // old 0..64 scale (64) and 127 in the extension.
    auto module = smallModule();
    Block& block = *module->song(0)->block(0);
    block.setPages(2);
    block.command(0, 0, 0) = {0x0C, 127, 0, 0};
    block.command(0, 0, 1) = {0x0C, 127, 0, 0};
    const auto b = saved(*module);
    // The block's info record holds the page table offset at +12 and the extension table offset at
    // +16.
    const std::size_t info = getU32(b, firstBlock(b) + 4);
    const std::size_t pageTable = getU32(b, info + 12);
    const std::size_t extensions = getU32(b, info + 16);
    // Events start 8 bytes into the block, and the argument is byte 3 of the first event.
    EXPECT_EQ(b[firstBlock(b) + 8 + 3], 127);       // event argument
    // Page 1's events are found through the page table's second word; its first command argument
    // is byte 1 there.
    EXPECT_EQ(b[getU32(b, pageTable + 4) + 1], 64); // page 1 argument
    EXPECT_EQ(b[getU32(b, extensions)], 127);       // page 0 extension
    EXPECT_EQ(b[getU32(b, extensions + 4)], 127);   // page 1 extension
    const LoadedModule loaded = loadBytes(b);
    // Both pages load 127 again, so the loader takes the extension value over each page's event
    // byte.
    EXPECT_EQ(loaded.module->song(0)->block(0)->command(0, 0, 0).levelHigh, 127);
    EXPECT_EQ(loaded.module->song(0)->block(0)->command(0, 0, 1).levelHigh, 127);
}

TEST_F(ModuleFormat, BlocksWiderThan64TracksKeepTheFirst64AndWarn) {
    auto module = smallModule();
    module->song(0)->block(0)->note(3, 3) = {20, 1};
    auto b = saved(*module);
    // Rebuild the block as 66 tracks by 4 lines at the end of the file.
    const std::size_t at = b.size();
    // Points the block table's first entry at the new block at the end of the file; the old
    // block's bytes stay in place, unread.
    putU32(b, getU32(b, 16), static_cast<std::uint32_t>(at));
    // An 8-byte block header, then 4 bytes per cell for 66 tracks by 4 lines.
    b.resize(at + 8 + 66 * 4 * 4, 0);
    putU16(b, at, 66);
    // Line count minus one, so 3 means 4 lines.
    putU16(b, at + 2, 3);
    // The cell offset is (line * tracks + track) * 4, with 66 as the stored track count, and the
    // note is the cell's first byte.
    b[at + 8 + (3 * 66 + 63) * 4] = 30; // line 3, track 63
    b[at + 8 + (3 * 66 + 64) * 4] = 31; // line 3, track 64: dropped
    const LoadedModule loaded = loadBytes(b);
    EXPECT_EQ(loaded.module->song(0)->block(0)->tracks(), 64);
    EXPECT_EQ(loaded.module->song(0)->block(0)->note(3, 63).note, 30);
    EXPECT_EQ(loaded.warnings.items(),
              std::vector<std::string>{
                  "This module contains more than 64 tracks. Extra tracks are ignored."});
}

// ---- sequences ----------------------------------------------------------

TEST_F(ModuleFormat, SequenceCommandsAndSkippedEntries) {
    auto module = smallModule();
    auto& entries = module->song(0)->playingSequence(0)->entries();
    entries = {SequenceEntry::block(0), SequenceEntry::stop(), SequenceEntry::block(1)};
    auto b = saved(*module);
    // The song record's word at 508 points to a table whose first word is the first playing
    // sequence record.
    const std::size_t record = getU32(b, getU32(b, songOffset(b) + 508));
    // That record's command table offset sits at +32; its entry count is at +40 and the entry
    // words start at +42.
    const std::size_t table = getU32(b, record + 32);
    // [0, Stop, 1] is stored as 0, 0, 1 with one command record.
    EXPECT_EQ(getU16(b, record + 40), 3);
    EXPECT_EQ(getU16(b, record + 44), 0);
    const std::vector<std::uint8_t> commands(b.begin() + static_cast<std::ptrdiff_t>(table),
                                             b.begin() + static_cast<std::ptrdiff_t>(table + 8));
    // One 8-byte command record, naming entry 1, the Stop's position.
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{0, 1, 1, 0, 0xFF, 0xFF, 0, 0}));

    // Values from 0x8000 are no entries, and command records count loaded
    // entries only: with the first entry gone, record 1 names "1".
    putU16(b, record + 42, 0x8000);
    const LoadedModule loaded = loadBytes(b);
    // The stored words 0x8000, 0, 1 load as [0, 1]; the command record names loaded entry 1, so
    // that entry becomes a Stop that keeps its stored value 1.
    EXPECT_EQ(loaded.module->song(0)->playingSequence(0)->entries(),
              (std::vector{SequenceEntry::block(0), SequenceEntry{1, SequenceKind::Stop}}));
}

TEST_F(ModuleFormat, GotoTargetComesFromTheCommandRecord) {
    auto module = smallModule();
    module->song(0)->playingSequence(0)->entries() = {SequenceEntry::block(0),
                                                      SequenceEntry::gotoPosition(0)};
    auto b = saved(*module);
    const std::size_t record = getU32(b, getU32(b, songOffset(b) + 508));
    const std::size_t table = getU32(b, record + 32);
    EXPECT_EQ(getU16(b, record + 44), 0); // the entry's word is the target too
    putU16(b, record + 44, 7);            // the entry word is not read for the target
    putU16(b, table + 4, 1);              // the record's extra bytes are
    const LoadedModule loaded = loadBytes(b);
    // The target 1 comes from the command record's extra word at table + 4, not from the 7 in the
    // entry word.
    EXPECT_EQ(loaded.module->song(0)->playingSequence(0)->entries()[1],
              SequenceEntry::gotoPosition(1));
}

// ---- instruments --------------------------------------------------------

TEST_F(ModuleFormat, ShortExtensionEntriesSetOnlyWhatTheyHold) {
    auto module = smallModule();
    module->song(0)->block(0)->note(0, 0) = {1, 1};
    Instrument& instrument = module->instrument(0);
    instrument.setHold(5);
    instrument.setDecay(6);
    instrument.setFlag(instflag::NoMidiNoteOff, true);
    instrument.setFinetune(-3);
    instrument.setVolume(101);
    instrument.setLoopStartRaw(11);
    instrument.setLoopLengthRaw(10);
    instrument.setDefaultFrequency(8000);
    auto b = saved(*module);
    const std::size_t e = expansionOffset(b);
    auto four = b;
    // An entry size of 4 makes the loader read only the first four bytes of each extension entry;
    // the rest falls back to the instrument record.
    putU16(four, e + 10, 4);
    const LoadedModule fromFour = loadBytes(four);
    const Instrument& short4 = fromFour.module->instrument(0);
    EXPECT_EQ(short4.hold(), 5);
    EXPECT_EQ(short4.decay(), 6);
    EXPECT_TRUE(short4.flag(instflag::NoMidiNoteOff));
    EXPECT_EQ(short4.finetune(), -3);
    EXPECT_EQ(short4.volume(), 102);          // the 0..64 volume of the instrument record
    // The raw loop start 11 is stored halved in the instrument record, 11 / 2 = 5, and comes back
    // as 5 * 2 = 10.
    EXPECT_EQ(short4.loopStart(), 10);        // loop start / 2 of the instrument record
    EXPECT_TRUE(short4.flag(instflag::Loop)); // loop length 10 > 2
    // The default rate lies beyond the first four bytes, so it stays 0.
    EXPECT_EQ(short4.defaultFrequency(), 0u);

    auto none = b;
    // The word at +4 is the extension table offset; at 0 no extension is read, so hold stays 0 and
    // Loop follows the loop length alone.
    putU32(none, e + 4, 0); // no extension table at all
    const LoadedModule fromNone = loadBytes(none);
    const Instrument& bare = fromNone.module->instrument(0);
    EXPECT_EQ(bare.hold(), 0);
    EXPECT_TRUE(bare.flag(instflag::Loop));

    const LoadedModule fromFull = loadBytes(b);
    const Instrument& full = fromFull.module->instrument(0);
    EXPECT_EQ(full.volume(), 101);
    EXPECT_EQ(full.loopStart(), 11);
    // The loop length of 10 alone would set Loop, as in both cases above; the full entry's flags
    // clear it.
    EXPECT_FALSE(full.flag(instflag::Loop)); // the extension's flags say so
}

TEST_F(ModuleFormat, DefaultRatesSurviveSavingExactly) {
    auto module = smallModule();
    // 22050 Hz is not one of the note rates, so it checks that the exact rate survives rather than
    // the nearest note.
    const std::uint32_t rates[] = {22050, 44100, 8363, 96000};
    for (int slot = 0; slot < 4; ++slot) {
        module->song(0)->block(0)->note(slot, 0) = {1, static_cast<std::uint8_t>(slot + 1)};
        module->instrument(slot).setDefaultFrequency(rates[slot]);
    }
    const auto b = saved(*module);
    const LoadedModule loaded = loadBytes(b);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(loaded.module->instrument(slot).defaultFrequency(), rates[slot]) << slot;

    // A file with the first, 20-byte entries has only the pitch byte: the
    // nearest note's rate (22050 Hz is nearest to note 54 at 22350 Hz).
    auto older = b;
    const std::size_t e = expansionOffset(older);
    const std::size_t table = getU32(older, e + 4);
    const std::size_t entries = getU16(older, e + 8);
    // Copying forward in place is enough because each 20-byte destination starts at or before its
    // 24-byte source (slot * 20 <= slot * 24), so no unread bytes are overwritten.
    for (std::size_t slot = 0; slot < entries; ++slot) // entries moved to 20-byte steps
        for (std::size_t i = 0; i < 20; ++i)
            older[table + slot * 20 + i] = older[table + slot * 24 + i];
    putU16(older, e + 10, 20);
    EXPECT_EQ(loadBytes(older).module->instrument(0).defaultFrequency(), 22350u);
}

TEST_F(ModuleFormat, UsedSlotsOfACurrentSongSave) {
    auto module = smallModule();
    module->instrument(4).setName("Unused by notes");
    module->setSampleData(7, std::make_unique<SampleData>(10, false, false));
    // With these options the saved song has no notes, so no slot counts as used and the
    // instrument, extension and info tables are all left out.
    auto b = saved(*module, SaveOptions{true, false, false, 0});
    EXPECT_EQ(getU32(b, 24), 0u);                      // no instrument table
    EXPECT_EQ(b[songOffset(b) + 787], 0);              // n = 0
    EXPECT_EQ(getU32(b, expansionOffset(b) + 4), 0u);  // no extension table
    EXPECT_EQ(getU32(b, expansionOffset(b) + 20), 0u); // no info table

    // All songs keep the named slot and the slot in use (unnamed, no note).
    b = saved(*module);
    // Slot 4 is kept for its name and slot 7 for its sample data, so the count is the highest kept
    // slot plus one: 7 + 1 = 8.
    EXPECT_EQ(b[songOffset(b) + 787], 8);
    const LoadedModule loaded = loadBytes(b);
    EXPECT_EQ(loaded.module->instrument(4).name(), "Unused by notes");
    ASSERT_NE(loaded.module->sampleData(7), nullptr);
    EXPECT_EQ(loaded.module->sampleData(7)->length(), 10u);
}

TEST_F(ModuleFormat, DeltaCodingRestartsWithEachChannel) {
    auto module = smallModule();
    module->song(0)->block(0)->note(0, 0) = {1, 1};
    auto stereo = std::make_unique<SampleData>(3, true, false);
    const std::int16_t left[] = {0x1000, 0x3000, 0x2000}, right[] = {0x7000, 0x7100, -0x8000};
    for (std::uint32_t i = 0; i < 3; ++i) {
        stereo->setValue(i, 0, left[i]);
        stereo->setValue(i, 1, right[i]);
    }
    module->setSampleData(0, std::move(stereo));
    test::TempFile file;
    // Opens the written file directly with ModuleFile, since the encoded bytes are checked before
    // any loader decodes them.
    saveModuleFile(*module, file.path(), SaveOptions{true, true, true, 0});
    ModuleFile in;
    in.openRead(file.path());
    // The header word at 24 leads to the instrument table, its first word to the first sample
    // record, which starts with the frame count.
    in.seek(24);
    in.seek(in.readU32());
    in.seek(in.readU32());
    EXPECT_EQ(in.readU32(), 3u);
    EXPECT_EQ(in.readS16(), 0x20 | 0x40);
    std::array<std::uint8_t, 6> data{};
    in.readExact(data);
    // Each byte is the change in a value's high byte, and the running value restarts at 0 for the
    // right channel: left 0x10, 0x30 - 0x10 = 0x20, 0x20 - 0x30 = 0xF0; right 0x70 (not 0x70 -
    // 0x20), then 0x01, then 0x80 - 0x71 = 0x0F.
    EXPECT_EQ(data, (std::array<std::uint8_t, 6>{0x10, 0x20, 0xF0, 0x70, 0x01, 0x0F}));
    in.close();
    // -0x8000 comes back exactly, so the delta that wrapped past 0x7F decodes the same way.
    EXPECT_EQ(loadModuleFile(file.path()).module->sampleData(0)->value(2, 1), -0x8000);
}

// Records every name it is asked for and succeeds only for "In the pool", giving that slot a
// 5-frame sample.
class FakePool final : public InstrumentPoolLookup {
public:
    std::vector<std::string> asked;
    bool loadByName(Module& module, int slot, std::string_view name) override {
        asked.emplace_back(name);
        if (name != "In the pool") return false;
        module.setSampleData(slot, std::make_unique<SampleData>(5, false, false));
        return true;
    }
};

TEST_F(ModuleFormat, InstrumentsWithoutStoredSoundComeFromThePool) {
    auto module = smallModule();
    module->instrument(0).setName("In the pool");
    module->instrument(1).setName("MIDI, never looked up");
    module->instrument(1).setMidiChannel(2);
    const SaveOptions withoutSamples{false, true, false, 0};
    const auto b = saved(*module, withoutSamples);
    FakePool pool;
    LoadOptions options;
    options.pool = &pool;
    LoadedModule loaded = loadBytes(b, options);
    // Only the named sample slot is asked for: slot 1 has a MIDI channel and is skipped, and
    // unnamed slots are never looked up.
    EXPECT_EQ(pool.asked, std::vector<std::string>{"In the pool"});
    EXPECT_NE(loaded.module->sampleData(0), nullptr);
    EXPECT_TRUE(loaded.warnings.empty());

    module->instrument(2).setName("Missing");
    // A name the pool refuses leaves a slot without sound, which produces the single warning.
    loaded = loadBytes(saved(*module, withoutSamples), options);
    EXPECT_EQ(loaded.warnings.items(),
              std::vector<std::string>{"Not all instruments could be found!"});
    loaded = loadBytes(b); // no pool at all
    EXPECT_EQ(loaded.warnings.items(),
              std::vector<std::string>{"Not all instruments could be found!"});
}

// ---- conversions ---------------------------------------------------------

TEST_F(ModuleFormat, ThreeOctaveConversionByInstrumentKind) {
    auto module = smallModule();
    Block& block = *module->song(0)->block(0);
    block.note(0, 0) = {40, 1}; // sample, transpose 0: 40 - 12 + 24
    block.note(1, 0) = {40, 0}; // still sample 1 in force
    block.note(0, 1) = {40, 2}; // MIDI: unchanged after version 0
    block.note(0, 2) = {40, 3}; // pure synth: unchanged
    block.note(0, 3) = {40, 4}; // sample with transpose 100: lowered to 4, then + 24
    block.note(1, 3) = {40, 5}; // an empty slot: unchanged
    module->setSampleData(0, std::make_unique<SampleData>(4, false, false));
    module->instrument(1).setMidiChannel(1);
    module->setSampleData(2, std::make_unique<SynthSound>());
    module->setSampleData(3, std::make_unique<SampleData>(4, false, false));
    module->instrument(3).setTranspose(100);
    auto b = saved(*module);
    // Clearing the top bit of byte 768 marks the old note range, the case the conversion below
    // applies to.
    b[songOffset(b) + 768] &= 0x7F;
    const LoadedModule loaded = loadBytes(b);
    const Block& out = *loaded.module->song(0)->block(0);
    EXPECT_EQ(out.note(0, 0).note, 52);
    EXPECT_EQ(out.note(1, 0).note, 52);
    EXPECT_EQ(out.note(0, 1).note, 40);
    EXPECT_EQ(out.note(0, 2).note, 40);
    EXPECT_EQ(out.note(0, 3).note, 28);
    EXPECT_EQ(out.note(1, 3).note, 40);
}

TEST_F(ModuleFormat, EightChannelConversion) {
    auto module = smallModule();
    Song& song = *module->song(0);
    song.setTempo(3);
    song.setLinesPerBeat(8);
    song.setBpmMode(false);
    song.block(0)->command(0, 0, 0) = {0x0F, 10, 0, 0};
    song.block(0)->command(1, 0, 0) = {0x0F, 5, 0, 0};
    song.block(0)->command(2, 0, 0) = {0x0F, 0, 0, 0};
    auto b = saved(*module);
    // Bit 0x40 of byte 767 marks the song for the eight-channel conversion.
    b[songOffset(b) + 767] |= 0x40;
    b[expansionOffset(b) + 37] = 1; // three of the four split bytes are 0
    const LoadedModule loaded = loadBytes(b);
    const Song& out = *loaded.module->song(0);
    EXPECT_TRUE(out.bpmMode());
    // The song was saved with tempo 3, 8 lines per beat and BPM mode off; these are the values the
    // conversion is expected to produce from them.
    EXPECT_EQ(out.tempo(), 152);
    EXPECT_EQ(out.linesPerBeat(), 4);
    EXPECT_EQ(out.channels(), 4u + 3u);
    EXPECT_EQ(out.block(0)->command(0, 0, 0).levelHigh, 99);
    EXPECT_EQ(out.block(0)->command(1, 0, 0).levelHigh, 131);
    EXPECT_EQ(out.block(0)->command(2, 0, 0).levelHigh, 0);
}

// ---- songs and tags -------------------------------------------------------

TEST_F(ModuleFormat, ThreeSongsChainTheirHeaders) {
    auto module = smallModule();
    module->appendSong();
    module->appendSong();
    const auto b = saved(*module);
    // "QXD3" is the saved magic; byte 51 holds 2 for three songs.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QXD3");
    EXPECT_EQ(b[51], 2);
    // The word at byte 4 holds the whole file's length.
    EXPECT_EQ(getU32(b, 4), b.size());
    std::size_t header = 0;
    for (int song = 0; song < 3; ++song) {
        // Each header's word at +32 leads to a record whose first word is the next song header's
        // offset, 0 after the last song.
        const std::size_t next = getU32(b, getU32(b, header + 32));
        if (song < 2) {
            ASSERT_NE(next, 0u);
            EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(next),
                                  b.begin() + static_cast<std::ptrdiff_t>(next + 4)),
                      "QCN3");
            header = next;
        } else {
            EXPECT_EQ(next, 0u);
        }
    }
    EXPECT_EQ(loadBytes(b).module->songCount(), 3u);
}

TEST_F(ModuleFormat, UnknownTagsStopOrWarnByTheirBits) {
    auto module = smallModule();
    module->song(0)->effectGroups().append("Second");
    auto b = saved(*module);
    // The tags start at expansion + 76; with two effect groups the first tag's word holds 1.
    const std::size_t tags = expansionOffset(b) + 76;
    ASSERT_EQ(getU32(b, tags), 1u); // the effect group count
    auto warn = b;
    // Bit 0x20000000 of a tag makes an unknown tag a warning, bit 0x40000000 stops the load, and
    // with neither set the tag is skipped without a message.
    putU32(warn, tags, 0x20000099);
    EXPECT_EQ(
        loadBytes(warn).warnings.items(),
        std::vector<std::string>{"File contains unknown information.\nIt may not play properly."});
    auto stop = b;
    putU32(stop, tags, 0x40000099);
    EXPECT_EQ(loadError(stop),
              "File contains unknown information.\nIt may need a newer version to load.\nCan't "
              "continue loading.");
    auto ignored = b;
    putU32(ignored, tags, 0x00000099);
    EXPECT_TRUE(loadBytes(ignored).warnings.empty());
}

// ---- files that lie --------------------------------------------------------

TEST_F(ModuleFormat, TruncatedAndLyingFilesGiveTheReadError) {
    const auto original = test::makeRichModule();
    const auto b = saved(*original);
    const std::string readError = "Read error accessing file \"test.srx\".";
    // Cuts inside the header, the song record and later data, plus one byte short of the whole
    // file; each must give the same read error rather than a partial module.
    for (std::size_t size : {std::size_t{4}, std::size_t{51}, std::size_t{300}, std::size_t{800},
                             b.size() / 2, b.size() - 1}) {
        const std::vector<std::uint8_t> cut(b.begin(),
                                            b.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(loadError(cut), readError) << "cut at " << size;
    }
    struct Lie {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool word;
    };
    const std::size_t song = songOffset(b);
    // The first sample record, reached through the instrument table at header word 24.
    const std::size_t sample = getU32(b, getU32(b, 24));
    for (const Lie& lie :
         {Lie{"block count", song + 504, 0xFFFF, true}, Lie{"block table", 16, 0xFFFFFF00, false},
          Lie{"section count", song + 506, 0xFFFF, true},
          Lie{"sample length", sample, 0x7FFFFFFF, false},
          Lie{"instrument count", song + 787, 0xFF, false},
          Lie{"song name length", expansionOffset(b) + 48, 0xFFFFFFFF, false}}) {
        auto bad = b;
        if (lie.word)
            putU16(bad, lie.at, static_cast<std::uint16_t>(lie.value));
        else if (lie.at == song + 787)
            bad[lie.at] = static_cast<std::uint8_t>(lie.value);
        else
            putU32(bad, lie.at, lie.value);
        const std::string error = loadError(bad);
        // Either the lie is caught, or (a longer name) harmlessly cut short.
        if (error != "(loaded)")
            EXPECT_EQ(error, readError) << lie.what;
        else
            EXPECT_STREQ(lie.what, "song name length");
    }
}

TEST_F(ModuleFormat, PackedSampleCannotClaimMoreThanTheFileCouldHold) {
    auto module = smallModule();
    module->song(0)->block(0)->note(0, 0) = {1, 1};
    module->setSampleData(0, std::make_unique<SampleData>(100, false, true));
    auto b = saved(*module, SaveOptions{true, true, false, 2});
    const std::size_t sample = getU32(b, getU32(b, 24));
    // The frame count is patched after saving, so the packed stream behind it is only as long as a
    // 100-frame sample needs.
    putU32(b, sample, 0xFFFFFFF0); // 2 G frames from a stream of a few bytes
    EXPECT_EQ(loadError(b), "Read error accessing file \"test.srx\".");
}

TEST_F(ModuleFormat, AFailedLoadLeavesTheCurrentModule) {
    auto current = test::makeRichModule();
    const Module* before = current.get();
    test::TempFile file;
    // A valid magic followed by too few bytes, so loading fails after the file is recognised.
    file.write({'Q', 'X', 'D', '3', 0, 0});
    EXPECT_THROW(loadModuleInto(current, file.path()), SX_Error_File);
    // The unique_ptr still holds the same module, so a failed load does not replace or reset it.
    EXPECT_EQ(current.get(), before);
    saveModuleFile(*test::makeRichModule(), file.path(), SaveOptions{true, true, false, 0, true});
    loadModuleInto(current, file.path());
    // A successful load replaces the held module.
    EXPECT_NE(current.get(), before);
}

// ---- texts --------------------------------------------------------------

TEST_F(ModuleFormat, NamesKeepEveryByteValueThroughLoadDumpAndSave) {
    // Names made of every byte value but zero, as a file written with the
    // Windows ANSI code page holds them.
    std::string all;
    // Byte values 1..255, 255 characters in all.
    for (int value = 1; value < 256; ++value)
        all.push_back(static_cast<char>(value));
    auto module = smallModule();
    // 40-byte names: slot * 40 < 255 gives slots 0..6, and slot 6 gets the last 15 bytes.
    for (int slot = 0; slot * 40 < static_cast<int>(all.size()); ++slot)
        module->instrument(slot).setName(
            textFromCodePage1252(std::string_view(all).substr(slot * 40u, 40)));
    module->currentSong().setName(textFromCodePage1252(all));
    module->currentSong().setTrackName(0, textFromCodePage1252(all.substr(0, 80)));
    module->currentSong().playingSequence(0)->setName(textFromCodePage1252(all.substr(100, 31)));
    module->setAnnotationShort(textFromCodePage1252(all.substr(200)));

    const std::vector<std::uint8_t> first = saved(*module);
    const std::string bytes(first.begin(), first.end());
    EXPECT_NE(bytes.find(all), std::string::npos);                // the song name, byte for byte
    EXPECT_NE(bytes.find(all.substr(40, 40)), std::string::npos); // an instrument name

    const LoadedModule loaded = loadBytes(first);
    EXPECT_EQ(loaded.module->currentSong().name(), module->currentSong().name());
    EXPECT_EQ(loaded.module->instrument(1).name(), module->instrument(1).name());
    // Saving the loaded module again must give the same bytes, so converting from code page 1252
    // and back loses nothing.
    EXPECT_EQ(saved(*loaded.module), first);
    const auto dump = dumpModule(*loaded.module);
    // Slot 5 holds bytes 200..239 of all, the name set by the loop above.
    EXPECT_EQ(dump["instruments"][5]["name"], textFromCodePage1252(all.substr(200, 40)));
}

TEST_F(ModuleFormat, ADumpIsLaidOutAsTheJsonLibraryWouldAndNeverFailsOnText) {
    auto module = test::makeRichModule();
    // A field the model does not check: any bytes at all.
    module->currentSong().effectGroups().get(0)->name = "\xE9\xFF\x01\"";
    std::ostringstream out;
    writeModuleDump(out, *module, {"a warning"});
    const auto parsed = nlohmann::ordered_json::parse(out.str());
    // Parsing and dumping again with an indent of 2 must reproduce the text exactly, which fixes
    // the dump's layout and key order.
    EXPECT_EQ(out.str(), parsed.dump(2));
    // Each of these bytes comes out as the code point with the same value, so bytes that are not
    // valid UTF-8 never make the dump fail.
    EXPECT_EQ(parsed["songs"][0]["effectGroups"][0]["name"], "\u00E9\u00FF\u0001\"");
}

} // namespace
} // namespace sx
