// Instrument envelopes in our module format: the table the ExpansionRecord's
// tag names, what readers that do not know it do, and tables that lie.
// (Saving and loading them back in every save variant is the round trip's:
// the rich module carries envelopes.)

#include "app/errors.h"
#include "cli/module_dump.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "module_fixtures.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using test::getU32;
using test::putU32;

constexpr std::uint32_t kEnvelopeTag = 0xA0000045;
const std::vector<std::string> kMayNotPlay = {
    "File contains unknown information.\nIt may not play properly."};

std::vector<std::uint8_t> saved(const Module& module) {
    test::TempFile file;
    saveModuleFile(module, file.path(), SaveOptions{});
    return file.bytes();
}

LoadedModule loadBytes(const std::vector<std::uint8_t>& bytes) {
    return loadModuleFromMemory("test.srx", bytes);
}

// One song, one note of instrument 1, whose slot holds a sample.
std::unique_ptr<Module> oneInstrument(const InstrumentEnvelopes& envelopes) {
    auto module = std::make_unique<Module>();
    module->currentSong().block(0)->note(0, 0) = {37, 1};
    module->setSampleData(0, std::make_unique<SampleData>(100, false, false));
    module->instrument(0).setName("enveloped");
    module->instrument(0).setEnvelopes(envelopes);
    return module;
}

InstrumentEnvelopes someEnvelopes() {
    InstrumentEnvelopes envelopes;
    const EnvelopePoint points[] = {{0, 64}, {10, 32}, {20, 0}};
    envelopes.volume.setPoints(points);
    envelopes.volume.setOn(true);
    envelopes.volume.setSustain({true, 1, 1});
    envelopes.fadeOut = 512;
    return envelopes;
}

// Where the expansion's tag list holds the envelope tag (0 when it has none).
std::size_t envelopeTagAt(const std::vector<std::uint8_t>& b) {
    for (std::size_t at = getU32(b, 32) + 76; getU32(b, at) != 0; at += 8)
        if (getU32(b, at) == kEnvelopeTag) return at;
    return 0;
}

