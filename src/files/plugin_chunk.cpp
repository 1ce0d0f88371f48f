/*
 * Reads and writes a song's plugin table. writePluginTable gathers the master chain, each effect
 * group's inserts and, for the first song, the plugins of saved instrument slots into Located
 * entries, then writes a header and one length-prefixed record per entry. readPluginTable walks
 * the same records back, checking every length against the bytes its record claims, and appends
 * each plugin to the chain or slot its place names. Record order carries the chain order, so the
 * stored position is written but ignored on reading. Bytes a record holds beyond the known fields
 * are kept in laterFields and written back unchanged.
 */
#include "files/plugin_chunk.h"

#include "files/module_format.h"
#include "files/module_reader_context.h"
#include "files/module_writer_parts.h"
#include "model/module.h"

#include <bit>
#include <string>
#include <vector>

namespace sx {

namespace {

constexpr std::uint32_t kMagic = 0x5358504C; // "SXPL"
constexpr std::uint16_t kLayoutVersion = 1;
constexpr std::uint8_t kPlaceMaster = 0, kPlaceGroup = 1, kPlaceInstrument = 2;
constexpr std::uint8_t kFlagBypass = 0x01;
// The fixed start of every record after its length word: place and flags of one byte each, then
// three 16-bit words (index, position, zero), 1 + 1 + 2 + 2 + 2 = 8.
constexpr std::uint32_t kRecordHead = 8; // place, flags, index, position, 0

// One plugin to be written, with its place; the pointer refers into the song or module given to
// writePluginTable and is used only while that call runs.
struct Located {
    std::uint8_t place;
    std::uint16_t index;
    std::uint16_t position;
    const PluginSettings* plugin;
};

std::uint64_t textBytes(const std::string& text) {
    return 4 + text.size();
}

// The value of a record's length word, counting every byte after that word. Example: URI "ab",
// empty preset and state, no controls and no later fields give 8 + 6 + 4 + 4 + 4 = 26.
std::uint64_t recordLength(const PluginSettings& p) {
    std::uint64_t length = kRecordHead + textBytes(p.uri) + textBytes(p.preset) + 4 +
                           textBytes(p.state) + p.laterFields.size();
    for (const PluginControl& c : p.controls)
        length += textBytes(c.symbol) + 4;
    return length;
}

void writeText(ModuleFile& f, const std::string& text) {
    f.writeU32(static_cast<std::uint32_t>(text.size()));
    f.writeText(text);
}

// A text of the record, `left` bytes of which remain; at most `limit`.
std::string readText(ReadContext& c, std::uint64_t& left, std::size_t limit) {
    if (left < 4) throw SX_EOF{};
    const std::uint32_t length = c.file.readU32();
    left -= 4;
    // The text must fit both what is left of the record and the caller's limit, so a damaged
    // length never reads into the next record or allocates past the limit.
    if (length > left || length > limit) throw SX_EOF{};
    c.charge(length);
    std::string bytes(length, '\0');
    c.file.readExact(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    left -= length;
    return validText(bytes);
}

std::uint32_t readWord(ReadContext& c, std::uint64_t& left) {
    if (left < 4) throw SX_EOF{};
    left -= 4;
    return c.file.readU32();
}

} // namespace

void readPluginTable(ReadContext& c, Module& module, Song& song, std::uint32_t offset,
                     bool firstSong) {
    c.seekInside(offset);
    c.need(8);
    const std::uint32_t magic = c.file.readU32();
    const std::uint16_t version = c.file.readU16();
    const std::uint16_t records = c.file.readU16();
    // A table of an unknown magic or layout is left out with a warning instead of failing the
    // whole load.
    if (magic != kMagic || version != kLayoutVersion) {
        c.warnings.add(srx::kWarnUnknownInformation);
        return;
    }
    for (std::uint16_t record = 0; record < records; ++record) {
        c.charge(ReadContext::kObjectCost);
        c.need(4);
        // `left` counts the bytes still unread in this record; every later read is checked against
        // it.
        std::uint64_t left = c.file.readU32();
        c.need(left);
        if (left < kRecordHead) throw SX_EOF{};
        const std::uint8_t place = c.file.readU8();
        const std::uint8_t flags = c.file.readU8();
        const std::uint16_t index = c.file.readU16();
        c.file.readU16(); // the position: records come in chain order
        // The reserved zero word.
        c.file.readU16();
        left -= kRecordHead;
        PluginSettings plugin;
        plugin.bypass = (flags & kFlagBypass) != 0;
        plugin.uri = readText(c, left, PluginSettings::kMaxUriLength);
        plugin.preset = readText(c, left, PluginSettings::kMaxUriLength);
        const std::uint32_t controls = readWord(c, left);
        // Each control needs at least a 4-byte symbol length and a 4-byte value, so a count
        // needing more than 8 bytes each of what is left cannot be right.
        if (controls > PluginSettings::kMaxControls || controls * std::uint64_t{8} > left)
            throw SX_EOF{};
        c.charge(controls * std::uint64_t{sizeof(PluginControl)});
        for (std::uint32_t i = 0; i < controls; ++i) {
            PluginControl control;
            control.symbol = readText(c, left, PluginSettings::kMaxUriLength);
            control.value = std::bit_cast<float>(readWord(c, left));
            plugin.controls.push_back(std::move(control));
        }
        plugin.state = readText(c, left, PluginSettings::kMaxStateBytes);
        // What a later version added, kept to be written back.
        c.charge(left);
        plugin.laterFields.resize(static_cast<std::size_t>(left));
        c.file.readExact(plugin.laterFields);
        // Records are appended in file order, which the writer made the chain order.
        switch (place) {
        case kPlaceMaster:
            song.masterChain().push_back(std::move(plugin));
            break;
        case kPlaceGroup:
            if (EffectGroup* group = song.effectGroups().get(index))
                group->inserts.push_back(std::move(plugin));
            else
                c.warnings.add(srx::kWarnUnknownInformation);
            break;
        case kPlaceInstrument:
            // Instrument plugins are taken only from the first song's table and only for slots the
            // module has.
            if (firstSong && index < Module::kSlots)
                module.instrument(index).plugin() = std::move(plugin);
            else
                c.warnings.add(srx::kWarnUnknownInformation);
            break;
        default:
            c.warnings.add(srx::kWarnUnknownInformation);
            break;
        }
    }
}

std::uint32_t writePluginTable(FileWriter& w, const Module& module, const Song& song,
                               bool firstSong, const bool* saved) {
    std::vector<Located> plugins;
    for (std::size_t i = 0; i < song.masterChain().size(); ++i)
        plugins.push_back({kPlaceMaster, 0, static_cast<std::uint16_t>(i), &song.masterChain()[i]});
    const auto& groups = song.effectGroups().groups();
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t i = 0; i < groups[g].inserts.size(); ++i)
            plugins.push_back({kPlaceGroup, static_cast<std::uint16_t>(g),
                               static_cast<std::uint16_t>(i), &groups[g].inserts[i]});
    // Only slots the save stores get their plugin written, and only in the first song's table, as
    // the reader expects.
    if (firstSong)
        for (int slot = 0; slot < Module::kSlots; ++slot)
            if (saved[slot])
                if (const auto& plugin = module.instrument(slot).plugin())
                    plugins.push_back(
                        {kPlaceInstrument, static_cast<std::uint16_t>(slot), 0, &*plugin});
    // With no plugins nothing at all is written and 0 tells the caller there is no table.
    if (plugins.empty()) return 0;
    // The table starts at an even position; this offset is what the caller records.
    w.pad();
    const std::uint32_t at = w.tell32();
    ModuleFile& f = w.file;
    f.writeU32(kMagic);
    f.writeU16(kLayoutVersion);
    f.writeU16(static_cast<std::uint16_t>(plugins.size()));
    for (const Located& located : plugins) {
        const PluginSettings& p = *located.plugin;
        // Computed before the record is written, so it must count exactly the bytes the writes
        // below produce.
        f.writeU32(static_cast<std::uint32_t>(recordLength(p)));
        f.writeU8(located.place);
        f.writeU8(p.bypass ? kFlagBypass : 0);
        f.writeU16(located.index);
        f.writeU16(located.position);
        f.writeU16(0);
        writeText(f, p.uri);
        writeText(f, p.preset);
        f.writeU32(static_cast<std::uint32_t>(p.controls.size()));
        for (const PluginControl& control : p.controls) {
            writeText(f, control.symbol);
            f.writeU32(std::bit_cast<std::uint32_t>(control.value));
        }
        writeText(f, p.state);
        if (!p.laterFields.empty()) f.write(p.laterFields);
    }
    return at;
}

} // namespace sx
