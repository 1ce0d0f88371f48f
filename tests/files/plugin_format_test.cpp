// The module's plugins in our module format: chains, instruments and
// whatever a plugin stored come back as they were, a plugin no one has
// installed included, byte for byte; tables that lie end the load.
// (Real plugins playing what was saved: tests/plugins.)

#include "app/errors.h"
#include "files/module_loader.h"
#include "files/module_saver.h"
#include "module_fixtures.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

using test::getU32;
using test::putU32;

constexpr std::uint32_t kPluginTag = 0xA0000046;

std::vector<std::uint8_t> saved(const Module& module) {
    test::TempFile file;
    saveModuleFile(module, file.path(), SaveOptions{});
    return file.bytes();
}

LoadedModule loadBytes(const std::vector<std::uint8_t>& bytes) {
    return loadModuleFromMemory("test.srx", bytes);
}

PluginSettings plugin(std::string uri, std::vector<PluginControl> controls = {},
                      std::string state = {}) {
    PluginSettings p;
    p.uri = std::move(uri);
    p.controls = std::move(controls);
    p.state = std::move(state);
    return p;
}

// Two songs: the first with a master chain, chains on two groups and a
// plugin instrument; the second with a master chain of its own.
std::unique_ptr<Module> withPlugins() {
    auto module = std::make_unique<Module>();
    Song& first = module->currentSong();
    first.block(0)->note(0, 0) = {37, 2};
    first.effectGroups().append("Verb");
    first.masterChain().push_back(plugin("urn:test:limiter", {{"ceiling", -0.5f}}));
    first.effectGroups().get(0)->inserts.push_back(plugin("urn:test:eq"));
    auto& verb = first.effectGroups().get(1)->inserts;
    verb.push_back(plugin("urn:test:reverb", {{"size", 0.75f}, {"damp", 1e-3f}},
                          "<urn:sonorix:state> <urn:test:room> \"hall\" ."));
    verb.back().bypass = true;
    verb.back().preset = "Große Halle";
    verb.push_back(plugin("urn:test:delay"));
    module->instrument(1).setName("synth");
    module->instrument(1).setVolume(90);
    module->instrument(1).plugin() = plugin("urn:test:synth", {{"cutoff", 880.0f}}, "patch 7");
    Song& second = module->appendSong();
    second.masterChain().push_back(plugin("urn:test:tape"));
    return module;
}

TEST(PluginFormat, ChainsInstrumentsAndStatesRoundTripByteForByte) {
    const auto module = withPlugins();
    const std::vector<std::uint8_t> bytes = saved(*module);
    LoadedModule loaded = loadBytes(bytes);
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.text();
    const Module& back = *loaded.module;
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(back.song(s)->masterChain(), module->song(s)->masterChain()) << "song " << s;
        EXPECT_EQ(back.song(s)->effectGroups(), module->song(s)->effectGroups()) << "song " << s;
    }
    EXPECT_EQ(back.instrument(1).plugin(), module->instrument(1).plugin());
    EXPECT_EQ(back.kind(1), InstrumentKind::Plugin);
    // None of these plugins is installed anywhere: the module saves again as
    // it was read.
    EXPECT_EQ(saved(back), bytes);
}

TEST(PluginFormat, AModuleWithoutPluginsHasNoTable) {
    auto module = withPlugins();
    Song& first = module->currentSong();
    first.masterChain().clear();
    for (std::size_t g = 0; g < first.effectGroups().count(); ++g)
        first.effectGroups().get(g)->inserts.clear();
    module->song(1)->masterChain().clear();
    module->instrument(1).plugin().reset();
    const std::vector<std::uint8_t> bytes = saved(*module);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 2)
        ASSERT_NE(getU32(bytes, at), kPluginTag) << "at " << at;
}

// Where the first song's tag list holds the plugin tag.
std::size_t pluginTagAt(const std::vector<std::uint8_t>& b) {
    for (std::size_t at = getU32(b, 32) + 76; getU32(b, at) != 0; at += 8)
        if (getU32(b, at) == kPluginTag) return at;
    return 0;
}

TEST(PluginFormat, LaterFieldsOfARecordAreKeptAndAnUnknownLayoutIsSkipped) {
    auto module = std::make_unique<Module>();
    module->currentSong().masterChain().push_back(plugin("urn:test:one"));
    std::vector<std::uint8_t> bytes = saved(*module);
    const std::size_t tag = pluginTagAt(bytes);
    ASSERT_NE(tag, 0u);
    const std::size_t table = getU32(bytes, tag + 4);
    const std::size_t record = table + 8;
    // A later version's record, four bytes longer, in a copy of the table
    // at the end of the file.
    const std::uint32_t length = getU32(bytes, record);
    std::vector<std::uint8_t> longer(bytes.begin() + static_cast<std::ptrdiff_t>(table),
                                     bytes.begin() +
                                         static_cast<std::ptrdiff_t>(record + 4 + length));
    putU32(longer, 8, length + 4);
    const std::vector<std::uint8_t> extra = {1, 2, 3, 4};
    longer.insert(longer.end(), extra.begin(), extra.end());
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    putU32(bytes, tag + 4, static_cast<std::uint32_t>(bytes.size()));
    const std::size_t moved = bytes.size();
    bytes.insert(bytes.end(), longer.begin(), longer.end());
    LoadedModule later = loadBytes(bytes);
    ASSERT_EQ(later.module->currentSong().masterChain().size(), 1u);
    EXPECT_EQ(later.module->currentSong().masterChain()[0].laterFields, extra);

    bytes[moved + 5] = 9; // layout version 9
    LoadedModule unknown = loadBytes(bytes);
    EXPECT_TRUE(unknown.module->currentSong().masterChain().empty());
    EXPECT_EQ(
        unknown.warnings.items(),
        std::vector<std::string>{"File contains unknown information.\nIt may not play properly."});
}

TEST(PluginFormat, RecordsThatLieEndTheLoad) {
    auto module = std::make_unique<Module>();
    module->currentSong().masterChain().push_back(plugin("urn:test:one", {{"a", 1}}));
    const std::vector<std::uint8_t> good = saved(*module);
    const std::size_t table = getU32(good, pluginTagAt(good) + 4);
    const std::size_t record = table + 8;
    const std::size_t uriLength = record + 4 + 8;
    struct Lie {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    const Lie lies[] = {
        {"record longer than the file", record, 0x7FFFFFF0},
        {"record shorter than its head", record, 3},
        {"text longer than the record", uriLength, 5000},
        {"huge control count", uriLength + 4 + 12 + 4, 0x10000000},
    };
    for (const Lie& lie : lies) {
        std::vector<std::uint8_t> bytes = good;
        putU32(bytes, lie.at, lie.value);
        EXPECT_THROW(loadBytes(bytes), SX_Error) << lie.what;
    }
}

} // namespace
} // namespace sx
