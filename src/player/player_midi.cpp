/*
 * Turns notes and commands on tracks with MIDI instruments into short MIDI messages, and keeps
 * per-port, per-channel memory of what was sent. Most messages go through timed, which stamps them
 * with the mixer's tick offset and hands them to the player's event scheduler, or drops them when
 * there is none. noteOn sends a needed bank and program change straight away but only collects the
 * note-on, one per track, until flushNoteOns sends them in order. ChannelMemory remembers program,
 * bank, bend, controller and selected RPN/NRPN so repeats are skipped, until
 * resetPresetsAndBenders clears it. Realtime bytes, stored song messages and routing or GM changes
 * are passed on to the MidiOutput.
 */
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

// The status byte sits in bits 0-7, and the data bytes, masked to 7 bits, in bits 8-14 and 16-22.
// For example, pack(0x90, 60, 100) gives 0x643C90.
std::uint32_t pack(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return status | std::uint32_t{static_cast<std::uint8_t>(data1 & 0x7F)} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(data2 & 0x7F)} << 16;
}

std::uint8_t channelOf(const TrackState& state) {
    return static_cast<std::uint8_t>(state.midiChannel & 0x0F);
}

} // namespace

static_assert(PlayerMidiOutput::kTracks == Player::kTracks);

PlayerMidiOutput::PlayerMidiOutput(Player& player, MidiOutput& output)
    : player_(player), output_(output) {}

PlayerMidiOutput::ChannelMemory& PlayerMidiOutput::memory(std::uint32_t port,
                                                          std::uint32_t channel) {
    // Ports above the last are clamped to it and channels are masked to 4 bits, so the index stays
    // inside memory_. For example, port 20, channel 3 gives 15 * 16 + 3 = 243.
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

void PlayerMidiOutput::timedChannel(const TrackState& state, std::uint8_t status,
                                    std::uint8_t data1, std::uint8_t data2) {
    timed(state.midiPort, pack(static_cast<std::uint8_t>(status | channelOf(state)), data1, data2));
}

void PlayerMidiOutput::noteOn(int track, TrackState& state, int n, const Instrument& instrument) {
    // Notes outside 0..127, tracks outside 0..kTracks-1, or a mixer with no output send nothing
    // and leave the track state as it was.
    if (n < 0 || n >= 0x80 || track < 0 || track >= kTracks || player_.mixer().output() == nullptr)
        return;
    const Song* song = player_.song();
    if (song == nullptr) return;

    // The track level is scaled down by kTrackLevelUnit. A negative result counts as 0, which
    // takes the zero-velocity path below.
    const int velocity = std::max(0, trackLevel(*song, track, state.volume) / kTrackLevelUnit);
    // midiNote holds the note plus 1, so note 60 is stored as 61; with NoMidiNoteOff, 0xFF is
    // stored instead.
    state.midiNote =
        instrument.flag(instflag::NoMidiNoteOff) ? 0xFF : static_cast<std::uint8_t>(n + 1);
    // The instrument's channel is one-based: channel 1 becomes 0, and 0 wraps to 15.
    state.midiChannel = static_cast<std::int8_t>((instrument.midiChannel() - 1) & 0x0F);
    state.midiPort = output_.portOf(instrument);
    const std::uint8_t channel = channelOf(state);

    // Program and bank, when they differ from what this port and channel
    // last got.
    ChannelMemory& remembered = memory(state.midiPort, channel);
    const auto preset =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(instrument.midiPreset(), 0xFFFF));
    const auto bank =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(instrument.midiBank(), 0xFFFF));
    // Preset and bank are one-based, with 0 meaning none. A program change goes out when the
    // preset differs, or a nonzero bank differs, from what this port and channel last got.
    if (preset != 0 &&
        (remembered.lastPreset != preset || (bank != 0 && remembered.lastBank != bank))) {
        if (bank != 0) {
            // Bank select MSB (controller 0) and LSB (controller 32) carry bank - 1 as 14 bits.
            // For example, bank 130 sends 1 and 1.
            timedChannel(state, 0xB0, 0x00, static_cast<std::uint8_t>(((bank - 1) >> 7) & 0x7F));
            timedChannel(state, 0xB0, 0x20, static_cast<std::uint8_t>((bank - 1) & 0x7F));
            remembered.lastBank = bank;
        }
        // Sent ahead of the note-on, which waits in pending_ until flushNoteOns.
        timedChannel(state, 0xC0, static_cast<std::uint8_t>(preset - 1));
        remembered.lastPreset = preset;
    }

    std::uint8_t& slot = pendingOfTrack_[static_cast<std::size_t>(track)];
    // Zero velocity sends no note-on. A note-on this track already collected in the tick is
    // blanked rather than removed, so the other tracks' slots keep their order.
    if (velocity == 0) {
        state.midiNote = 0xFF;
        if (slot != 0) pending_[slot - 1u].message = 0; // this note replaces it: none
        return;
    }
    // A track's first note-on in the tick takes the next slot. With one slot per track, the count
    // cannot pass kTracks before the flush.
    if (slot == 0) slot = static_cast<std::uint8_t>(++pendingCount_);
    pending_[slot - 1u] =
        PendingNoteOn{state.midiPort,
                      pack(static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(n),
                           static_cast<std::uint8_t>(std::min(velocity, 127)))};
}

