/*
 * Tests the in-memory option table Options. The table is made of groups of OptionEntry rows, each
 * with a name, key, kind, default and range, and each row can be found by key or by name. Setting
 * a value clamps it when the row has a range. A change handler can reject a new value by throwing
 * OptFuncInvalidValue, and observers run after the handler. A bound control is refreshed through a
 * BoundControlRefresher, directly on the main thread or by posting from any other thread.
 */
#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sx {
namespace {

// Keeps the two kinds of refresh apart, so a test can tell a direct refresh from a posted one.
struct RecordingRefresher final : BoundControlRefresher {
    std::vector<std::uint32_t> refreshed;
    std::vector<std::uint32_t> posted;
    void refreshControl(std::uint32_t control) override { refreshed.push_back(control); }
    void postRefreshControl(std::uint32_t control) override { posted.push_back(control); }
};

// Lists the rows in table order. The pointers stay valid only while the table lives and its groups
// are not rebuilt.
std::vector<const OptionEntry*> allRows(const Options& table) {
    std::vector<const OptionEntry*> rows;
    for (const auto& group : table.groups())
        for (const OptionEntry& row : group->rows)
            rows.push_back(&row);
    return rows;
}

TEST(OptionsTable, DefaultTableHoldsEveryRowOnceInProgramOrder) {
    Options table;
    const auto rows = allRows(table);
    // The original 122 rows in 17 groups come first; rows added since live
    // in groups after them, so older files read the same.
    std::size_t original = 0;
    ASSERT_GT(table.groups().size(), 17u);
    for (std::size_t group = 0; group < 17; ++group)
        original += table.groups()[group]->rows.size();
    ASSERT_EQ(original, 122u);
    EXPECT_EQ(rows.front()->name(), "Transpose: Out of Range Notes");
    // The first group holds the first three rows, so the dialog position row comes fourth.
    EXPECT_EQ(rows[3]->name(), "DialogPosition");
    // Index 121 is the last of the first 122 rows and index 122 is the first row of the later
    // groups.
    EXPECT_EQ(rows[121]->name(), "Display Options: Tracker Font");
    EXPECT_EQ(rows[122]->name(), "Edit: Undo Memory (MB)");

    std::set<std::string_view> names;
    std::set<std::uint32_t> keys;
    int byName = 0;
    for (const OptionEntry* row : rows) {
        EXPECT_TRUE(names.insert(row->name()).second) << "duplicate name " << row->name();
        EXPECT_NE(row->key(), 0u);
        // Rows with kOptionKeyByName all share that one key, so they are left out of the duplicate
        // key check. Each of them must have a text handler, and no other row may have one.
        if (row->key() == kOptionKeyByName) {
            ++byName;
            EXPECT_TRUE(row->hasTextHandler()) << row->name();
        } else {
            EXPECT_TRUE(keys.insert(row->key()).second) << "duplicate key " << row->key();
            EXPECT_FALSE(row->hasTextHandler()) << row->name();
        }
    }
    EXPECT_EQ(byName, 5);
}

TEST(OptionsTable, RowsCarryTheirKindDefaultAndRange) {
    Options table;
    struct Case {
        std::uint32_t key;
        std::string_view name;
        OptionKind kind;
        std::int32_t value, minimum, maximum;
    };
    // Colour and ProgramKept rows show 0 and 0 as their bounds. The clamping test below shows
    // Spacing Value takes -7 and 5000 unchanged.
    const Case cases[] = {
        {optkey::PlaybackBufferSize, "Playback: Buffer Size", OptionKind::Number, 32768, 4096,
         1048576},
        {optkey::SampleEditorFilterGain, "Sample Editor: Filter / Gain", OptionKind::Number, 0,
         -100, 100},
        {optkey::DisplayColorSelection, "Display Options: Color/Selection", OptionKind::Colour,
         0x808080, 0, 0},
        {optkey::SampleEditorAddWorkspaceSamples, "Sample Editor: Add Workspace / Samples",
         OptionKind::Number, 1, 1, 2147483647},
        {optkey::KeyboardSpacingValue, "Keyboard: Spacing Value", OptionKind::ProgramKept, 2, 0, 0},
        {optkey::SampleEditorChordsThird, "Sample Editor: Chords / Third", OptionKind::ListChoice,
         2, 0, 11},
        {optkey::PlaybackFrequency, "Playback: Frequency", OptionKind::RadioChoice, 2, 0, 4},
        {optkey::ToolbarChord, "Chord", OptionKind::ProgramKept, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const OptionEntry* row = table.find(c.key);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->name(), c.name);
        EXPECT_EQ(row->kind(), c.kind) << c.name;
        EXPECT_EQ(row->value(), c.value) << c.name;
        EXPECT_EQ(row->minimum(), c.minimum) << c.name;
        EXPECT_EQ(row->maximum(), c.maximum) << c.name;
        // Each row must be reachable both by key and by its exact name, and both lookups must give
        // the same row.
        EXPECT_EQ(table.findByName(c.name), row);
    }
    EXPECT_FALSE(table.find(optkey::ToolbarEdit)->saved());
    EXPECT_TRUE(table.findByName("WindowPosition")->writesOwnLines());
}

TEST(OptionsTable, GetAndFindOfMissingRows) {
    Options table;
    // Unknown keys read as 0 and find returns null, rather than throwing.
    EXPECT_EQ(table.get(9999), 0);
    EXPECT_EQ(table.find(9999), nullptr);
    EXPECT_EQ(table.findByName("keyboard: spacing value"), nullptr); // case matters
    EXPECT_EQ(table.findByName("Keyboard: Spacing"), nullptr);       // whole name
    // Setting an unknown key must neither throw nor add a row.
    table.set(9999, 5);                                              // nothing happens
}

TEST(OptionsTable, SetClampsIntoTheRangeOnlyWhenThereIsOne) {
    Options table;
    struct Case {
        std::uint32_t key;
        std::int32_t given, stored;
    };
    // Each case feeds the previous stored value forward. Echo Distance -3 rises to its minimum 1.
    // Frequency 99 falls to 4, the last of its five choices 0..4. Send Sync 0x7FFFFFFF falls to 2,
    // and Output Device 16 falls to 15.
    const Case cases[] = {
        {optkey::PlaybackBufferSize, 100, 4096},
        {optkey::PlaybackBufferSize, 0x200000, 1048576},
        {optkey::VolumeEchoDistance, -3, 1},
        {optkey::SampleEditorFilterGain, -100, -100},
        {optkey::KeyboardSpacingValue, -7, -7}, // no range
        {optkey::KeyboardSpacingValue, 5000, 5000},
        // Choices are clamped to their lists like numbers.
        {optkey::PlaybackFrequency, 99, 4}, // 3 and 4: 48000 and 96000 Hz
        {optkey::PlaybackFrequency, -1, 0},
        {optkey::MidiSendSync, 0x7FFFFFFF, 2},
        {optkey::PlaybackOutputDevice, 16, 15},
    };
    for (const Case& c : cases) {
        table.set(c.key, c.given);
        EXPECT_EQ(table.get(c.key), c.stored) << c.key << " given " << c.given;
    }
}

TEST(OptionsTable, EveryDefaultLiesInItsRangeAndEveryChoiceHasOne) {
    Options table;
    for (const auto& group : table.groups())
        for (const OptionEntry& row : group->rows) {
            SCOPED_TRACE(std::string(row.name()));
            // clamp leaving the default unchanged shows the default lies in range.
            EXPECT_EQ(row.clamp(row.value()), row.value());
            // Radio and list choices must have a range, so set keeps them within their lists.
            if (row.kind() == OptionKind::RadioChoice || row.kind() == OptionKind::ListChoice) {
                EXPECT_TRUE(row.hasRange());
            }
        }
}

TEST(OptionsTable, HandlerSeesTheNewValueAndMayRejectIt) {
    Options table;
    std::vector<std::int32_t> seen;
    ASSERT_TRUE(table.setHandler(optkey::MidiGmPort, [&](OptionEntry& row) {
        // The handler runs with the new value already in the row, so row.value() is the value
        // being tried.
        seen.push_back(row.value());
        if (row.value() == 3) throw OptFuncInvalidValue();
    }));
    table.set(optkey::MidiGmPort, 2);
    table.set(optkey::MidiGmPort, 3);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 3}));
    // After a rejection the row holds its earlier value again, here 2, not the default.
    EXPECT_EQ(table.get(optkey::MidiGmPort), 2); // the old value is back

    // setWithoutHandler bypasses the handler, so the value it would reject is stored, and seen
    // stays at two entries.
    table.setWithoutHandler(optkey::MidiGmPort, 3);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(table.get(optkey::MidiGmPort), 3);
    // setHandler reports false when no row has the key.
    EXPECT_FALSE(table.setHandler(9999, [](OptionEntry&) {}));
}

