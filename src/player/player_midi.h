#pragma once
// The player's MIDI side: what it sends for notes and commands on tracks
// that play MIDI instruments, its per-port and per-channel memory (program,
// bank, pitch bend, controller and parameter numbers), and the note-ons
// collected during a tick. Everything made during a tick goes through the
// device output's event queue, stamped with the tick's offset in the fill,
// so that MIDI is heard together with the buffered audio; without a device
// output (rendering to a file) nothing is sent.

#include "player/player_hooks.h"

#include <array>
#include <cstdint>

namespace sx {

class MidiOutput;
class Module;
class Player;

class PlayerMidiOutput final : public PlayerMidi {
public:
    static constexpr std::uint32_t kChannels = 16;
    static constexpr std::uint32_t kPorts = 16;
    static constexpr std::int32_t kBendCentre = 0x40000;
    static constexpr std::int32_t kBendMax = 0x7FFFF;
    static constexpr std::uint16_t kNoParameter = 0xFFFF;
    static constexpr std::uint16_t kNrpnBase = 0x4000;
    // The player's tracks: a tick collects at most one note-on per track.
    static constexpr int kTracks = 64;

    PlayerMidiOutput(Player& player, MidiOutput& output);

    void noteOn(int track, TrackState& state, int note, const Instrument& instrument) override;
    void noteOff(TrackState& state, bool timed) override;
    bool command(int track, TrackState& state, const CommandCell& cell, int tick) override;
    void flushNoteOns() override;
    void realtime(std::uint8_t byte, bool timed) override;
    void allNotesOff() override;
    void automaticGmOn() override;
    void clearRunningStatus() override;
    void sendNow(std::int32_t port, std::uint32_t message) override;
    void sendStored(std::uint32_t slot) override;
    void sendSongMessage(int track, const TrackState& state, std::uint32_t index) override;
    [[nodiscard]] bool sendingLongMessage() const override;
    void gmModeChanged(const Song& song, bool on) override;
    void routingChanged() override;

    // "Reset Presets and Pitchbenders": forgets the programs, banks, bends
    // and parameter numbers sent (under the audio lock, which the tick
    // holds while it uses them), so that the next note sends its program
    // again, and has the output send the module's presets and centred
    // bends now.
    void resetPresetsAndBenders(const Module& module);

    [[nodiscard]] std::int32_t pitchBend(std::uint32_t port, std::uint32_t channel) const {
        return memory(port, channel).bend;
    }
    [[nodiscard]] std::size_t pendingNoteOns() const;

private:
    struct ChannelMemory {
        std::uint16_t lastPreset = 0;
        std::uint16_t lastBank = 0;
        std::int32_t bend = kBendCentre;
        std::uint8_t controller = 0;
        std::uint16_t parameter = kNoParameter;
    };
    struct PendingNoteOn {
        std::uint32_t port = 0;
        std::uint32_t message = 0; // 0: the track's note-on was taken back
    };

    ChannelMemory& memory(std::uint32_t port, std::uint32_t channel);
    [[nodiscard]] const ChannelMemory& memory(std::uint32_t port, std::uint32_t channel) const;
    // A short message through the event queue at this tick's offset.
    void timed(std::uint32_t port, std::uint32_t message);
    void timedChannel(const TrackState& state, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2 = 0);
    void sendBend(const TrackState& state, ChannelMemory& memory);
    void controllerCommand(const TrackState& state, ChannelMemory& memory, std::uint32_t slot,
                           std::uint8_t d1, std::uint16_t d16);
    void selectParameter(const TrackState& state, ChannelMemory& memory, std::uint32_t number,
                         bool nrpn);

    Player& player_;
    MidiOutput& output_;
    std::array<ChannelMemory, kPorts * kChannels> memory_{};
    // The note-ons of this tick, in the order their tracks first asked,
    // one per track: a track's later note-on in the same tick replaces its
    // earlier one, whose note-off has gone out already (sent after that
    // note-off, the earlier note would never end). A fixed list, so that
    // the tick never allocates, and no note-on is ever refused for room.
    std::array<PendingNoteOn, kTracks> pending_{};
    std::array<std::uint8_t, kTracks> pendingOfTrack_{}; // index + 1 in pending_, 0: none
    std::size_t pendingCount_ = 0;
};

} // namespace sx
