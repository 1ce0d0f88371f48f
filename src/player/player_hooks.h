#pragma once
// What the player needs from the rest of the program, as small interfaces:
// its settings, where play-state changes go, and MIDI output. Each has a
// default that does nothing, so the player runs alone (tests, the CLI).

#include "model/song_position.h"

#include <cstdint>
#include <functional>

namespace sx {

class Instrument;
class Song;
struct CommandCell;
struct TrackState;

// The options the player reads at each start, as plain values.
struct PlayerSettings {
    std::uint32_t frequency = 2;      // "Playback: Frequency" (outputRateOfChoice)
    std::uint32_t bufferSize = 32768; // "Playback: Buffer Size" (frames)
    std::uint32_t device = 0;         // "Playback: Output Device"
    bool preciseVolume = true;        // "Playback: Full 16-bit Sample Volume"
    bool smoothing = false;           // "Playback: Smoothing"
    std::uint32_t interpolation = 0;  // "Playback: Interpolation": 0 classic, 1 windowed sinc
    std::uint32_t sendSync = 0; // "MIDI Settings: Send Sync": 0 none, 1 clock, 2 clock/start/stop
    bool killNotesByAllNotesOff = false; // "MIDI Settings: Kill Notes by All Notes Off"
};
using PlayerSettingsReader = std::function<PlayerSettings()>;
// The settings as the options table holds them (the player's default).
PlayerSettings playerSettingsFromOptions();

// Play states carried by the play-state notification.
enum class PlayState : int { Stopped = 0, PlayingBlock = 1, PlayingSong = 2 };

// The main window's side. Every call may come from the audio thread and must
// never wait (post, don't draw).
class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    // The play-state notification: sent on every start and stop, posted when
    // the song ends.
    virtual void playStateChanged(PlayState state) = 0;
    // The output is gone: the main window should stop playing.
    virtual void stopRequested() = 0;
    // A position marker came due: this is the position being heard now.
    virtual void positionHeard(const PositionSnapshot& position) = 0;
    // The sound device ran past the sound written for it and played stale
    // sound: `skips` times since sound output started.
    virtual void soundSkipped(std::uint32_t /*skips*/) {}
};

// MIDI output during playback (PlayerMidiOutput). A player without one,
// and every render, uses a MIDI side that sends nothing.
class PlayerMidi {
public:
    virtual ~PlayerMidi() = default;
    // Starts note index n (0..127, or a fixed-rate code) of a MIDI instrument
    // on the track: fills in the track's MIDI channel, note and port and
    // collects the note-on for flushNoteOns.
    virtual void noteOn(int track, TrackState& state, int note, const Instrument& instrument) = 0;
    // The note-off of the track's sounding MIDI note (1..128): timed through
    // the event queue, or sent directly when sound output is off.
    virtual void noteOff(TrackState& state, bool timed) = 0;
    // A command on a track whose last note went to a MIDI port; true when the
    // MIDI side took it (the every-tick handler then does not run).
    virtual bool command(int track, TrackState& state, const CommandCell& cell, int tick) = 0;
    // Hands the note-ons collected during this tick to the timed queue.
    virtual void flushNoteOns() = 0;
    // One byte to every port, timed (Timing Clock 0xF8, Start 0xFA) or at
    // once (Stop 0xFC).
    virtual void realtime(std::uint8_t byte, bool timed) = 0;
    // All Notes Off on every channel of the open ports, at once.
    virtual void allNotesOff() = 0;
    // The automatic "GM System On" when sound output starts.
    virtual void automaticGmOn() = 0;
    // Forgets the ports' running status.
    virtual void clearRunningStatus() = 0;
    // The song's GM/XG flag changed; an instrument's MIDI channel or port
    // changed (the ports in use are opened again).
    virtual void gmModeChanged(const Song&, bool) {}
    virtual void routingChanged() {}
    // Delivery of messages queued with the device output's event queue, when
    // they come due: a short message (port -1: one byte to all ports), or a
    // stored message already queued under a slot.
    virtual void sendNow(std::int32_t, std::uint32_t) {}
    virtual void sendStored(std::uint32_t) {}
    // Command 10 on a mixer track: send the song's stored MIDI message
    // `index` (below the song's message count) to the track's MIDI port.
    virtual void sendSongMessage(int, const TrackState&, std::uint32_t) {}
    // True while a system-exclusive message is still being sent (command
    // 0FF7 waits for it).
    [[nodiscard]] virtual bool sendingLongMessage() const { return false; }
};

// The MIDI side of a player that has none, and of renders: sends nothing.
class SilentPlayerMidi final : public PlayerMidi {
public:
    void noteOn(int, TrackState&, int, const Instrument&) override {}
    void noteOff(TrackState&, bool) override {}
    bool command(int, TrackState&, const CommandCell&, int) override { return false; }
    void flushNoteOns() override {}
    void realtime(std::uint8_t, bool) override {}
    void allNotesOff() override {}
    void automaticGmOn() override {}
    void clearRunningStatus() override {}
};

} // namespace sx
