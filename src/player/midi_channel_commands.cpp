/*
 * Turns command cells into MIDI short messages on a track's channel through the derived class's
 * send. What each channel was last given (program, bank, a 19-bit bend, controller and parameter
 * number) is kept through memoryOf, so that repeats are skipped and bends can slide.
 * channelCommand handles each tick of a command, controller slot commands go through the song's
 * slot definitions, and selectProgram runs before a note.
 */
#include "player/midi_channel_commands.h"

#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/instrument.h"
#include "model/song.h"

#include <algorithm>

namespace sx {

namespace {

std::uint8_t channelOf(const TrackState& state) {
    return static_cast<std::uint8_t>(state.midiChannel & 0x0F);
}

} // namespace

std::uint32_t MidiChannelCommands::pack(std::uint8_t status, std::uint8_t data1,
                                        std::uint8_t data2) {
    return status | std::uint32_t{static_cast<std::uint8_t>(data1 & 0x7F)} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(data2 & 0x7F)} << 16;
}

void MidiChannelCommands::sendChannel(const TrackState& state, std::uint8_t status,
                                      std::uint8_t data1, std::uint8_t data2) {
    send(state, pack(static_cast<std::uint8_t>(status | channelOf(state)), data1, data2));
}

void MidiChannelCommands::selectProgram(const TrackState& state, const Instrument& instrument) {
    ChannelMemory& remembered = memoryOf(state);
    const auto preset =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(instrument.midiPreset(), 0xFFFF));
    const auto bank =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(instrument.midiBank(), 0xFFFF));
    // Preset and bank are 1-based, 0 meaning none; nothing is sent without a preset, or when the
    // channel already has this preset and, if a bank is given, this bank.
    if (preset == 0 ||
        (remembered.lastPreset == preset && (bank == 0 || remembered.lastBank == bank)))
        return;
    if (bank != 0) {
        // Bank select sends bank - 1 as two 7-bit halves on controllers 0 and 32: bank 130 sends 1
        // and 1.
        sendChannel(state, 0xB0, 0x00, static_cast<std::uint8_t>(((bank - 1) >> 7) & 0x7F));
        sendChannel(state, 0xB0, 0x20, static_cast<std::uint8_t>((bank - 1) & 0x7F));
        remembered.lastBank = bank;
    }
    sendChannel(state, 0xC0, static_cast<std::uint8_t>(preset - 1));
    remembered.lastPreset = preset;
}

void MidiChannelCommands::sendBend(const TrackState& state, ChannelMemory& remembered) {
    // The bend is kept in 19 bits; the 14-bit MIDI value is bits 5..18, low seven first: the
    // centre 0x40000 sends 0x00 and 0x40.
    sendChannel(state, 0xE0, static_cast<std::uint8_t>((remembered.bend >> 5) & 0x7F),
                static_cast<std::uint8_t>((remembered.bend >> 12) & 0x7F));
}

bool MidiChannelCommands::channelCommand(TrackState& state, const CommandCell& cell, int tick) {
    const std::uint8_t d1 = cell.levelHigh;
    const std::uint8_t d2 = cell.levelLow;
    const std::uint16_t d16 = cell.argument();
    const bool first = tick == 0;
    ChannelMemory& remembered = memoryOf(state);

    switch (cell.command) {
    case cmd::MidiController:
        // An argument of 0 sends nothing; a nonzero first byte also becomes the remembered
        // controller, so a later cell whose first byte is 0 reuses it.
        if (first && d16 != 0) {
            if (d1 != 0) remembered.controller = d1 & 0x7F;
            sendChannel(state, 0xB0, remembered.controller, d2);
        }
        return true;
    case cmd::PitchSlideUp:
    case cmd::PitchSlideDown:
        // An empty slide recentres the bend once; a slide moves it by the full argument every
        // tick, within 0..kBendMax.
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
            // Only changes the 14-bit value can show are sent: from the centre, a slide of 16 per
            // tick sends nothing on the first tick and 0x2001 on the second.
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
        if (first) sendChannel(state, 0xB0, 0x01, d1);
        return true;
    case cmd::MidiRememberController:
        if (first) remembered.controller = d1 & 0x7F;
        return true;
    case cmd::MidiPolyAftertouch:
        if (first && state.midiNoteSounding())
            sendChannel(state, 0xA0, static_cast<std::uint8_t>(state.midiNote - 1), d1);
        return true;
    case cmd::MidiChannelPressure:
        if (first) sendChannel(state, 0xD0, d1);
        return true;
    case cmd::MidiPan:
        if (first) sendChannel(state, 0xB0, 0x0A, d1);
        return true;
    case cmd::PlayingSpeed:
        if (d1 == cmd::speed::HoldPedalOn || d1 == cmd::speed::HoldPedalOff) {
            if (first) sendChannel(state, 0xB0, 0x40, d1 == cmd::speed::HoldPedalOn ? 0x7F : 0x00);
            return true;
        }
        return false;
    case cmd::MidiVolume:
        if (first) sendChannel(state, 0xB0, 0x07, d1);
        return true;
    default:
        if (cell.command >= cmd::FirstControllerCommand &&
            cell.command <= cmd::LastControllerCommand) {
            // Controller commands act on their first tick only; the slot is the command's distance
            // from 0x31.
            if (first) controllerCommand(state, remembered, cell.command - 0x31u, d1, d16);
            return true;
        }
        return false;
    }
}

