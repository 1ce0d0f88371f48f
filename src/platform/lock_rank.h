#pragma once
// Every lock of the engine, with its rank. A thread takes locks in rising
// rank only: while it holds a lock it may take one of a higher rank, never
// one of a lower or the same rank (a re-entrant lock it already holds may
// be taken again). The lock-order checker (lock_order.h) enforces this in
// debug and sanitizer builds, so an inversion fails the first test that
// runs it instead of freezing a user's program once in a while.
//
// Why this order:
// - The device comes first: the simulated device (and the device output's
//   control thread) run the refill, and with it fill, while they hold their
//   own lock; whoever deletes an output waits for that thread, so nobody
//   may hold a later lock (the audio lock above all) while doing so.
// - fill holds the audio lock for the whole mix and calls the player's tick,
//   which takes the song position lock, then the player's own play
//   position, then the live-note queue.
// - During a tick the player sends MIDI (the ports' lock), which hands a
//   stored message to the system-exclusive sender under the message's
//   guard and then the sender's queue; a port's backend locks last.

#include <cstdint>
#include <string_view>

namespace sx::platform {

enum class LockRank : std::uint8_t {
    Device = 10,       // sound device, its control thread and timers
    Audio = 20,        // the mixer's audio lock (fill holds it)
    Position = 30,     // a song's SongPosition
    PlayPosition = 35, // the player's own copy of the position
    LiveNotes = 40,    // the player's live-note and stop queue
    MidiPorts = 50,    // MidiOutput's open ports and running status
    MessageGuard = 60, // a stored MIDI message's guard
    SysexQueue = 70,   // the system-exclusive sender's slots and queue
    MidiBackend = 80,  // a MIDI port backend's own lock
};

// The rank's name, for the checker's report.
constexpr std::string_view lockRankName(LockRank rank) {
    switch (rank) {
    case LockRank::Device:
        return "device";
    case LockRank::Audio:
        return "audio";
    case LockRank::Position:
        return "song position";
    case LockRank::PlayPosition:
        return "play position";
    case LockRank::LiveNotes:
        return "live notes";
    case LockRank::MidiPorts:
        return "MIDI ports";
    case LockRank::MessageGuard:
        return "MIDI message guard";
    case LockRank::SysexQueue:
        return "SysEx queue";
    case LockRank::MidiBackend:
        return "MIDI backend";
    }
    return "?";
}

} // namespace sx::platform
