// Every tracker module of the corpus imports, and the model agrees with the
// header facts the manifest lists wherever the import makes them certain.

#include "import_test_support.h"
#include "model/module.h"

#include <gtest/gtest.h>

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
};

Counts sampleCounts(const Module& module) {
    Counts counts;
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        const SampleData* data = module.sampleData(slot);
        if (data == nullptr) continue;
        ++counts.withData;
        if (data->sixteenBit()) ++counts.sixteenBit;
    }
    return counts;
}

TEST(CorpusImport, EveryTrackerModuleImportsAndAgreesWithTheManifest) {
    if (!std::filesystem::exists(kCorpus / "MANIFEST.tsv"))
        GTEST_SKIP() << "corpus folder " << kCorpus << " is missing";
    int imported = 0;
    for (const Row& row : readManifest()) {
        const std::string& format = row.at("format");
        if (format != "MOD" && format != "S3M" && format != "XM" && format != "IT") continue;
        const std::string& name = row.at("file");
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = readFile(kCorpus / name);
        std::unique_ptr<Module> module;
        ASSERT_NO_THROW(module = importBytes(bytes, name));
        ++imported;
        const Song& song = module->currentSong();
        const std::size_t entries = song.playingSequence(0)->count();
        const Counts counts = sampleCounts(*module);

        EXPECT_EQ(song.channels(), static_cast<std::uint32_t>(number(row, "channels")));
        EXPECT_EQ(static_cast<int>(song.blockCount()), number(row, "patterns"));
        EXPECT_EQ(static_cast<int>(entries), number(row, "orders"));
        std::cout << name << " ch=" << song.channels() << " blocks=" << song.blockCount()
                  << " entries=" << entries << " data=" << counts.withData
                  << " 16=" << counts.sixteenBit << "\n";
    }
    EXPECT_EQ(imported, 27);
}

} // namespace
} // namespace sx::test
