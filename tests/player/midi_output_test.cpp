/*
 * Checks MidiOutput on its own against a recording MIDI system with three named devices and a
 * simulated clock. The tests cover which ports open for a module's MIDI instruments, how mapper
 * mode and a changed device list move them, and how short messages are laid out on the wire with
 * and without running status. They also cover the active-sensing timer, the pool of stored
 * long-message slots, and how layer error codes become error text. Each test builds its own
 * OutputFixture, so output, module and settings start fresh. Settings are read through a lambda,
 * so a test changes a field and then calls the method that rereads it.
 */
#include "midi/output/midi_output.h"

#include "model/module.h"
#include "model/song.h"
#include "platform/audio/simulated_audio.h"
#include "platform/midi/recording_midi.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The clock, the recording system and the settings are declared before output, so they are
// destroyed after it, while the output can still use them.
struct OutputFixture {
    platform::audio::SimulatedAudioSystem clock;
    // Three devices named A, B and C: device numbers 0 to 2 exist, and a port such as 7 names
    // none.
    platform::midi::RecordingMidiSystem system{{"A", "B", "C"}};
    MidiOutputSettings settings;
    std::unique_ptr<MidiOutput> output;
    Module module;

    OutputFixture() { make(); }
    // The old output is reset before the new one is built, so two outputs never share the
    // recording system at once.
    void make() {
        output.reset();
        output = std::make_unique<MidiOutput>(system, clock);
        output->setSettingsReader([this] { return settings; });
        output->setGmWait(0);
    }
    // A non-zero channel is what makes an instrument a MIDI one in these tests; the port is a
    // device number.
    void midiInstrument(int slot, std::uint32_t channel, std::uint32_t port) {
        module.instrument(slot).setMidiChannel(channel);
        module.instrument(slot).setMidiPort(port);
    }
};

// Instrument 3 is on port 2 and instrument 9 on port 7, which has no device; with oldPort set to
// 1, port 7 maps to device 1, so activation opens devices 1 and 2.
TEST(MidiOutput, OpensThePortsOfTheMidiInstrumentsAndReportsFailures) {
    OutputFixture f;
    f.midiInstrument(3, 1, 2);
    f.midiInstrument(9, 5, 7); // no device 7: "Old Port" (1) instead
    f.settings.oldPort = 1;
    EXPECT_EQ(f.output->deviceCount(), 3u);
    EXPECT_EQ(f.output->portOf(f.module.instrument(9)), 1u);
    EXPECT_TRUE(f.output->setMidiActive(true, &f.module));
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1, 2}));

    RecordingSink sink;
    ScopedMessageSink scope(sink);
    // Switching off closes every device and posts kClosingText as the only status text the sink
    // has seen so far.
    f.output->setMidiActive(false, nullptr);
    EXPECT_TRUE(f.system.openDevices().empty());
    EXPECT_EQ(sink.statusTexts, std::vector<std::string>{std::string(MidiOutput::kClosingText)});

    // A busy device: the others still open, the status line says so.
    f.system.refuseOpen(2);
    // With device 2 refused, activation reports false, yet device 1 still opens.
    EXPECT_FALSE(f.output->setMidiActive(true, &f.module));
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1}));
    EXPECT_EQ(sink.statusTexts.back(), MidiOutput::kOpenFailedText);
    // Messages for a port that is not open are dropped.
    f.output->shortMessage(2, 0x403C90);
    f.output->shortMessage(40, 0x403C90);
    EXPECT_TRUE(f.system.messages().empty());
}

// moduleLoaded returns true both times, but only a module with a MIDI instrument switches MIDI on.
TEST(MidiOutput, LoadingAModuleWithMidiInstrumentsSwitchesMidiOn) {
    OutputFixture f;
    Module plain;
    EXPECT_TRUE(f.output->moduleLoaded(plain));
    EXPECT_FALSE(f.output->midiActive());
    f.midiInstrument(0, 1, 1);
    EXPECT_TRUE(f.output->moduleLoaded(f.module));
    EXPECT_TRUE(f.output->midiActive());
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1}));
    Module other;
    other.instrument(5).setMidiChannel(3);
    other.instrument(5).setMidiPort(2);
    EXPECT_TRUE(f.output->moduleLoaded(other)); // the old module's port closes
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{2}));
}

