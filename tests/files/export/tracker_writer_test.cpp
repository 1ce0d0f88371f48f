// Small songs written as MOD, XM and IT and read back: each command maps to
// the format's effect and back, long and short blocks become patterns, the
// sequence's commands become jumps, and what a format cannot hold is
// reported where it is.

#include "files/export/tracker_writer.h"
#include "files/import/import_support.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sx::test {
namespace {

constexpr TrackerFormat kFormats[] = {TrackerFormat::Mod, TrackerFormat::Xm, TrackerFormat::It};

class TrackerWriter : public ::testing::Test {
protected:
    void SetUp() override { registerTrackerImporters(); }

    // A module of one song: one block of `lines` × `tracks`, a looping
    // 8-bit sample in slot 0 played on line 0 of track 0.
    static std::unique_ptr<Module> song(int lines = 64, int tracks = 4) {
        auto module = std::make_unique<Module>();
        Song& song = module->currentSong();
        song.block(0)->resize(lines, tracks);
        song.setChannels(tracks);
        song.setFlag(songflag::Stereo, true);
        song.setFlag(songflag::NoSlidesOnFirstTick, true);
        auto data = std::make_unique<SampleData>(1000, false, false);
        for (std::uint32_t frame = 0; frame < data->length(); ++frame)
            data->setValue(
                frame, 0,
                static_cast<std::int16_t>(std::lround(std::sin(frame * 0.1) * 100) * 256));
        Instrument& instrument = module->instrument(0);
        instrument.setName("Sine");
        instrument.setVolume(127);
        module->setSampleData(0, std::move(data));
        module->setLoop(0, 200, 600, true);
        song.block(0)->note(0, 0) = NoteCell{37, 1};
        return module;
    }

    static LoadedModule writeAndRead(const Module& module, TrackerFormat format,
                                     ExportReport* report = nullptr) {
        TrackerFile file = writeTrackerModule(module, format);
        if (report != nullptr) *report = file.report;
        return loadModuleFromMemory("written", file.bytes);
    }

    static bool reports(const ExportReport& report, std::string_view text) {
        return std::any_of(report.items().begin(), report.items().end(), [&](const LostItem& item) {
            return item.what.find(text) != std::string::npos;
        });
    }