void MidiChannelCommands::selectParameter(const TrackState& state, ChannelMemory& remembered,
                                          std::uint32_t number, bool nrpn) {
    // RPN and NRPN numbers are remembered apart by adding kNrpnBase, so an NRPN after an RPN of
    // the same number is selected again.
    const auto wanted = static_cast<std::uint16_t>(number + (nrpn ? kNrpnBase : 0));
    if (remembered.parameter == wanted) return;
    // The number goes out low seven bits first, on 0x62/0x63 for NRPN or 0x64/0x65 for RPN: NRPN
    // 300 sends 44, then 2.
    sendChannel(state, 0xB0, nrpn ? 0x62 : 0x64, static_cast<std::uint8_t>(number & 0x7F));
    sendChannel(state, 0xB0, nrpn ? 0x63 : 0x65, static_cast<std::uint8_t>((number >> 7) & 0x7F));
    remembered.parameter = wanted;
}

void MidiChannelCommands::controllerCommand(const TrackState& state, ChannelMemory& remembered,
                                            std::uint32_t slot, std::uint8_t d1,
                                            std::uint16_t d16) {
    const Song* song = player_.song();
    if (song == nullptr || slot >= static_cast<std::uint32_t>(Song::kControllerSlots)) return;
    const ControllerCommandSlot& controller = song->controllerSlot(static_cast<int>(slot));
    std::uint32_t k = controller.number();
    const auto low = static_cast<std::uint8_t>(d16 & 0x7F);
    const auto high = static_cast<std::uint8_t>((d16 >> 7) & 0x7F);
    switch (controller.type()) {
    case 0: // standard MSB
        if (k < 128) sendChannel(state, 0xB0, static_cast<std::uint8_t>(k), d1);
        break;
    case 1: // standard LSB
        // An LSB slot given a controller under 32 sends to its LSB partner, 32 above: 7 becomes
        // 39.
        if (k < 32) k += 32;
        if (k < 128) sendChannel(state, 0xB0, static_cast<std::uint8_t>(k), d1);
        break;
    // Both kinds select the parameter first, when it changed, then send the value as data entry:
    // controller 6 for MSB slots, 38 for LSB slots.
    case 2: // RPN MSB
    case 4: // NRPN MSB
        selectParameter(state, remembered, k, controller.type() == 4);
        sendChannel(state, 0xB0, 0x06, d1);
        break;
    case 3: // RPN LSB
    case 5: // NRPN LSB
        selectParameter(state, remembered, k, controller.type() == 5);
        sendChannel(state, 0xB0, 0x26, d1);
        break;
    case 6: // standard 14-bit
        // A 14-bit controller under 32 sends the argument's low seven bits to its LSB partner,
        // then bits 7..13 to the controller: 0x1234 sends 0x34, then 0x24. Controllers 64..127
        // take only the first byte; 32..63 send nothing.
        if (k < 32) {
            sendChannel(state, 0xB0, static_cast<std::uint8_t>(k + 32), low);
            sendChannel(state, 0xB0, static_cast<std::uint8_t>(k), high);
        } else if (k >= 64 && k < 128) {
            sendChannel(state, 0xB0, static_cast<std::uint8_t>(k), d1);
        }
        break;
    case 7: // RPN 14-bit
    case 8: // NRPN 14-bit
        selectParameter(state, remembered, k, controller.type() == 8);
        // The 14-bit parameter value goes the same way: data entry LSB, then MSB.
        sendChannel(state, 0xB0, 0x26, low);
        sendChannel(state, 0xB0, 0x06, high);
        break;
    default:
        break;
    }
}

} // namespace sx