// In mapper mode the instruments' ports are replaced by the GM port, device 0 by default, and
// switching back reopens the instrument's own port.
TEST(MidiOutput, MapperModeSendsEverythingToTheGmPort) {
    OutputFixture f;
    f.midiInstrument(0, 1, 2);
    f.output->setMidiActive(true, &f.module);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{2}));
    f.output->setMapperMode(true, &f.module);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{0}));
    f.output->setMapperMode(false, &f.module);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{2}));
    f.output->setMapperMode(true, &f.module);
    // Addressed to port 2 but recorded on device 0; the 0xF8 from toAllPorts also lands there as
    // the second message.
    f.output->shortMessage(2, 0x403C90);
    f.output->toAllPorts(0xF8);
    const auto messages = f.system.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].device, 0u);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x90, 0x3C, 0x40}));
    EXPECT_EQ(messages[1].bytes, Bytes{0xF8});

    // The mapper port follows the GM port; one that names no device is
    // the first port.
    f.settings.gmPort = 1;
    // A new gmPort takes effect only through mapperPortChanged, which returns true here. Port 9
    // names no device, so device 0 opens.
    EXPECT_TRUE(f.output->mapperPortChanged(&f.module));
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1}));
    f.settings.gmPort = 9;
    f.output->mapperPortChanged(&f.module);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{0}));
}

// The instrument keeps its port number, not the device name: after A disappears, index 1 is C, and
// that is the device left open.
TEST(MidiOutput, AFreshDeviceListReopensThePortsByTheirNewNumbers) {
    OutputFixture f;
    f.midiInstrument(0, 1, 1); // "B"
    f.output->setMidiActive(true, &f.module);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1}));
    // An identical list makes updateDevices return false; a changed one returns true.
    EXPECT_FALSE(f.output->updateDevices(f.output->listDevices(), &f.module)); // the same
    // "A" went away: port 1 is "C" now, and the instrument plays there.
    f.system.setDeviceNames({"B", "C"});
    EXPECT_TRUE(f.output->updateDevices(f.output->listDevices(), &f.module));
    EXPECT_EQ(f.output->deviceNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(f.output->deviceCount(), 2u);
    EXPECT_EQ(f.system.openDevices(), (std::set<std::size_t>{1}));
    f.output->shortMessage(1, 0x403C90);
    // wire gives the raw bytes device 1 received, in order.
    EXPECT_EQ(f.system.wire(1), (Bytes{0x90, 0x3C, 0x40}));
    // With MIDI off nothing opens.
    f.output->setMidiActive(false, nullptr);
    f.system.setDeviceNames({"A", "B", "C"});
    EXPECT_TRUE(f.output->updateDevices(f.output->listDevices(), &f.module));
    EXPECT_TRUE(f.system.openDevices().empty());
}

// Running status is on here. On each port a status byte is dropped when it matches the last status
// sent on that port.
TEST(MidiOutput, RunningStatusIsRememberedPerPortUntilCleared) {
    OutputFixture f;
    f.midiInstrument(0, 1, 0);
    f.midiInstrument(1, 1, 1);
    f.output->setMidiActive(true, &f.module);
    f.output->shortMessage(0, 0x403C90);
    f.output->shortMessage(1, 0x403C90); // another port: its own memory
    f.output->shortMessage(0, 0x403E90);
    f.output->shortMessage(0, 0xF8); // real-time bytes do not break it
    f.output->shortMessage(0, 0x003E90);
    f.output->shortMessage(0, 0x0A07B0);
    f.output->clearRunningStatus();
    f.output->shortMessage(0, 0x0A07B0);
    // 0x403E90 follows 0x90 on port 0, so only 3E 40 go out. 0xF8 between messages keeps the
    // stored 0x90, so 0x003E90 sends 3E 00. The first 0xB0 message sends its status; after
    // clearRunningStatus the same message sends it again.
    EXPECT_EQ(f.system.wire(0), (Bytes{0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF8, 0x3E, 0x00, 0xB0, 0x07,
                                       0x0A, 0xB0, 0x07, 0x0A}));
    EXPECT_EQ(f.system.wire(1), (Bytes{0x90, 0x3C, 0x40}));

    f.system.clear();
    // With running status off every message is whole, even the same controller value twice.
    f.output->setRunningStatus(false);
    f.output->shortMessage(0, 0x0A07B0);
    f.output->shortMessage(0, 0x0A07B0);
    EXPECT_EQ(f.system.wire(0), (Bytes{0xB0, 0x07, 0x0A, 0xB0, 0x07, 0x0A}));
}