    SinkScope messages;
};

// The commands of a cell on all its pages.
std::vector<CommandCell> commandsAt(const Block& block, int line, int track) {
    std::vector<CommandCell> cells;
    for (int page = 0; page < block.pages(); ++page)
        if (block.command(line, track, page) != CommandCell{})
            cells.push_back(block.command(line, track, page));
    return cells;
}

struct CommandCase {
    const char* name;
    CommandCell written;
    // What each format reads back (MOD, XM, IT); none: lost or dropped.
    std::optional<CommandCell> read[3];
};

constexpr CommandCell cell(std::uint8_t command, std::uint8_t high, std::uint8_t low = 0) {
    return CommandCell{command, high, low, 0};
}

TEST_F(TrackerWriter, CommandsMapToEachFormatsEffectsAndBack) {
    const CommandCase cases[] = {
        {"arpeggio",
         cell(0x00, 0, 0x37),
         {cell(0x00, 0, 0x37), cell(0x00, 0, 0x37), cell(0x00, 0, 0x37)}},
        {"slide up", cell(0x01, 0x10), {cell(0x01, 0x10), cell(0x01, 0x10), cell(0x01, 0x10)}},
        {"portamento", cell(0x03, 0x08), {cell(0x03, 0x08), cell(0x03, 0x08), cell(0x03, 0x08)}},
        {"vibrato", cell(0x14, 0x46), {cell(0x14, 0x46), cell(0x14, 0x46), cell(0x14, 0x46)}},
        {"ticks per line",
         cell(0x09, 0x03),
         {cell(0x09, 0x03), cell(0x09, 0x03), cell(0x09, 0x03)}},
        {"set volume", cell(0x0C, 0x7F), {cell(0x0C, 0x7F), cell(0x0C, 0x7F), cell(0x0C, 0x7F)}},
        {"volume slide", cell(0x0D, 0x04), {cell(0x0D, 0x04), cell(0x0D, 0x04), cell(0x0D, 0x04)}},
        {"tempo", cell(0x0F, 150), {cell(0x0F, 150), cell(0x0F, 150), cell(0x0F, 150)}},
        {"fine slide", cell(0x11, 0x03), {cell(0x11, 0x03), cell(0x11, 0x03), cell(0x11, 0x03)}},
        {"block loop", cell(0x16, 0x02), {cell(0x16, 0x02), cell(0x16, 0x02), cell(0x16, 0x02)}},
        {"offset",
         cell(0x19, 0, 0x20),
         {cell(0x19, 0, 0x20), cell(0x19, 0, 0x20), cell(0x19, 0, 0x20)}},
        {"fine volume up",
         cell(0x1A, 0x05),
         {cell(0x1A, 0x05), cell(0x1A, 0x05), cell(0x1A, 0x05)}},
        {"block delay", cell(0x1E, 0x02), {cell(0x1E, 0x02), cell(0x1E, 0x02), cell(0x1E, 0x02)}},
        // IT's note delay and retrigger (SD, Q) are written; our importer
        // does not read them yet.
        {"retrigger", cell(0x1F, 0x03), {cell(0x1F, 0x03), cell(0x1F, 0x03), std::nullopt}},
        {"hold and decay", cell(0x08, 0x26), {cell(0x08, 0x26), std::nullopt, std::nullopt}},
        {"pan", cell(0x2E, 0xF0), {std::nullopt, cell(0x2E, 0xF0), cell(0x2E, 0xF0)}},
        {"filter sweep", cell(0x23, 0x40, 0x08), {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (std::size_t f = 0; f < 3; ++f) {
        const TrackerFormat format = kFormats[f];
        for (const CommandCase& c : cases) {
            SCOPED_TRACE(std::string(trackerFormatName(format)) + ": " + c.name);
            auto module = song();
            module->currentSong().block(0)->command(2, 1, 0) = c.written;
            ExportReport report;
            const LoadedModule read = writeAndRead(*module, format, &report);
            const std::vector<CommandCell> back =
                commandsAt(*read.module->currentSong().block(0), 2, 1);
            if (c.read[f]) {
                ASSERT_EQ(back.size(), 1u);
                EXPECT_EQ(back[0], *c.read[f]);
            } else {
                EXPECT_TRUE(back.empty());
            }
            // A command that does not come back is reported, unless the
            // format holds it and only our importer drops it.
            if (!c.read[f] && !(format == TrackerFormat::It && c.written.command == 0x1F)) {
                EXPECT_TRUE(std::any_of(report.items().begin(), report.items().end(),
                                        [](const LostItem& item) { return item.place.line == 2; }))
                    << "nothing reported";
            }
        }
    }
}

TEST_F(TrackerWriter, ACellHoldingMoreCommandsThanTheFormatHasColumnsReportsTheRest) {
    auto module = song();
    Block& block = *module->currentSong().block(0);
    block.setPages(3);
    block.command(4, 0, 0) = cell(0x0C, 0x40);
    block.command(4, 0, 1) = cell(0x01, 0x02);
    block.command(4, 0, 2) = cell(0x14, 0x46);
    for (const TrackerFormat format : kFormats) {
        SCOPED_TRACE(std::string(trackerFormatName(format)));
        ExportReport report;
        const LoadedModule read = writeAndRead(*module, format, &report);
        const std::size_t columns = format == TrackerFormat::Mod ? 1 : 2;
        EXPECT_EQ(commandsAt(*read.module->currentSong().block(0), 4, 0).size(), columns);
        const auto atTheCell =
            std::count_if(report.items().begin(), report.items().end(), [](const LostItem& item) {
                return item.place.line == 4 && item.place.track == 0 &&
                       item.what.find("no room") != std::string::npos;
            });
        EXPECT_EQ(static_cast<std::size_t>(atTheCell), 3 - columns);
    }
}

TEST_F(TrackerWriter, LongBlocksAreCutIntoPatternsAndShortOnesEndWithABreak) {
    // XM holds 256 rows, IT 200; a MOD pattern is always 64.
    auto module = song(300, 2);
    Song& s = module->currentSong();
    s.block(0)->note(299, 1) = NoteCell{49, 1};
    s.appendBlock(std::make_unique<Block>(32, 2, 1));
    s.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(1)};
    const struct {
        TrackerFormat format;
        std::vector<int> lines;
    } cases[] = {{TrackerFormat::Xm, {256, 44, 32}}, {TrackerFormat::It, {200, 100, 32}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(trackerFormatName(c.format)));
        const LoadedModule read = writeAndRead(*module, c.format);
        const Song& back = read.module->currentSong();
        ASSERT_EQ(back.playingSequence(0)->count(), 3u);
        std::vector<int> lines;
        for (const SequenceEntry& entry : back.playingSequence(0)->entries())
            lines.push_back(back.block(entry.value)->lines());
        EXPECT_EQ(lines, c.lines);
        const Block& second = *back.block(back.playingSequence(0)->entries()[1].value);
        EXPECT_EQ(second.note(299 - c.lines[0], 1), (NoteCell{49, 1}));
    }

    // MOD: the 32-line block plays its 32 lines, then breaks to the next.
    auto shortSong = song(32, 4);
    const LoadedModule mod = writeAndRead(*shortSong, TrackerFormat::Mod);
    const Block& padded = *mod.module->currentSong().block(0);
    EXPECT_EQ(padded.lines(), 64);
    bool breaks = false;
    for (int track = 0; track < padded.tracks(); ++track)
        breaks = breaks || padded.command(31, track, 0) == cell(0x0F, 0x00);
    EXPECT_TRUE(breaks);
}

TEST_F(TrackerWriter, AGoToPositionBecomesTheRestartOrAJumpAtTheEndOfTheBlockBefore) {
    auto module = song(64, 2);
    Song& s = module->currentSong();
    s.appendBlock(std::make_unique<Block>(64, 2, 1));
    s.playingSequence(0)->entries() = {SequenceEntry::block(0), SequenceEntry::block(1),
                                       SequenceEntry::gotoPosition(1)};
    // XM keeps it as the restart position, which reads back as the entry.
    const LoadedModule xm = writeAndRead(*module, TrackerFormat::Xm);
    EXPECT_EQ(xm.module->currentSong().playingSequence(0)->entries(),
              s.playingSequence(0)->entries());
    // IT and MOD end the last pattern with a jump to the order of position 1.
    for (const TrackerFormat format : {TrackerFormat::It, TrackerFormat::Mod}) {
        SCOPED_TRACE(std::string(trackerFormatName(format)));
        const LoadedModule read = writeAndRead(*module, format);
        const Song& back = read.module->currentSong();
        const auto& entries = back.playingSequence(0)->entries();
        ASSERT_EQ(entries.size(), 2u);
        const Block& last = *back.block(entries[1].value);
        bool jumps = false;
        for (int track = 0; track < last.tracks(); ++track)
            for (const CommandCell& c : commandsAt(last, 63, track))
                jumps = jumps || c == cell(0x0B, 1);
        EXPECT_TRUE(jumps);
    }
}

TEST_F(TrackerWriter, WhatAFormatCannotHoldIsReportedWhereItIs) {
    auto module = song(64, 40);
    Song& s = module->currentSong();
    s.block(0)->note(5, 35) = NoteCell{37, 1};
    module->instrument(1).setName("Organ");
    module->instrument(1).setMidiChannel(3);
    s.block(0)->note(6, 1) = NoteCell{37, 2};
    s.block(0)->note(7, 2) = NoteCell{100, 1}; // beyond MOD's three octaves
    module->appendSong();

    ExportReport report;
    const LoadedModule read = writeAndRead(*module, TrackerFormat::Mod, &report);
    EXPECT_EQ(read.module->currentSong().channels(), 32u);
    const auto& items = report.items();
    const auto has = [&](std::optional<int> track, std::string_view text) {
        return std::any_of(items.begin(), items.end(), [&](const LostItem& item) {
            return item.place.track == track && item.what.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(35, "beyond the 32 channels"));
    EXPECT_FALSE(has(36, "beyond the 32 channels")); // empty tracks lose nothing
    EXPECT_TRUE(has(std::nullopt, "instrument 02: a MIDI instrument"));
    EXPECT_TRUE(has(2, "moved by octaves"));
    EXPECT_TRUE(has(std::nullopt, "a song other than the current one"));
    for (const std::string& line : report.lines())
        EXPECT_TRUE(line.starts_with("lost: song ")) << line;
}

// A MOD begins with its title: one that begins as another kind of file
// would make the loader take the MOD for that.
TEST_F(TrackerWriter, AModWhoseTitleBeginsAsAnotherFileStillReadsAsAMod) {
    for (const char* title :
         {"PP20 remix", "SonorixCmpr0", "IMPM", "QXD3 song", "Extended Module: x"}) {
        SCOPED_TRACE(title);
        auto module = song();
        module->currentSong().setName(title);
        ExportReport report;
        LoadedModule read;
        ASSERT_NO_THROW(read = writeAndRead(*module, TrackerFormat::Mod, &report));
        EXPECT_EQ(read.module->currentSong().block(0)->note(0, 0), (NoteCell{37, 1}));
        EXPECT_TRUE(reports(report, "the song's name"));
    }
}

TEST_F(TrackerWriter, TheSongsLevelIsCarriedByTheFormatsOwnFieldsOrTheSamples) {
    // Eight channels at 100 %: XM and MOD read them back at 200 %, so the
    // samples are written at half their values; IT keeps them and says so
    // with its mix volume.
    auto module = song(64, 8);
    const std::int16_t peak = 100 * 256;
    for (const TrackerFormat format : kFormats) {
        SCOPED_TRACE(std::string(trackerFormatName(format)));
        const LoadedModule read = writeAndRead(*module, format);
        const Song& back = read.module->currentSong();
        const SampleData& data = *read.module->sampleData(0);
        std::int32_t loudest = 0;
        for (std::uint32_t frame = 0; frame < data.length(); ++frame)
            loudest = std::max(loudest, std::abs(static_cast<std::int32_t>(data.value(frame, 0))));
        // What a voice at full volume plays at, relative to the source's
        // (IT's song has as many channels as its patterns use).
        const auto share = [](const Song& s) {
            return s.volumeAdjust() / static_cast<double>(trackerMixLevel(
                                          s.channels(), s.flag(songflag::Stereo), false, 1.0));
        };
        const double level = share(back) * loudest / (share(module->currentSong()) * peak);
        EXPECT_NEAR(level, 1.0, 0.02);
        if (format == TrackerFormat::It) {
            EXPECT_EQ(loudest, peak);
        }
    }
}

TEST_F(TrackerWriter, LevelingOfAnImportIsTakenOffBeforeWriting) {
    auto module = song(64, 4);
    const TrackerFile plain = writeTrackerModule(*module, TrackerFormat::Xm);
    Song& s = module->currentSong();
    s.setLeveling({100, 250});
    s.setVolumeAdjust(250);
    EXPECT_EQ(writeTrackerModule(*module, TrackerFormat::Xm).bytes, plain.bytes);
}

} // namespace
} // namespace sx::test