// The file with `table` appended and the envelope tag pointing at it.
std::vector<std::uint8_t> withTable(std::vector<std::uint8_t> b,
                                    const std::vector<std::uint8_t>& table) {
    const std::size_t tag = envelopeTagAt(b);
    if (b.size() % 2 != 0) b.push_back(0);
    putU32(b, tag + 4, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

// A big-endian table built field by field.
struct Table {
    Table() { b('S').b('X').b('E').b('N'); }
    std::vector<std::uint8_t> bytes;
    Table& b(unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Table& w(unsigned v) { return b(v >> 8).b(v & 0xFF); }
};

TEST(EnvelopeFormat, OnlyModulesWithEnvelopesGetTheTable) {
    test::SinkScope sinks;
    const auto plain = saved(*oneInstrument({}));
    EXPECT_EQ(envelopeTagAt(plain), 0u);
    EXPECT_EQ(std::string(plain.begin(), plain.end()).find("SXEN"), std::string::npos);

    const auto b = saved(*oneInstrument(someEnvelopes()));
    const std::size_t tag = envelopeTagAt(b);
    ASSERT_NE(tag, 0u);
    const std::size_t table = getU32(b, tag + 4);
    EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(table),
                          b.begin() + static_cast<std::ptrdiff_t>(table + 4)),
              "SXEN");
    const LoadedModule loaded = loadBytes(b);
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_EQ(loaded.module->instrument(0).envelopes(), someEnvelopes());
}

// A reader that does not know the tag (any reader before this table) sees
// an unknown tag with the warn bit: it loads everything else and says so.
TEST(EnvelopeFormat, AReaderThatDoesNotKnowTheTagLoadsTheRestAndWarns) {
    test::SinkScope sinks;
    const auto original = test::makeRichModule();
    auto b = saved(*original);
    const std::size_t tag = envelopeTagAt(b);
    ASSERT_NE(tag, 0u);
    putU32(b, tag, kEnvelopeTag + 1); // a tag this reader does not know either
    const LoadedModule loaded = loadBytes(b);
    EXPECT_EQ(loaded.warnings.items(), kMayNotPlay);

    for (int slot = 0; slot < Module::kSlots; ++slot) {
        original->instrument(slot).setEnvelopes({});
        original->instrument(slot).setNoteBehaviour({});
    }
    EXPECT_EQ(dumpModule(*loaded.module), dumpModule(*original));
}

TEST(EnvelopeFormat, LaterLayoutsAreSkippedAndLaterFieldsIgnored) {
    test::SinkScope sinks;
    const auto b = saved(*oneInstrument(someEnvelopes()));

    Table newer;
    newer.w(2).w(0);
    const LoadedModule skipped = loadBytes(withTable(b, newer.bytes));
    EXPECT_EQ(skipped.warnings.items(), kMayNotPlay);
    EXPECT_TRUE(skipped.module->instrument(0).envelopes().isDefault());

    // A record longer than this reader knows, an envelope kind it does not
    // know, a record for a slot that does not exist: all passed over.
    Table later;
    later.w(1).w(2);
    later.w(10 + 8 + 4 + 8 + 4 + 6).b(0).b(2).w(300).b(1).b(4).b(32).b(0).w(7);
    later.b(9).b(1).b(0).b(0).b(0).b(0).b(1).b(0).w(5).b(9).b(0);  // kind 9
    later.b(0).b(1).b(0).b(0).b(0).b(0).b(1).b(0).w(0).b(40).b(0); // volume
    later.w(0xBEEF).w(0xBEEF).w(0xBEEF);                           // later fields
    later.w(10).b(200).b(0).w(1).b(0).b(0).b(0).b(0).w(0);         // slot 200
    const LoadedModule loaded = loadBytes(withTable(b, later.bytes));
    EXPECT_TRUE(loaded.warnings.empty());
    const InstrumentEnvelopes& e = loaded.module->instrument(0).envelopes();
    EXPECT_EQ(e.fadeOut, 300);
    EXPECT_EQ(e.vibrato, (AutoVibrato{VibratoWave::Square, 4, 32, 7}));
    ASSERT_EQ(e.volume.count(), 1);
    EXPECT_EQ(e.volume.point(0), (EnvelopePoint{0, 40}));
    EXPECT_TRUE(e.volume.on());
    EXPECT_TRUE(e.panning.isDefault());
}

// New-note action, duplicate check, filter and the two envelope switches
// ride in the same records, after the envelopes: a slot with nothing else
// gets a record of its own, and values past their ranges read as defaults.
TEST(EnvelopeFormat, NoteBehaviourRidesInTheRecordsAfterTheEnvelopes) {
    test::SinkScope sinks;
    auto module = oneInstrument({});
    const NoteBehaviour behaviour{
        NewNoteAction::NoteOff, DuplicateCheck::Note, DuplicateAction::NoteFade, 7, 0x20, 0x7F};
    module->instrument(0).setNoteBehaviour(behaviour);
    const auto b = saved(*module);
    ASSERT_NE(envelopeTagAt(b), 0u);
    const LoadedModule loaded = loadBytes(b);
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_EQ(loaded.module->instrument(0).noteBehaviour(), behaviour);
    EXPECT_TRUE(loaded.module->instrument(0).envelopes().isDefault());

    Table odd;
    odd.w(1).w(1);
    odd.w(10 + 8).b(0).b(0).w(0).b(0).b(0).b(0).b(0).w(0);
    odd.b(9).b(4).b(3).b(1).b(0x80).b(0xFE).b(0x03).b(0);
    const LoadedModule mended = loadBytes(withTable(b, odd.bytes));
    const NoteBehaviour& read = mended.module->instrument(0).noteBehaviour();
    EXPECT_EQ(read.newNote, NewNoteAction::Cut);
    EXPECT_EQ(read.duplicateCheck, DuplicateCheck::Off);
    EXPECT_EQ(read.duplicateAction, DuplicateAction::Cut);
    EXPECT_EQ(read.group, 1);
    EXPECT_EQ(read.filterCutoff, NoteBehaviour::kFilterUnset);
    EXPECT_EQ(read.filterResonance, NoteBehaviour::kFilterUnset);
    EXPECT_TRUE(mended.module->instrument(0).envelopes().fadeAtEnd);
    EXPECT_TRUE(mended.module->instrument(0).envelopes().pitchIsFilter);
}

// A table that lies is skipped whole with a warning: the module loads with
// its notes and instruments, without the envelopes.
TEST(EnvelopeFormat, TablesThatLieAreSkippedWithAWarningAndOddValuesAreMended) {
    test::SinkScope sinks;
    const auto b = saved(*oneInstrument(someEnvelopes()));
    const auto header = [](unsigned records) {
        Table t;
        t.w(1).w(records);
        return t;
    };
    Table shortRecord = header(1);
    shortRecord.w(4).b(0).b(0).w(0);
    Table pointsPastRecord = header(1);
    pointsPastRecord.w(18).b(0).b(1).w(0).b(0).b(0).b(0).b(0).w(0);
    pointsPastRecord.b(0).b(1).b(0).b(0).b(0).b(0).b(25).b(0); // 25 points in no bytes
    Table envelopesPastRecord = header(1);
    envelopesPastRecord.w(10).b(0).b(3).w(0).b(0).b(0).b(0).b(0).w(0);
    // A good record for slot 0, then one that runs past the end.
    Table goodThenShort = header(2);
    goodThenShort.w(10).b(0).b(0).w(300).b(0).b(0).b(0).b(0).w(0);
    goodThenShort.w(200).b(0);
    Table moreRecordsThanBytes = header(60000);
    auto pastEnd = b;
    putU32(pastEnd, envelopeTagAt(b) + 4, 0x7FFFFFF0);
    const std::vector<std::string> damaged = {
        "The instruments' envelopes in this file are damaged.\n"
        "The module was loaded without them."};
    for (const auto& [what, bytes] :
         {std::pair{"short record", withTable(b, shortRecord.bytes)},
          std::pair{"points", withTable(b, pointsPastRecord.bytes)},
          std::pair{"envelopes", withTable(b, envelopesPastRecord.bytes)},
          std::pair{"good, then short", withTable(b, goodThenShort.bytes)},
          std::pair{"records", withTable(b, moreRecordsThanBytes.bytes)},
          std::pair{"past the end", pastEnd}}) {
        SCOPED_TRACE(what);
        const LoadedModule loaded = loadBytes(bytes);
        EXPECT_EQ(loaded.warnings.items(), damaged);
        EXPECT_TRUE(loaded.module->instrument(0).envelopes().isDefault());
        EXPECT_EQ(loaded.module->instrument(0).name(), "enveloped");
        EXPECT_EQ(loaded.module->currentSong().block(0)->note(0, 0), (NoteCell{37, 1}));
    }

    // Values out of range, ticks going back and markers past the points
    // are made sound rather than refused.
    Table odd = header(1);
    odd.w(10 + 8 + 12).b(0).b(1).w(0).b(77).b(0).b(0).b(0).w(0);
    odd.b(1).b(0x07).b(9).b(1).b(2).b(200).b(3).b(0);
    odd.w(5).b(0x7F).b(0).w(5).b(0x80).b(0).w(2).b(10).b(0);
    const LoadedModule loaded = loadBytes(withTable(b, odd.bytes));
    const InstrumentEnvelopes& e = loaded.module->instrument(0).envelopes();
    EXPECT_EQ(e.vibrato.wave, VibratoWave::Sine);
    const std::vector<EnvelopePoint> points(e.panning.points().begin(), e.panning.points().end());
    EXPECT_EQ(points, (std::vector<EnvelopePoint>{{5, 32}, {6, -32}, {7, 10}}));
    EXPECT_EQ(e.panning.sustain(), (EnvelopeSpan{true, 2, 2}));
    EXPECT_EQ(e.panning.loop(), (EnvelopeSpan{true, 2, 2}));
}

} // namespace
} // namespace sx