// Devices 0 and 2 are open; each gets four 0xFE bytes in the 1000 ms sensing is on, and none after
// it is switched off. Device 1 is never opened and gets nothing.
TEST(MidiOutput, ActiveSensingEvery250Ms) {
    OutputFixture f;
    f.midiInstrument(0, 1, 0);
    f.midiInstrument(1, 1, 2);
    f.output->setMidiActive(true, &f.module);
    f.output->setActiveSensing(true);
    f.clock.advance(1000);
    f.output->setActiveSensing(false);
    f.clock.advance(1000);
    EXPECT_EQ(f.system.wire(0), (Bytes{0xFE, 0xFE, 0xFE, 0xFE}));
    EXPECT_EQ(f.system.wire(2), (Bytes{0xFE, 0xFE, 0xFE, 0xFE}));
}

// Slot numbers run from 1 to 32; 0 means no slot was given, either because all 32 are taken or
// because the port is not open.
TEST(MidiOutput, LongMessagesUseAtMost32Slots) {
    OutputFixture f;
    f.midiInstrument(0, 1, 0);
    f.output->setMidiActive(true, &f.module);
    MidiMessage message;
    message.assign({0xF0, 0x01, 0xF7});
    std::vector<std::uint32_t> slots;
    for (int i = 0; i < 33; ++i)
        slots.push_back(f.output->queueStoredMessage(0, message));
    EXPECT_EQ(slots[0], 1u);
    EXPECT_EQ(slots[31], 32u);
    EXPECT_EQ(slots[32], 0u);                                // none free: not sent
    EXPECT_EQ(f.output->queueStoredMessage(1, message), 0u); // port not open
    EXPECT_EQ(f.output->songMessagesInTransit(), 32u);
    // Only slot 1 is handed to the system; the repeated call adds nothing, so exactly one message
    // is recorded.
    f.output->sendSlot(1);
    f.output->sendSlot(1); // handed over once only
    // Waiting until idle frees the slots never handed over.
    ASSERT_TRUE(f.output->waitUntilIdle());
    EXPECT_EQ(f.output->songMessagesInTransit(), 0u);
    EXPECT_EQ(f.system.messages().size(), 1u);
    // The guard is free again: the editor can take it.
    message.acquire();
    message.release();
}

// While the system holds long messages, the one handed over stays counted as a song message in
// transit until finishLongMessages lets it complete.
TEST(MidiOutput, HeldLongMessageKeepsTheSongMessageInTransitUntilDone) {
    OutputFixture f;
    f.midiInstrument(0, 1, 0);
    f.output->setMidiActive(true, &f.module);
    f.system.holdLongMessages(true);
    MidiMessage message;
    message.assign({0xF0, 0x02, 0xF7});
    f.output->sendSlot(f.output->queueStoredMessage(0, message));
    // Polls for up to about 1000 ms for the sender to pass the message to the system, since the
    // handover happens on another thread.
    for (int i = 0; i < 1000 && f.system.longMessagesInTransit() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(f.output->songMessagesInTransit(), 1u);
    f.system.finishLongMessages();
    ASSERT_TRUE(f.output->waitUntilIdle());
    EXPECT_EQ(f.output->songMessagesInTransit(), 0u);
}

// A known layer code gets the header line followed by that code's own error text; an unknown code
// such as 12345 gets a generic sentence after the same header.
TEST(MidiOutput, LayerCodesBecomeMultimediaErrors) {
    EXPECT_EQ(midiOutError(platform::midi::result::Allocated).text(),
              "Multimedia system error:\n" +
                  platform::midi::errorText(platform::midi::result::Allocated));
    EXPECT_EQ(midiOutError(12345).text(),
              "Multimedia system error:\nAn unspecified multimedia error occurred.");
}

} // namespace
} // namespace sx::test