void PlayerMidiOutput::noteOff(TrackState& state, bool timedSend) {
    if (!state.midiNoteSounding()) return;
    // A note-off is sent as a note-on with velocity 0, for the note midiNote - 1.
    const std::uint32_t message = pack(static_cast<std::uint8_t>(0x90 | channelOf(state)),
                                       static_cast<std::uint8_t>(state.midiNote - 1), 0);
    if (timedSend)
        timed(state.midiPort, message);
    else
        output_.shortMessage(state.midiPort, message);
}

void PlayerMidiOutput::flushNoteOns() {
    // Sends in the order the tracks first asked, skipping blanked entries, then resets the list
    // and every track's slot for the next tick.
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

// bend is 19 bits wide (0..kBendMax), and dropping 5 bits leaves the 14-bit pitch-bend value, sent
// LSB then MSB. For example, kBendCentre gives 0 and 0x40.
void PlayerMidiOutput::sendBend(const TrackState& state, ChannelMemory& remembered) {
    timedChannel(state, 0xE0, static_cast<std::uint8_t>((remembered.bend >> 5) & 0x7F),
                 static_cast<std::uint8_t>((remembered.bend >> 12) & 0x7F));
}

// Returns true for commands handled here and false for the rest. Tick 0 is the line's first tick,
// and most commands send only then.
bool PlayerMidiOutput::command(int, TrackState& state, const CommandCell& cell, int tick) {
    // d1 and d2 are the argument's two bytes; d16 is the whole argument.
    const std::uint8_t d1 = cell.levelHigh;
    const std::uint8_t d2 = cell.levelLow;
    const std::uint16_t d16 = cell.argument();
    const bool first = tick == 0;
    ChannelMemory& remembered = memory(state.midiPort, channelOf(state));

    switch (cell.command) {
    case cmd::MidiController:
        // d1 names the controller, which is kept for later lines when nonzero, and d2 is its
        // value. A zero argument sends nothing.
        if (first && d16 != 0) {
            if (d1 != 0) remembered.controller = d1 & 0x7F;
            timedChannel(state, 0xB0, remembered.controller, d2);
        }
        return true;
    case cmd::PitchSlideUp:
    case cmd::PitchSlideDown:
        // A zero argument centres the bend on the first tick. Otherwise the bend moves by the
        // argument on every tick, clamped to 0..kBendMax.
        if (d16 == 0) {
            if (first) {
                remembered.bend = kBendCentre;
                sendBend(state, remembered);
            }
        } else {
            const std::int32_t before = remembered.bend >> 5;
            remembered.bend = cell.command == cmd::PitchSlideUp
                                  ? std::min(remembered.bend + d16, kBendMax)
                                  : std::max(remembered.bend - d16, 0);
            // Only a change in the 14-bit value is sent. For example, from kBendCentre with
            // argument 16, the first tick stays at 0x2000 and the second reaches 0x2001.
            if ((remembered.bend >> 5) != before) sendBend(state, remembered);
        }
        return true;
    case cmd::MidiBendSet:
    case cmd::PitchDownThreeTicks:
        if (first) {
            // Taken as signed, so that the bend stays inside its range.
            remembered.bend = static_cast<std::int16_t>(d16) * 8 + kBendCentre;
            sendBend(state, remembered);
        }
        return true;
    case cmd::MidiModulation:
        if (first) timedChannel(state, 0xB0, 0x01, d1);
        return true;
    case cmd::MidiRememberController:
        if (first) remembered.controller = d1 & 0x7F;
        return true;
    case cmd::MidiPolyAftertouch:
        // Poly aftertouch needs a sounding note; its number is midiNote - 1.
        if (first && state.midiNoteSounding())
            timedChannel(state, 0xA0, static_cast<std::uint8_t>(state.midiNote - 1), d1);
        return true;
    case cmd::MidiChannelPressure:
        if (first) timedChannel(state, 0xD0, d1);
        return true;
    case cmd::MidiPan:
        if (first) timedChannel(state, 0xB0, 0x0A, d1);
        return true;
    case cmd::PlayingSpeed:
        // Only the hold pedal values are MIDI here: controller 64, with 0x7F for on and 0 for off.
        // Any other speed returns false.
        if (d1 == cmd::speed::HoldPedalOn || d1 == cmd::speed::HoldPedalOff) {
            if (first) timedChannel(state, 0xB0, 0x40, d1 == cmd::speed::HoldPedalOn ? 0x7F : 0x00);
            return true;
        }
        return false;
    case cmd::MidiVolume:
        if (first) timedChannel(state, 0xB0, 0x07, d1);
        return true;
    default:
        if (cell.command >= cmd::FirstControllerCommand &&
            cell.command <= cmd::LastControllerCommand) {
            // The command number picks one of the song's controller slots.
            if (first) controllerCommand(state, remembered, cell.command - 0x31u, d1, d16);
            return true;
        }
        return false;
    }
}

void PlayerMidiOutput::selectParameter(const TrackState& state, ChannelMemory& remembered,
                                       std::uint32_t number, bool nrpn) {
    // NRPN numbers are offset by kNrpnBase, so an RPN and an NRPN with the same number are told
    // apart in memory.
    const auto wanted = static_cast<std::uint16_t>(number + (nrpn ? kNrpnBase : 0));
    // The parameter is selected again only when it differs from the one last selected on this port
    // and channel.
    if (remembered.parameter == wanted) return;
    // LSB first (0x64 for RPN, 0x62 for NRPN), then MSB (0x65, 0x63), each from 7 bits of the
    // number.
    timedChannel(state, 0xB0, nrpn ? 0x62 : 0x64, static_cast<std::uint8_t>(number & 0x7F));
    timedChannel(state, 0xB0, nrpn ? 0x63 : 0x65, static_cast<std::uint8_t>((number >> 7) & 0x7F));
    remembered.parameter = wanted;
}

void PlayerMidiOutput::controllerCommand(const TrackState& state, ChannelMemory& remembered,
                                         std::uint32_t slot, std::uint8_t d1, std::uint16_t d16) {
    const Song* song = player_.song();
    // No song, or a slot at or above kControllerSlots, sends nothing.
    if (song == nullptr || slot >= static_cast<std::uint32_t>(Song::kControllerSlots)) return;
    const ControllerCommandSlot& controller = song->controllerSlot(static_cast<int>(slot));
    std::uint32_t k = controller.number();
    // The argument is split into 7-bit halves. For example, 0x2345 gives low 0x45 and high 0x46.
    const auto low = static_cast<std::uint8_t>(d16 & 0x7F);
    const auto high = static_cast<std::uint8_t>((d16 >> 7) & 0x7F);
    switch (controller.type()) {
    case 0: // standard MSB
        if (k < 128) timedChannel(state, 0xB0, static_cast<std::uint8_t>(k), d1);
        break;
    case 1: // standard LSB
        // Controllers 0..31 move to their LSB partners 32..63, so 7 becomes 39; a number of 32 or
        // above is used as is.
        if (k < 32) k += 32;
        if (k < 128) timedChannel(state, 0xB0, static_cast<std::uint8_t>(k), d1);
        break;
    case 2: // RPN MSB
    case 4: // NRPN MSB
        selectParameter(state, remembered, k, controller.type() == 4);
        // Data entry MSB (controller 6) follows the parameter selection.
        timedChannel(state, 0xB0, 0x06, d1);
        break;
    case 3: // RPN LSB
    case 5: // NRPN LSB
        selectParameter(state, remembered, k, controller.type() == 5);
        timedChannel(state, 0xB0, 0x26, d1);
        break;
    case 6: // standard 14-bit
        // Controllers 0..31 send the LSB partner first and the MSB second. 64..127 take the single
        // byte d1, and 32..63 send nothing.
        if (k < 32) {
            timedChannel(state, 0xB0, static_cast<std::uint8_t>(k + 32), low);
            timedChannel(state, 0xB0, static_cast<std::uint8_t>(k), high);
        } else if (k >= 64 && k < 128) {
            timedChannel(state, 0xB0, static_cast<std::uint8_t>(k), d1);
        }
        break;
    case 7: // RPN 14-bit
    case 8: // NRPN 14-bit
        selectParameter(state, remembered, k, controller.type() == 8);
        // Data entry LSB (controller 38) goes before the MSB (controller 6).
        timedChannel(state, 0xB0, 0x26, low);
        timedChannel(state, 0xB0, 0x06, high);
        break;
    default:
        break;
    }
}

void PlayerMidiOutput::realtime(std::uint8_t byte, bool timedSend) {
    // Rendering sends no realtime bytes at all.
    if (player_.rendering()) return;
    if (!timedSend) {
        output_.toAllPorts(byte);
        return;
    }
    // Port -1 marks a byte for all ports, which sendNow passes to toAllPorts.
    if (EventScheduler* scheduler = player_.eventScheduler())
        scheduler->addShortMessage(player_.mixer().tickOffsetMs(), -1, byte);
}

void PlayerMidiOutput::allNotesOff() {
    if (!player_.rendering()) output_.allNotesOff();
}

void PlayerMidiOutput::automaticGmOn() {
    // Nothing goes out while rendering. Without a module, gmOn gets no song.
    if (player_.rendering()) return;
    const Module* module = player_.module();
    output_.gmOn(module != nullptr ? &module->currentSong() : nullptr, false);
}

void PlayerMidiOutput::clearRunningStatus() {
    output_.clearRunningStatus();
}

void PlayerMidiOutput::sendNow(std::int32_t port, std::uint32_t message) {
    // A negative port marks a realtime byte: only its low 8 bits go to every port.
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
    // Without a song or an event scheduler, nothing is queued or sent.
    if (song == nullptr || scheduler == nullptr) return;
    MidiMessage* message = song->midiMessages().get(index);
    if (message == nullptr) return;
    const std::uint32_t slot = output_.queueStoredMessage(state.midiPort, *message);
    // Slot 0 means the output took no stored message.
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
        // Cleared under the audio lock, since the tick uses memory_ under it. The output's own
        // reset runs after the lock is released.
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
