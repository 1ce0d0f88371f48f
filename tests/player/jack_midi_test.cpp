// MIDI output on a real port: a JACK server on its dummy driver, an RtMidi
// input on a virtual JACK port, and a small song played through the device
// output (on the simulated sound system) and our MIDI output to that port.
// Skipped, saying why, where no JACK server can be started.

#include "jack_server.h"
#include "player_fixture.h"

#include "midi/output/midi_output.h"
#include "platform/audio/simulated_audio.h"
#include "platform/midi/rtmidi_system.h"
#include "player/device_glue.h"
#include "player/player_midi.h"

#include <RtMidi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

namespace sx::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Received {
    std::mutex mutex;
    Bytes bytes;
    static void callback(double, std::vector<unsigned char>* message, void* context) {
        auto* self = static_cast<Received*>(context);
        std::lock_guard lock(self->mutex);
        self->bytes.insert(self->bytes.end(), message->begin(), message->end());
    }
    Bytes get() {
        std::lock_guard lock(mutex);
        return bytes;
    }
};

TEST(JackMidi, SongPlaysItsMidiInstrumentOnARealPort) {
    std::signal(SIGPIPE, SIG_IGN); // a JACK server that goes away must not end the test
    JackServer server("sonorix-test-" + std::to_string(::getpid()));
    if (const std::string why = server.start(); !why.empty())
        GTEST_SKIP() << "no JACK server: " << why;

    Received received;
    RtMidiIn input(RtMidi::UNIX_JACK, "sonorix-test");
    ASSERT_EQ(input.getCurrentApi(), RtMidi::UNIX_JACK);
    input.ignoreTypes(false, false, false);
    input.setCallback(&Received::callback, &received);
    input.openVirtualPort("capture");

    platform::midi::RtMidiSystem system;
    const auto devices = system.devices();
    std::optional<std::uint32_t> port;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name.find("sonorix-test:capture") != std::string::npos)
            port = static_cast<std::uint32_t>(i);
    ASSERT_TRUE(port.has_value()) << "our virtual input is not listed";

    platform::audio::SimulatedAudioSystem audio;
    audio.setDevices({{true, "Simulated", ""}});
    auto* previous = platform::audio::setAudioSystem(&audio);
    {
        MidiOutput output(system, audio);
        output.setSettingsReader([] { return MidiOutputSettings{}; });
        PlayerFixture f;
        PlayerMidiOutput midi(*f.player, output);
        f.player->setMidi(&midi);
        useDeviceOutput(*f.player, PlaybackSettings{});

        Instrument& instrument = f.module.instrument(1);
        instrument.setMidiChannel(2);
        instrument.setMidiPort(*port);
        instrument.setMidiPreset(3);
        instrument.setVolume(100);
        f.note(0, 0, 49, 2);
        f.note(1, 0, 52, 2);
        f.note(2, 0, note::Off, 2);
        f.endAfterBlock0();
        ASSERT_TRUE(output.setMidiActive(true, &f.module));

        f.player->play({.module = &f.module});
        // Simulated time: 3 lines of 120 ms each, and some to spare.
        for (int step = 0; step < 100; ++step) {
            audio.advance(5);
            std::this_thread::sleep_for(1ms);
        }
        f.player->stop();
        output.setMidiActive(false, nullptr);
        f.player->setMidi(nullptr);
    }
    platform::audio::setAudioSystem(previous);

    // Program 3 on channel 2, the notes under running status, then the
    // port's reset as it closes: All Notes Off on every channel.
    Bytes expected = {0xC1, 0x02, 0x91, 0x30, 0x64, 0x30, 0x00, 0x33, 0x64, 0x33, 0x00};
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        expected.insert(expected.end(), {static_cast<std::uint8_t>(0xB0 | channel), 0x7B, 0x00});
    for (int wait = 0; wait < 100 && received.get().size() < expected.size(); ++wait)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(received.get(), expected);
    input.closePort();
}

} // namespace
} // namespace sx::test