TEST(OptionsTable, ToggleAndApplyAll) {
    Options table;
    std::vector<std::string_view> calls;
    table.setHandler(optkey::MidiRunningStatus,
                     [&](OptionEntry& row) { calls.push_back(row.name()); });
    table.setHandler(optkey::VolumeEchoDistance,
                     [&](OptionEntry& row) { calls.push_back(row.name()); });

    // Toggle turns 1 into 0, any other non-zero value such as 7 into 0, and 0 into 1.
    table.toggle(optkey::MidiRunningStatus); // default 1
    EXPECT_EQ(table.get(optkey::MidiRunningStatus), 0);
    table.set(optkey::KeyboardSpacingValue, 7);
    table.toggle(optkey::KeyboardSpacingValue);
    EXPECT_EQ(table.get(optkey::KeyboardSpacingValue), 0);
    table.toggle(optkey::KeyboardSpacingValue);
    EXPECT_EQ(table.get(optkey::KeyboardSpacingValue), 1);

    calls.clear();
    // applyAll runs every set handler in row order, whatever order the handlers were set in.
    table.applyAll(); // table order: Volume Echo comes first
    EXPECT_EQ(calls, (std::vector<std::string_view>{"Volume Echo: Distance",
                                                    "MIDI Settings: Running Status"}));
}

