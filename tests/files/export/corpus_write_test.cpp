// Every MOD, XM and IT module of the corpus, written back in its own format,
// reads again as the same song: notes, instruments, commands, sequence,
// sample data and loops; where a command comes back otherwise, the report
// names its place.

#include "files/export/tracker_writer.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace sx::test {
namespace {

const std::filesystem::path kCorpus = "../shared/corpus";

std::optional<TrackerFormat> formatOf(const std::string& name) {
    if (name.starts_with("mod_")) return TrackerFormat::Mod;
    if (name.starts_with("xm_")) return TrackerFormat::Xm;
    if (name.starts_with("it_")) return TrackerFormat::It;
    return std::nullopt;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The commands of a cell on all its pages, in order: a command may come
// back on another page (the importers place the columns where they go).
std::vector<CommandCell> commandsAt(const Block& block, int line, int track) {
    std::vector<CommandCell> cells;
    for (int page = 0; page < block.pages(); ++page)
        if (block.command(line, track, page) != CommandCell{})
            cells.push_back(block.command(line, track, page));
    std::sort(cells.begin(), cells.end(), [](const CommandCell& a, const CommandCell& b) {
        return std::tie(a.command, a.levelHigh, a.levelLow) <
               std::tie(b.command, b.levelHigh, b.levelLow);
    });
    return cells;
}

bool reported(const ExportReport& report, std::size_t block, int line, int track) {
    for (const LostItem& item : report.items())
        if (item.place.block == block && item.place.track == track && item.place.line &&
            *item.place.line <= line && line <= *item.place.line + item.moreLines * 64)
            return true;
    return false;
}

// XM keeps pans on the samples, and the importer places pan commands where
// notes name them; pans of samples no note plays can change where it
// places them, never the pan a note plays at.
std::vector<CommandCell> withoutPans(std::vector<CommandCell> cells) {
    std::erase_if(cells, [](const CommandCell& c) { return c.command == cmd::TrackPan; });
    return cells;
}

void expectSameSong(const Song& a, const Song& b, TrackerFormat format,
                    const ExportReport& report) {
    ASSERT_EQ(a.blockCount(), b.blockCount());
    EXPECT_EQ(a.playingSequence(0)->entries(), b.playingSequence(0)->entries());
    EXPECT_EQ(a.tempo(), b.tempo());
    EXPECT_EQ(a.ticksPerLine(), b.ticksPerLine());
    EXPECT_EQ(a.channels(), b.channels());
    EXPECT_EQ(a.volumeAdjust(), b.volumeAdjust());
    EXPECT_EQ(a.masterVolume(), b.masterVolume());
    if (format != TrackerFormat::Xm) {
        for (int track = 0; track < static_cast<int>(a.channels()); ++track)
            EXPECT_EQ(a.trackPan(track), b.trackPan(track)) << "track " << track;
    }
    for (std::size_t i = 0; i < a.blockCount(); ++i) {
        const Block& x = *a.block(i);
        const Block& y = *b.block(i);
        ASSERT_EQ(x.lines(), y.lines()) << "block " << i;
        ASSERT_EQ(x.tracks(), y.tracks()) << "block " << i;
        for (int line = 0; line < x.lines(); ++line)
            for (int track = 0; track < x.tracks(); ++track) {
                ASSERT_EQ(x.note(line, track), y.note(line, track))
                    << "block " << i << " line " << line << " track " << track;
                auto before = commandsAt(x, line, track), after = commandsAt(y, line, track);
                if (format == TrackerFormat::Xm) {
                    before = withoutPans(before);
                    after = withoutPans(after);
                }
                if (before != after) {
                    EXPECT_TRUE(reported(report, i, line, track))
                        << "block " << i << " line " << line << " track " << track;
                }
            }
    }
}

void expectSameInstruments(const Module& a, const Module& b) {
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const Instrument& x = a.instrument(slot);
        const Instrument& y = b.instrument(slot);
        EXPECT_EQ(x.name(), y.name());
        EXPECT_EQ(x.volume(), y.volume());
        EXPECT_EQ(x.transpose(), y.transpose());
        EXPECT_EQ(x.finetune(), y.finetune());
        EXPECT_EQ(x.flags(), y.flags());
        if (x.flag(instflag::Loop)) { // MOD writes "no loop" as a loop of one word
            EXPECT_EQ(x.loopStart(), y.loopStart());
            EXPECT_EQ(x.loopLength(), y.loopLength());
        }
        EXPECT_TRUE(x.envelopes() == y.envelopes());
        const SampleData* s = a.sampleData(slot);
        const SampleData* t = b.sampleData(slot);
        ASSERT_EQ(s == nullptr, t == nullptr);
        if (s != nullptr) {
            EXPECT_TRUE(s->equals(*t));
        }
    }
}

TEST(CorpusWrite, EveryTrackerModuleWrittenInItsOwnFormatReadsAgainAsTheSameSong) {
    if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    SinkScope messages;
    registerTrackerImporters();
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        const std::string name = entry.path().filename().string();
        const auto format = formatOf(name);
        if (!format) continue;
        SCOPED_TRACE(name);
        const LoadedModule source = loadModuleFromMemory(name, readFile(entry.path()));
        const TrackerFile file = writeTrackerModule(*source.module, *format);
        LoadedModule again;
        ASSERT_NO_THROW(again = loadModuleFromMemory(name, file.bytes));
        expectSameSong(source.module->currentSong(), again.module->currentSong(), *format,
                       file.report);
        expectSameInstruments(*source.module, *again.module);
        ++written;
    }
    EXPECT_GE(written, 20);
}

} // namespace
} // namespace sx::test
