/*
 * Tests ProgrammableKeys. Its file save and load round-trip a cell and a stored range per key, and
 * its reader skips malformed chunks and rejects bad headers. The file tests write raw bytes: a
 * four-byte magic followed by chunks built by `chunk()`. The last test applies keys through
 * NoteEntry onto a live block, checking that masked parts are left alone, that the cursor advances
 * and that notes are previewed. SilentPlayer and NoCommands stand in for playback and tracker
 * commands, and SilentPlayer records which notes were previewed.
 */
#include "tracker_editing/programmable_keys.h"

#include "app/errors.h"
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "tracker_editing/note_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace sx {
namespace {

// The process id in the name keeps test runs going in parallel from sharing a file.
std::filesystem::path temporary(std::string_view name) {
    return std::filesystem::temp_directory_path() /
           ("sonorix-keys-" + std::to_string(::getpid()) + "-" + std::string(name));
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A chunk is three kind characters, the key index byte, a 32-bit big-endian length and then the
// data. The length is written as given rather than taken from `data.size()`, so a chunk can claim
// any length.
std::vector<std::uint8_t> chunk(std::string_view kind, std::uint8_t index,
                                std::vector<std::uint8_t> data, std::uint32_t length) {
    std::vector<std::uint8_t> bytes = {std::uint8_t(kind[0]),      std::uint8_t(kind[1]),
                                       std::uint8_t(kind[2]),      index,
                                       std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                                       std::uint8_t(length >> 8),  std::uint8_t(length)};
    for (std::uint8_t byte : data)
        bytes.push_back(byte);
    return bytes;
}

TEST(ProgrammableKeys, FileRoundTripWithCellsAndRanges) {
    ProgrammableKeys keys;
    // Key 0 gets only a cell, with mask 0x100; key 11 below gets only a range; key 7 gets both.
    keys.key(0).cell = {NoteCell{37, 5}, CommandCell{0x0C, 0x40, 0x01, 0}, 0x100};
    Block range(3, 2, 2);
    range.note(2, 1) = NoteCell{60, 9};
    range.command(1, 0, 1) = CommandCell{0x0F, 0xFE, 0, 0};
    keys.storeRange(11, range);
    // A key given a cell and then a range keeps both.
    keys.key(7).cell = {NoteCell{12, 3}, CommandCell{0x0F, 0x01, 0, 0}, 0x100};
    keys.storeRange(7, range);
    const auto path = temporary("roundtrip.cfg");
    keys.write(path.string());
    ProgrammableKeys read;
    read.read(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(read.key(0), keys.key(0));
    EXPECT_EQ(read.key(11), keys.key(11));
    EXPECT_EQ(read.key(7), keys.key(7));
    // A key never set must read back equal to a default ProgrammableKey, so the reader fills in
    // nothing extra.
    EXPECT_EQ(read.key(5), ProgrammableKey{});
}

TEST(ProgrammableKeys, HostileChunksAreSkippedNeverReadPastTheirEnd) {
    std::vector<std::uint8_t> file = {'S', 'X', 'K', '1'};
    // A range claiming 9999 × 64 × 255 cells in a 12-byte chunk.
    const auto big = chunk("Rng", 1, {0, 0, 0x27, 0x0F, 0, 0, 0, 64, 0, 0, 0, 255}, 12);
    // A range whose size fits, but with 0 tracks.
    const auto empty = chunk("Rng", 2, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 12);
    // A Key chunk too short, one for index 12, and then a good one.
    const auto shortKey = chunk("Key", 3, {1, 2, 3, 4}, 4);
    // Index 12 is read without any failure; the test only requires that the file as a whole still
    // loads.
    const auto farKey = chunk("Key", 12, {1, 1, 0, 0x0C, 0x20, 0, 0, 0}, 8);
    const auto goodKey = chunk("Key", 4, {200, 70, 0, 0x0C, 0x20, 0, 0, 0}, 8);
    for (const auto* part : {&big, &empty, &shortKey, &farKey, &goodKey})
        file.insert(file.end(), part->begin(), part->end());
    const auto path = temporary("hostile.cfg");
    writeBytes(path, file);
    ProgrammableKeys keys;
    keys.read(path.string());
    // Neither the oversized range nor the zero-track range may be attached to its key.
    EXPECT_FALSE(keys.key(1).range);
    EXPECT_FALSE(keys.key(2).range);
    // The four-byte Key chunk is too short for a cell, so key 3 stays default.
    EXPECT_EQ(keys.key(3), ProgrammableKey{});
    // Note 200 and instrument 70 are out of range: they read as 0.
    EXPECT_EQ(keys.key(4).cell.command.command, 0x0C);
    EXPECT_EQ(keys.key(4).cell.note, NoteCell{});

    // A file holding only the magic and no chunks must read without throwing.
    writeBytes(path, {'S', 'X', 'K', '1'});
    keys.read(path.string());
    // The same magic with a higher version character must throw the "newer version" error rather
    // than be parsed.
    writeBytes(path, {'S', 'X', 'K', '2', 0, 0, 0});
    try {
        keys.read(path.string());
        ADD_FAILURE() << "a newer file was read";
    } catch (const SX_Error& error) {
        EXPECT_NE(error.text().find("newer version"), std::string::npos);
    }
    // Another kind of file, an empty one and one cut inside the magic.
    for (const std::vector<std::uint8_t>& notKeys :
         {std::vector<std::uint8_t>{'Q', 'X', 'D', '0'}, std::vector<std::uint8_t>{},
          std::vector<std::uint8_t>{'S', 'X'}}) {
        // Each of these three must fail with the same message, whether the magic is wrong, absent
        // or cut short.
        writeBytes(path, notKeys);
        try {
            keys.read(path.string());
            ADD_FAILURE() << "a file of " << notKeys.size() << " bytes was read";
        } catch (const SX_Error& error) {
            EXPECT_EQ(error.text(), "This file isn't a valid Programmable Key file.");
        }
    }
    std::filesystem::remove(path);
}

struct SilentPlayer final : NotePlayer {
    std::vector<std::uint8_t> notes;
    void playNote(std::uint8_t note, int, int) override { notes.push_back(note); }
    void playLine(std::size_t, int) override {}
    [[nodiscard]] bool playingSong() const override { return false; }
    void setTrackEnabled(int, bool) override {}
    [[nodiscard]] bool trackEnabled(int) const override { return true; }
};

struct NoCommands final : TrackerCommands {
    bool run(TrackerCommand, int) override { return false; }
    [[nodiscard]] bool hasSelection() const override { return false; }
};

// ToolbarEdit is set to 1 for the writing checks. KeyboardAdvanceDownNotes makes each applied key
// move the cursor one line down, the way note entry does.
TEST(ProgrammableKeys, ApplyingWritesTheUnmaskedPartsAndPreviews) {
    ModuleEditor editor;
    Options options;
    SilentPlayer player;
    NoCommands commands;
    NoteEntry entry(editor, options, player, commands);
    editor.liveModule().setSampleData(0, std::make_unique<SampleData>(8, false, true));
    Block& block = *editor.liveModule().currentSong().block(0);
    block.note(0, 0) = NoteCell{40, 1};
    block.command(0, 0, 0) = CommandCell{0x0C, 0x20, 0, 0};
    options.set(optkey::ToolbarEdit, 1);
    options.set(optkey::KeyboardAdvanceDownNotes, 1);
    Selection selection;

    ProgrammableKeys keys;
    keys.storeFromCursor(0, Block(1, 1), 0, 0, 0); // an empty cell, mask 0
    entry.applyProgrammableKey(keys.key(0), selection);
    EXPECT_EQ(block.note(0, 0), NoteCell{});
    EXPECT_EQ(block.command(0, 0, 0), CommandCell{});
    EXPECT_EQ(entry.line(), 1) << "advances as a note entry";
    // After applying, the selection covers the one cell that was written.
    EXPECT_EQ(selection, Selection::of(0, 0, 1, 1));

    keys.key(1).cell = {NoteCell{50, 1}, CommandCell{0x0D, 0x01, 0, 0}, cellmask::Note};
    block.note(1, 0) = NoteCell{41, 0};
    entry.applyProgrammableKey(keys.key(1), selection);
    EXPECT_EQ(block.note(1, 0), (NoteCell{41, 1})) << "the note is masked";
    EXPECT_EQ(block.command(1, 0, 0), (CommandCell{0x0D, 0x01, 0, 0}));

    options.set(optkey::ToolbarEdit, 0);
    player.notes.clear();
    entry.applyProgrammableKey(keys.key(1), selection);
    // ToolbarEdit is now 0, and this part only checks previews: the masked note of key 1 sends
    // nothing to the player.
    EXPECT_TRUE(player.notes.empty()) << "a masked note is not previewed";
    keys.key(2).cell = {NoteCell{55, 1}, CommandCell{}, 0};
    entry.applyProgrammableKey(keys.key(2), selection);
    // Key 2 has nothing masked, so its note 55 is the one preview recorded.
    EXPECT_EQ(player.notes, (std::vector<std::uint8_t>{55}));
}

} // namespace
} // namespace sx
