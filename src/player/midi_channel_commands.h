#pragma once
// What our commands mean on a MIDI channel: controllers, pitch bends and
// their slides, modulation, aftertouch, pan and volume, the hold pedal, the
// controller command slots (RPN and NRPN included), and the program and
// bank sent before a note. Two kinds of destination share it: MIDI ports
// (player_midi.h) and plugin instruments, which take the same messages
// (player_plugins.h). A derived class says where a message goes and keeps
// the memory of each channel (program, bank, bend, controller and
// parameter numbers last sent).

#include <cstdint>

namespace sx {

class Instrument;
class Player;
struct CommandCell;
struct TrackState;

class MidiChannelCommands {
public:
    static constexpr std::int32_t kBendCentre = 0x40000;
    static constexpr std::int32_t kBendMax = 0x7FFFF;
    static constexpr std::uint16_t kNoParameter = 0xFFFF;
    static constexpr std::uint16_t kNrpnBase = 0x4000;

    struct ChannelMemory {
        std::uint16_t lastPreset = 0;
        std::uint16_t lastBank = 0;
        std::int32_t bend = kBendCentre;
        std::uint8_t controller = 0;
        std::uint16_t parameter = kNoParameter;
    };

    // A short message as one word: status in bits 0..7, the data bytes
    // (masked to 7 bits) above it.
    static std::uint32_t pack(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // A command on a track whose notes go to MIDI: true when it is a MIDI
    // command (sent on its first tick, or slid every tick).
    bool channelCommand(TrackState& state, const CommandCell& cell, int tick);
    // Program and bank before a note, when they differ from what the
    // channel last got.
    void selectProgram(const TrackState& state, const Instrument& instrument);

protected:
    explicit MidiChannelCommands(Player& player) : player_(player) {}
    ~MidiChannelCommands() = default;

    // Sends a short message of the track's channel.
    virtual void send(const TrackState& state, std::uint32_t message) = 0;
    virtual ChannelMemory& memoryOf(const TrackState& state) = 0;

    void sendChannel(const TrackState& state, std::uint8_t status, std::uint8_t data1,
                     std::uint8_t data2 = 0);

    Player& player_;

private:
    void sendBend(const TrackState& state, ChannelMemory& memory);
    void controllerCommand(const TrackState& state, ChannelMemory& memory, std::uint32_t slot,
                           std::uint8_t d1, std::uint16_t d16);
    void selectParameter(const TrackState& state, ChannelMemory& memory, std::uint32_t number,
                         bool nrpn);
};

} // namespace sx
