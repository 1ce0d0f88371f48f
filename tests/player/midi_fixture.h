#pragma once
// A player whose MIDI goes through MidiOutput to a recording MIDI system,
// with an event queue driven by a simulated clock: messages arrive when
// they come due, each recorded with the time it went out.

#include "player_fixture.h"

#include "audio/event_scheduler.h"
#include "midi/output/midi_output.h"
#include "platform/audio/simulated_audio.h"
#include "platform/midi/recording_midi.h"
#include "player/player_midi.h"

#include <vector>

namespace sx::test {

using Bytes = std::vector<std::uint8_t>;

// Due events go to the player's MIDI side, as the device output does.
class MidiDelivery final : public EventDelivery {
public:
    explicit MidiDelivery(PlayerMidi& midi) : midi_(midi) {}
    void playerEvent(const PlayerEvent&) override {}
    void shortMessage(std::int32_t port, std::uint32_t message) override {
        midi_.sendNow(port, message);
    }
    void storedMessage(std::uint32_t slot) override { midi_.sendStored(slot); }

private:
    PlayerMidi& midi_;
};

struct MidiFixture : PlayerFixture {
    static constexpr int kMidiSlot = 1; // instrument number 2
    platform::audio::SimulatedAudioSystem clock;
    platform::midi::RecordingMidiSystem system;
    MidiOutputSettings midiSettings;
    PlayerSettings playerSettings;
    std::unique_ptr<MidiOutput> output;
    std::unique_ptr<PlayerMidiOutput> midi;
    std::unique_ptr<MidiDelivery> delivery;
    std::unique_ptr<EventScheduler> scheduler;

    MidiFixture() {
        system.setClock([this] { return clock.nowMs(); });
        output = std::make_unique<MidiOutput>(system, clock);
        output->setSettingsReader([this] { return midiSettings; });
        output->setGmWait(0);
        output->setRunningStatus(false); // whole messages, unless a test wants it
        midi = std::make_unique<PlayerMidiOutput>(*player, *output);
        player->setMidi(midi.get());
        player->setSettingsReader([this] {
            PlayerSettings settings = playerSettings;
            settings.frequency = frequencyChoice;
            return settings;
        });
        delivery = std::make_unique<MidiDelivery>(*midi);
        scheduler = std::make_unique<EventScheduler>(clock);
        scheduler->setDelivery(delivery.get());
        scheduler->start(10);
        player->setEventScheduler(scheduler.get());

        Instrument& instrument = module.instrument(kMidiSlot);
        instrument.setVolume(64);
        instrument.setMidiChannel(1);
        instrument.setMidiPort(0);
    }
    ~MidiFixture() {
        if (player->soundActive()) player->stop();
        player->setEventScheduler(nullptr);
        player->setMidi(nullptr);
    }

    void activate() { output->setMidiActive(true, &module); }
    void start() {
        activate();
        player->play({.module = &module});
    }
    void midiNote(int line, int track, std::uint8_t value) {
        note(line, track, value, kMidiSlot + 1);
    }
    // Lets the clock run until every queued event is due, delivering them.
    void deliver() {
        for (int ms = 0; ms < 2000 && scheduler->pending() != 0; ++ms) {
            clock.advance(1);
            scheduler->onTimer();
        }
    }
    // Short and long messages the port got, whole, in order.
    std::vector<Bytes> sent(std::size_t device = 0) {
        deliver();
        std::vector<Bytes> out;
        for (const auto& message : system.messages())
            if (message.device == device) out.push_back(message.bytes);
        return out;
    }
};

} // namespace sx::test
