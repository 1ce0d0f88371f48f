// A click on a track's switch: on and off, Shift for solo and back.

#include "tracker_editing/note_entry.h"
#include "tracker_editing/track_switches.h"

#include <gtest/gtest.h>

#include <bitset>

namespace sx::test {
namespace {

struct Switches final : NotePlayer {
    std::bitset<64> on = std::bitset<64>().set();
    void playNote(std::uint8_t, int, int) override {}
    void playLine(std::size_t, int) override {}
    [[nodiscard]] bool playingSong() const override { return false; }
    void setTrackEnabled(int track, bool state) override {
        on[static_cast<std::size_t>(track)] = state;
    }
    [[nodiscard]] bool trackEnabled(int track) const override {
        return on[static_cast<std::size_t>(track)];
    }
};

TEST(TrackSwitches, ClickSwitchesShiftClickSolosAndUnsolos) {
    Switches player;
    clickTrackSwitch(player, 2, false);
    EXPECT_FALSE(player.on[2]);
    EXPECT_EQ(player.on.count(), 63U);
    clickTrackSwitch(player, 2, false);
    EXPECT_TRUE(player.on.all());

    clickTrackSwitch(player, 5, true); // solo
    EXPECT_EQ(player.on, std::bitset<64>().set(5));
    clickTrackSwitch(player, 7, true); // another track's solo moves it there
    EXPECT_EQ(player.on, std::bitset<64>().set(7));
    clickTrackSwitch(player, 7, true); // the soloed track again: all on
    EXPECT_TRUE(player.on.all());

    // A track that is off but not alone: solo switches it on, the rest off.
    player.on.reset(9);
    player.on.reset(3);
    clickTrackSwitch(player, 9, true);
    EXPECT_EQ(player.on, std::bitset<64>().set(9));
    clickTrackSwitch(player, 64, true); // no such track: nothing
    EXPECT_EQ(player.on, std::bitset<64>().set(9));
}

} // namespace
} // namespace sx::test
