#include "player/player_midi.h"

#include "player/player.h"
#include "player/track_level.h"

#include "audio/event_scheduler.h"
#include "midi/output/midi_output.h"
#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/instrument.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>

namespace sx {

namespace {

std::uint8_t channelOf(const TrackState& state) {
    return static_cast<std::uint8_t>(state.midiChannel & 0x0F);
}

} // namespace

static_assert(PlayerMidiOutput::kTracks == Player::kTracks);

PlayerMidiOutput::PlayerMidiOutput(Player& player, MidiOutput& output)
    : MidiChannelCommands(player), output_(output) {}

PlayerMidiOutput::ChannelMemory& PlayerMidiOutput::memory(std::uint32_t port,
                                                          std::uint32_t channel) {
    return memory_[std::min(port, kPorts - 1) * kChannels + (channel & 0x0F)];
}

const PlayerMidiOutput::ChannelMemory& PlayerMidiOutput::memory(std::uint32_t port,
                                                                std::uint32_t channel) const {
    return memory_[std::min(port, kPorts - 1) * kChannels + (channel & 0x0F)];
}

void PlayerMidiOutput::timed(std::uint32_t port, std::uint32_t message) {
    // No event queue means no device output: a render sends no MIDI.
    if (EventScheduler* scheduler = player_.eventScheduler())
        scheduler->addShortMessage(player_.mixer().tickOffsetMs(), static_cast<std::int32_t>(port),
                                   message);
}

void PlayerMidiOutput::send(const TrackState& state, std::uint32_t message) {
    timed(state.midiPort, message);
}

MidiChannelCommands::ChannelMemory& PlayerMidiOutput::memoryOf(const TrackState& state) {
    return memory(state.midiPort, channelOf(state));
}

bool PlayerMidiOutput::command(int, TrackState& state, const CommandCell& cell, int tick) {
    return channelCommand(state, cell, tick);
}

void PlayerMidiOutput::noteOn(int track, TrackState& state, int n, const Instrument& instrument) {
    if (n < 0 || n >= 0x80 || track < 0 || track >= kTracks || player_.mixer().output() == nullptr)
        return;
    const Song* song = player_.song();
    if (song == nullptr) return;

    const int velocity = std::max(0, trackLevel(*song, track, state.volume) / kTrackLevelUnit);
    state.midiNote =
        instrument.flag(instflag::NoMidiNoteOff) ? 0xFF : static_cast<std::uint8_t>(n + 1);
    state.midiChannel = static_cast<std::int8_t>((instrument.midiChannel() - 1) & 0x0F);
    state.midiPort = output_.portOf(instrument);
    const std::uint8_t channel = channelOf(state);

    selectProgram(state, instrument);

    std::uint8_t& slot = pendingOfTrack_[static_cast<std::size_t>(track)];
    if (velocity == 0) {
        state.midiNote = 0xFF;
        if (slot != 0) pending_[slot - 1u].message = 0; // this note replaces it: none
        return;
    }
    if (slot == 0) slot = static_cast<std::uint8_t>(++pendingCount_);
    pending_[slot - 1u] =
        PendingNoteOn{state.midiPort,
                      pack(static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(n),
                           static_cast<std::uint8_t>(std::min(velocity, 127)))};
}

void PlayerMidiOutput::noteOff(TrackState& state, bool timedSend) {
    if (!state.midiNoteSounding()) return;
    const std::uint32_t message = pack(static_cast<std::uint8_t>(0x90 | channelOf(state)),
                                       static_cast<std::uint8_t>(state.midiNote - 1), 0);
    if (timedSend)
        timed(state.midiPort, message);
    else
        output_.shortMessage(state.midiPort, message);
}

void PlayerMidiOutput::flushNoteOns() {
    for (std::size_t i = 0; i < pendingCount_; ++i)
        if (pending_[i].message != 0) timed(pending_[i].port, pending_[i].message);
    pendingCount_ = 0;
    pendingOfTrack_.fill(0);
}

std::size_t PlayerMidiOutput::pendingNoteOns() const {
    return static_cast<std::size_t>(std::count_if(
        pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingCount_),
        [](const PendingNoteOn& noteOn) { return noteOn.message != 0; }));
}

void PlayerMidiOutput::realtime(std::uint8_t byte, bool timedSend) {
    if (player_.rendering()) return;
    if (!timedSend) {
        output_.toAllPorts(byte);
        return;
    }
    if (EventScheduler* scheduler = player_.eventScheduler())
        scheduler->addShortMessage(player_.mixer().tickOffsetMs(), -1, byte);
}

void PlayerMidiOutput::allNotesOff() {
    if (!player_.rendering()) output_.allNotesOff();
}

void PlayerMidiOutput::automaticGmOn() {
    if (player_.rendering()) return;
    const Module* module = player_.module();
    output_.gmOn(module != nullptr ? &module->currentSong() : nullptr, false);
}

void PlayerMidiOutput::clearRunningStatus() {
    output_.clearRunningStatus();
}

void PlayerMidiOutput::sendNow(std::int32_t port, std::uint32_t message) {
    if (port < 0)
        output_.toAllPorts(static_cast<std::uint8_t>(message & 0xFF));
    else
        output_.shortMessage(static_cast<std::uint32_t>(port), message);
}

void PlayerMidiOutput::sendStored(std::uint32_t slot) {
    output_.sendSlot(slot);
}

void PlayerMidiOutput::sendSongMessage(int, const TrackState& state, std::uint32_t index) {
    Song* song = player_.song();
    EventScheduler* scheduler = player_.eventScheduler();
    if (song == nullptr || scheduler == nullptr) return;
    MidiMessage* message = song->midiMessages().get(index);
    if (message == nullptr) return;
    const std::uint32_t slot = output_.queueStoredMessage(state.midiPort, *message);
    if (slot == 0) return;
    // A full event queue must not strand the slot (and with it every 0F F7
    // wait): the message then goes out at once.
    if (!scheduler->addStoredMessage(player_.mixer().tickOffsetMs(), slot)) output_.sendSlot(slot);
}

bool PlayerMidiOutput::sendingLongMessage() const {
    return output_.songMessagesInTransit() != 0;
}

void PlayerMidiOutput::gmModeChanged(const Song&, bool on) {
    output_.gmFlagChanged(on);
}

void PlayerMidiOutput::resetPresetsAndBenders(const Module& module) {
    {
        std::lock_guard lock(player_.audioLock());
        memory_.fill(ChannelMemory{});
    }
    output_.resetPresetsAndBenders(module);
}

void PlayerMidiOutput::routingChanged() {
    const Module* module =
        player_.currentModule() != nullptr ? player_.currentModule() : player_.module();
    if (module != nullptr) output_.reopenPorts(*module);
}

} // namespace sx
