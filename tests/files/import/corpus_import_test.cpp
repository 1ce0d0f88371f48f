// Every tracker module of the corpus imports, and the model agrees with the
// header facts the manifest lists wherever the import makes them certain.

#include "app/text.h"
#include "cli/module_dump.h"
#include "file_test_support.h"
#include "files/import/tracker_importers.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "import_render.h"
#include "import_test_support.h"
#include "model/module.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace sx::test {
namespace {

const std::filesystem::path kCorpus = "../shared/corpus";

using Row = std::map<std::string, std::string>;

std::vector<Row> readManifest() {
    std::ifstream in(kCorpus / "MANIFEST.tsv");
    std::vector<Row> rows;
    std::string line;
    std::vector<std::string> columns;
    const auto split = [](const std::string& text) {
        std::vector<std::string> cells;
        std::stringstream stream(text);
        std::string cell;
        while (std::getline(stream, cell, '\t'))
            cells.push_back(cell);
        return cells;
    };
    if (!std::getline(in, line)) return rows;
    columns = split(line);
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split(line);
        Row row;
        for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i)
            row[columns[i]] = cells[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

int number(const Row& row, const std::string& column) {
    const auto it = row.find(column);
    return it == row.end() || it->second.empty() ? -1 : std::stoi(it->second);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Counts {
    int withData = 0;
    int sixteenBit = 0;
    int stereo = 0;
};

Counts sampleCounts(const Module& module) {
    Counts counts;
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const SampleData* data = module.sampleData(slot);
        if (data == nullptr) continue;
        ++counts.withData;
        if (data->sixteenBit()) ++counts.sixteenBit;
        if (data->stereo()) ++counts.stereo;
    }
    return counts;
}

// Every text of a dump as our format stores it: a character that code page
// 1252 does not have (a DOS tracker's box drawing, a Greek letter) comes
// back as '?'.
void asStored(nlohmann::ordered_json& json) {
    if (json.is_string()) {
        json = textFromCodePage1252(textToCodePage1252(json.get<std::string>()));
    } else if (json.is_structured()) {
        for (auto& item : json)
            asStored(item);
    }
}

// The dump of a module, with the per-track tables cut to the tracks our
// format stores (as many as the widest block has).
nlohmann::ordered_json comparableDump(const Module& module) {
    nlohmann::ordered_json dump = dumpModule(module);
    asStored(dump);
    for (std::size_t s = 0; s < module.songCount(); ++s) {
        int widest = 0;
        for (const Block& block : module.song(s)->blocks())
            widest = std::max(widest, block.tracks());
        auto& song = dump["songs"][s];
        for (const char* table : {"trackVolumes", "trackPans", "trackNames", "trackGroups"})
            song[table].erase(song[table].begin() + widest, song[table].end());
    }
    return dump;
}

class CorpusImport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kCorpus / "MANIFEST.tsv"))
            GTEST_SKIP() << "corpus folder " << kCorpus << " is missing";
        registerTrackerImporters();
    }
    SinkScope messages;
};

TEST_F(CorpusImport, EveryTrackerModuleLoadsAgreesWithTheManifestAndSurvivesConversion) {
    ScratchFolder scratch;
    int imported = 0;
    for (const Row& row : readManifest()) {
        const std::string& format = row.at("format");
        if (format != "MOD" && format != "S3M" && format != "XM" && format != "IT") continue;
        const std::string& name = row.at("file");
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = readFile(kCorpus / name);
        LoadedModule loaded;
        ASSERT_NO_THROW(loaded = loadModuleFromMemory(name, bytes)) << name;
        ++imported;
        const Module& module = *loaded.module;
        const Song& song = module.currentSong();
        const Counts counts = sampleCounts(module);

        // Header facts every importer carries over as they are.
        EXPECT_EQ(static_cast<int>(song.channels()), number(row, "channels"));
        EXPECT_EQ(static_cast<int>(song.blockCount()), number(row, "patterns"));
        const auto& entries = song.playingSequence(0)->entries();
        EXPECT_EQ(std::count_if(
                      entries.begin(), entries.end(),
                      [](const SequenceEntry& entry) { return entry.kind == SequenceKind::Block; }),
                  number(row, "orders"));
        EXPECT_EQ(counts.stereo, 0); // our importers keep tracker samples mono
        if (format == "XM") {
            // Samples that no key plays, or that find no slot, are left out.
            EXPECT_LE(counts.withData, number(row, "samples"));
            EXPECT_LE(counts.sixteenBit, number(row, "samples_16bit"));
        } else {
            EXPECT_EQ(counts.withData, number(row, "samples"));
            EXPECT_EQ(counts.sixteenBit, number(row, "samples_16bit"));
        }

        // Saved in our format and loaded back, the module is the same.
        const std::string converted = scratch.file(name + ".srx");
        SaveOptions options;
        options.skipOverwriteCheck = true;
        ASSERT_NO_THROW(saveModuleFile(module, converted, options));
        LoadedModule reloaded;
        ASSERT_NO_THROW(reloaded = loadModuleFile(converted));
        EXPECT_TRUE(comparableDump(*reloaded.module) == comparableDump(module));
    }
    EXPECT_EQ(imported, 27);
}

// Imported songs played as their authors wrote them: IT songs at their own
// volumes do not clip, XM songs place their channels, and a MOD that stops
// with F00 ends.
TEST_F(CorpusImport, ImportedSongsPlayAsWritten) {
    for (const Row& row : readManifest()) {
        const std::string& name = row.at("file");
        const bool it = row.at("format") == "IT";
        const bool pans = name == "xm_ri-li-data_jeu2.xm";
        const bool stops = name == "mod_bugsquish_adventures.mod";
        if (!it && !pans && !stops) continue;
        SCOPED_TRACE(name);
        LoadedModule loaded = loadModuleFromMemory(name, readFile(kCorpus / name));
        const Rendered rendered = renderSong(*loaded.module, it ? 300 : 600);
        if (it) {
            EXPECT_EQ(rendered.clipped(), 0u);
        }
        if (stops) {
            EXPECT_TRUE(rendered.ended);
        }
        if (pans) {
            ASSERT_EQ(rendered.channels, 2);
            std::size_t differing = 0;
            for (std::size_t i = 0; i + 1 < rendered.values.size(); i += 2)
                differing += rendered.values[i] != rendered.values[i + 1] ? 1 : 0;
            EXPECT_GT(differing, rendered.frames() / 2);
        }
    }
}

} // namespace
} // namespace sx::test
