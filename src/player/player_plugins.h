#pragma once
// The player's side of plugin instruments: our MIDI commands on a track
// whose notes go to a plugin instrument become messages to that plugin,
// as they would go to a MIDI port (midi_channel_commands.h). Each slot
// keeps the channel memory a port's channel keeps.

#include "player/midi_channel_commands.h"

#include <array>

namespace sx {

namespace plugins {
class PluginRack;
}

class PluginInstrumentMidi final : public MidiChannelCommands {
public:
    static constexpr int kSlots = 63;

    explicit PluginInstrumentMidi(Player& player) : MidiChannelCommands(player) {}
    // Where the messages go (the player's rack, none while it has none).
    void setRack(plugins::PluginRack* rack) { rack_ = rack; }
    // Forgets what was sent (a new start).
    void reset() { memory_.fill(ChannelMemory{}); }

private:
    void send(const TrackState& state, std::uint32_t message) override;
    ChannelMemory& memoryOf(const TrackState& state) override;

    plugins::PluginRack* rack_ = nullptr;
    std::array<ChannelMemory, kSlots> memory_{};
};

} // namespace sx
