/*
 * Tests the helpers that edit a patch name list: adding and removing devices and banks, switching
 * a device to user-defined names, and building the channel labels shown for devices. The first
 * test runs a sequence of edits on one list, so each check depends on the edits before it; the
 * second is a table of channel masks and their text.
 */
#include "midi/patch_names/patch_list_edits.h"

#include <gtest/gtest.h>

namespace sx {
namespace {

TEST(PatchListEdits, AUserDefinedDeviceKeepsOneBankAndAtMost128) {
    PatchNameList list;
    const std::string longPort = "FLUID Synth (4711):Synth input port (4711:0) 128:0";
    // Returns the new device's index and makes it current; its port is cut to kMaxPatchPortLength,
    // and the device starts as GM on all 16 channels.
    EXPECT_EQ(addPatchDevice(list, longPort), 0u);
    EXPECT_EQ(addPatchDevice(list, "Rack"), 1u);
    EXPECT_EQ(list.current(), 1u);
    PatchDevice& device = list.devices()[0];
    EXPECT_EQ(device.port, longPort.substr(0, kMaxPatchPortLength));
    EXPECT_EQ(device.channels, 0xFFFFu);
    EXPECT_EQ(device.type, PatchNameType::GM);

    // Switching to UserDefined leaves exactly one bank, with mapping 0.
    setPatchNameType(device, PatchNameType::UserDefined);
    ASSERT_EQ(device.banks.size(), 1u);
    EXPECT_EQ(device.banks[0].mapping, 0u);
    EXPECT_FALSE(removePatchBank(device, 0)); // the last one stays
    EXPECT_TRUE(addPatchBank(device));
    EXPECT_EQ(device.banks[1].mapping, 1u); // one past the highest
    device.banks[1].mapping = kMaxBankNumber;
    // A new bank's mapping is one past the highest but capped at kMaxBankNumber, and its name
    // counts its position: the third bank is "Bank 3".
    EXPECT_TRUE(addPatchBank(device));
    EXPECT_EQ(device.banks[2].mapping, kMaxBankNumber); // never past 16384
    EXPECT_EQ(device.banks[2].name, "Bank 3");
    EXPECT_TRUE(removePatchBank(device, 0));
    EXPECT_FALSE(removePatchBank(device, 5));
    // Adds until refused, which happens at kMaxPatchBanks.
    while (addPatchBank(device)) {
    }
    EXPECT_EQ(device.banks.size(), kMaxPatchBanks);

    // Saved and read back, the device is what the window showed.
    device.banks[0].names.setName(1, "Warm Pad");
    PatchNameList back;
    // Writing the list as text and reading it back must give an equal list.
    readPatchNamesText(back, patchNamesText(list), "test", false);
    EXPECT_EQ(back, list);

    removePatchDevice(list, 0);
    EXPECT_EQ(list.devices().size(), 1u);
    // Removing a device before the current one moves current down by one, so it still points at
    // "Rack".
    EXPECT_EQ(list.current(), 0u); // still the "Rack" device
    EXPECT_EQ(list.devices()[0].port, "Rack");
    removePatchDevice(list, 0);
    EXPECT_EQ(list.current(), 0u);
}

TEST(PatchListEdits, LabelsNameTheChannels) {
    struct Case {
        std::uint32_t channels;
        const char* text;
    };
    // Bit 0 is channel 1. 0x020F is bits 0 to 3 and bit 9, so "1-4,10"; 0x0003 gives "1,2", so two
    // adjacent channels are listed, not made a range.
    const Case cases[] = {{0xFFFF, "1-16"},   {0x0201, "1,10"}, {0x0003, "1,2"},
                          {0x020F, "1-4,10"}, {0x8000, "16"},   {0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(channelsText(c.channels), c.text) << c.channels;
    PatchDevice device;
    device.name = "SC-55";
    device.channels = 0x0200;
    EXPECT_EQ(patchDeviceLabel(device), "SC-55 (Ch 10)");
    device.channels = 0xFFFF;
    EXPECT_EQ(patchDeviceLabel(device), "SC-55 (Ch 1-16)");
    device.channels = 0;
    device.name.clear();
    // An empty name shows as <unnamed>, and an empty mask shows "no channel".
    EXPECT_EQ(patchDeviceLabel(device), "<unnamed> (no channel)");
}

} // namespace
} // namespace sx