TEST(OptionsTable, BoundControlIsRefreshedUnlessQuietAndPostedOffTheMainThread) {
    // The thread running the test becomes the main thread, so the std::thread below counts as
    // another thread.
    platform::markMainThread();
    Options table;
    RecordingRefresher refresher;
    table.setRefresher(&refresher);
    // Without a bound control, nothing is refreshed.
    table.set(optkey::KeyboardOctaves, 3); // no control bound
    table.find(optkey::KeyboardOctaves)->setBoundControl(1234);
    table.set(optkey::KeyboardOctaves, 4);
    // The third argument makes the set quiet, and a quiet set refreshes nothing.
    table.set(optkey::KeyboardOctaves, 5, true);
    // setWithoutHandler still refreshes the control: it gives the second 1234 in refreshed.
    table.setWithoutHandler(optkey::KeyboardOctaves, 6);
    // The set from another thread is posted rather than refreshed directly. join makes sure it has
    // finished before the checks.
    std::thread([&] { table.set(optkey::KeyboardOctaves, 7); }).join();
    EXPECT_EQ(refresher.refreshed, (std::vector<std::uint32_t>{1234, 1234}));
    EXPECT_EQ(refresher.posted, (std::vector<std::uint32_t>{1234}));
    EXPECT_EQ(table.get(optkey::KeyboardOctaves), 7);
}

TEST(OptionsTable, ObserversFollowTheHandlerForEverySetAndCanLeave) {
    Options table;
    std::vector<std::string> calls;
    table.setHandler(optkey::KeyboardOctaves, [&](OptionEntry& row) {
        calls.push_back("handler " + std::to_string(row.value()));
        if (row.value() == 3) throw OptFuncInvalidValue();
    });
    // addObserver returns a handle that removeObserver takes to drop just that observer.
    const auto first = table.addObserver(optkey::KeyboardOctaves, [&](const OptionEntry& row) {
        calls.push_back("first " + std::to_string(row.value()));
    });
    table.addObserver(optkey::KeyboardOctaves, [&](const OptionEntry& row) {
        calls.push_back("second " + std::to_string(row.value()));
    });
    table.addObserver(optkey::KeyboardSpacingValue,
                      [&](const OptionEntry&) { calls.push_back("other key"); });

    table.set(optkey::KeyboardOctaves, 2);
    table.set(optkey::KeyboardOctaves, 3);       // rejected: observers see the kept value
    table.set(optkey::KeyboardOctaves, 1, true); // quiet sets are observed too
    table.removeObserver(first);
    table.setWithoutHandler(optkey::KeyboardOctaves, 0);
    // Observers run in the order added, after the handler. After the rejected 3 they see the kept
    // 2. The quiet set is observed too. After removing the first observer only "second" is called,
    // and setWithoutHandler calls no handler. The observer on the other key is never called.
    EXPECT_EQ(calls, (std::vector<std::string>{"handler 2", "first 2", "second 2", "handler 3",
                                               "first 2", "second 2", "handler 1", "first 1",
                                               "second 1", "second 0"}));
}

TEST(OptionsTable, SystemColoursFillTheSevenColourRows) {
    Options table;
    // The first colour goes to Background, the second to the five text colour rows and the third
    // to Selection, which makes seven rows.
    table.setSystemColours(0x112233, 0x445566, 0x778899);
    EXPECT_EQ(table.get(optkey::DisplayColorBackground), 0x112233);
    for (auto key :
         {optkey::DisplayColorNote, optkey::DisplayColorInstrNum, optkey::DisplayColorCommand,
          optkey::DisplayColorLevel1, optkey::DisplayColorLevel2})
        EXPECT_EQ(table.get(key), 0x445566);
    EXPECT_EQ(table.get(optkey::DisplayColorSelection), 0x778899);
}

TEST(OptionsTable, TheProgramTableIsOneSharedInstance) {
    // options() returns the same object on each call. The frequency check assumes no earlier test
    // in this process changed it.
    EXPECT_EQ(&options(), &options());
    EXPECT_EQ(options().get(optkey::PlaybackFrequency), 2);
}

} // namespace
} // namespace sx
