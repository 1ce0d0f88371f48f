#include "platform/midi/midi_port.h"
#include "platform/midi/rtmidi_system.h"

#include <gtest/gtest.h>

namespace sx::platform::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MidiWire, EncodesShortMessagesWithRunningStatus) {
    struct Step {
        std::uint32_t message;
        Bytes wire;
    };
    WireState state;
    const std::vector<Step> steps = {
        {0x003C00, {}},                 // data before any status: nothing to continue
        {0x403C90, {0x90, 0x3C, 0x40}}, // note-on
        {0x0040, {0x40, 0x00}},         // running status: two data bytes
        {0xF8, {0xF8}},                 // real-time keeps it
        {0x0041, {0x41, 0x00}},
        {0x05C0, {0xC0, 0x05}},         // program change: one data byte
        {0x06, {0x06}},                 // ... also under running status
        {0x01F3, {0xF3, 0x01}},         // song select ends the running status
        {0x0042, {}},                   // nothing left to continue
        {0xFFFFE0, {0xE0, 0x7F, 0x7F}}, // data bytes are kept to 7 bits
    };
    for (const Step& step : steps)
        EXPECT_EQ(state.encode(step.message), step.wire) << std::hex << step.message;

    // After a system-exclusive message the status byte goes out again.
    state.interrupt();
    EXPECT_EQ(state.encode(0x1020), (Bytes{0xE0, 0x20, 0x10}));
    EXPECT_EQ(state.encode(0x1020), (Bytes{0x20, 0x10}));
}

TEST(MidiWire, ErrorTextsForKnownCodesOnly) {
    EXPECT_FALSE(errorText(result::Allocated).empty());
    EXPECT_FALSE(errorText(result::StillPlaying).empty());
    EXPECT_TRUE(errorText(9999).empty());
}

// Whatever this machine has (no sequencer device, no JACK server, or real
// ports), listing and opening must neither throw nor crash, and only listed
// ports can be opened.
TEST(RtMidiSystem, ListsAndOpensOnlyWhatExists) {
    RtMidiSystem system;
    std::vector<MidiDeviceInfo> devices;
    ASSERT_NO_THROW(devices = system.devices());
    EXPECT_LE(devices.size(), kMaxOutputDevices);
    std::unique_ptr<MidiPort> port;
    EXPECT_EQ(system.open(devices.size(), port), result::BadDeviceId);
    EXPECT_EQ(port, nullptr);
}

TEST(RtMidiSystem, ListsAndOpensOnlyInputsThatExist) {
    RtMidiSystem system;
    std::vector<MidiDeviceInfo> devices;
    ASSERT_NO_THROW(devices = system.inputDevices());
    EXPECT_LE(devices.size(), kMaxInputDevices);
    std::unique_ptr<MidiInputPort> port;
    EXPECT_EQ(system.openInput(
                  devices.size(), [](const MidiInputData&) {}, port),
              result::BadDeviceId);
    EXPECT_EQ(port, nullptr);
}

} // namespace
} // namespace sx::platform::midi
