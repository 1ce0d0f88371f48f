#include "files/import/s3m_patterns.h"

#include "files/import/effect_tally.h"
#include "files/import/import_support.h"
#include "files/import/tracker_effects.h"
#include "model/block.h"
#include "model/command_numbers.h"

#include <algorithm>
#include <array>
#include <string>

namespace sx {

namespace {

constexpr int kChannels = 32;

// Effects whose argument 0 means "the last nonzero argument of this effect
// in this channel": D, E, F, J, K, L.
int memorySlot(std::uint8_t effect) {
    switch (effect) {
    case 'D' - '@':
        return 0;
    case 'E' - '@':
        return 1;
    case 'F' - '@':
        return 2;
    case 'J' - '@':
        return 3;
    case 'K' - '@':
        return 4;
    case 'L' - '@':
        return 5;
    default:
        return -1;
    }
}

// E (down) and F (up): a slide on every tick but the first, or, from
// argument 0xE0 on, a fine (Fx) or extra fine (Ex) slide by x.
CommandCell pitchSlide(bool up, std::uint8_t argument) {
    if (argument >= 0xF0) return fineSlide(up, argument & 15);
    if (argument >= 0xE0) return extraFineSlide(up, argument & 15);
    return makeCommand(up ? cmd::PitchSlideUp : cmd::PitchSlideDown, argument);
}

CommandCell volumeSlide(std::uint8_t argument) {
    const std::uint8_t x = argument >> 4, y = argument & 15;
    // D0y and Dx0 are ordinary slides (down y, up x); only with both nibbles
    // set does an F mark a fine slide.
    if (x != 0 && y != 0) {
        if (x == 0xF) return makeCommand(cmd::FineVolumeSlideDown, y);
        if (y == 0xF) return makeCommand(cmd::FineVolumeSlideUp, x);
    }
    return makeCommand(cmd::VolumeSlide, argument);
}

} // namespace

std::uint8_t convertS3mNote(std::uint8_t note) {
    if (note == kS3mNoteCut) return note::Off;
    if (note > kS3mNoteCut || (note >> 4) == 0) return 0;
    const int value = (note & 15) - 11 + 12 * (note >> 4);
    // Octaves past 9 are no notes a tracker writes; they would land on our
    // note-off and fixed-rate codes.
    return value >= 1 && value <= 127 ? static_cast<std::uint8_t>(value) : 0;
}

std::optional<CommandCell> convertS3mEffect(std::uint8_t effect, std::uint8_t argument) {
    const std::uint8_t x = argument >> 4, y = argument & 15;
    switch (effect + '@') {
    case 'A':
        return makeCommand(cmd::SetTicksPerLine, argument);
    case 'B':
        return makeCommand(cmd::PositionJump, argument);
    case 'C':
        return makeCommand(cmd::NextBlock, static_cast<std::uint8_t>(10 * x + y));
    case 'D':
        return volumeSlide(argument);
    case 'E': // EFx and EEx are the fine and extra fine slides by x
    case 'F':
        return pitchSlide(effect == 'F' - '@', argument);
    case 'G':
        return makeCommand(cmd::Portamento, argument);
    case 'H':
        return makeCommand(cmd::VibratoShallower, argument);
    case 'J':
        return makeCommand(cmd::Arpeggio, 0, argument);
    case 'K':
        return makeCommand(cmd::VolumeSlideVibrato, argument);
    case 'L':
        return makeCommand(cmd::VolumeSlidePortamento, argument);
    case 'O':
        return makeCommand(cmd::InitialSampleOffset, 0, argument);
    case 'Q':
        return makeCommand(cmd::NoteDelayRetrigger, y);
    case 'R':
        return makeCommand(cmd::Tremolo, argument);
    case 'S':
        switch (x) {
        case 0x0:
            return makeCommand(cmd::PlayingSpeed,
                               y == 0 ? cmd::speed::AmigaFilterOn : cmd::speed::AmigaFilterOff);
        case 0x2:
            return makeCommand(cmd::SetFinetune, y);
        case 0xB:
            return makeCommand(cmd::BlockLoop, y);
        case 0xC:
            return makeCommand(cmd::SetVolumeToZero, y);
        case 0xD:
            return makeCommand(cmd::NoteDelayRetrigger, static_cast<std::uint8_t>(y * 16));
        case 0xE:
            return makeCommand(cmd::BlockDelay, y);
        case 0x8:
            return trackPanCommand(panOfNibble(y));
        default: // glissando, waveforms, stereo control, funk repeat
            return std::nullopt;
        }
    case 'T':
        return makeCommand(cmd::PlayingSpeed, argument);
    case 'X': // 00 left .. 40 middle .. 80 right; A4 surround, for us the middle
        if (argument == 0xA4) return trackPanCommand(0);
        if (argument > 0x80) return std::nullopt;
        return trackPanCommand(panOfByte(static_cast<std::uint8_t>(std::min(argument * 2, 255))));
    default: // I, M, N, P, the other letters after T
        return std::nullopt;
    }
}

int decodeS3mPattern(std::span<const std::uint8_t> data, Block& block, int channelCount,
                     const OrderSequence& orders, EffectTally* tally) {
    std::array<std::array<std::uint8_t, 6>, kChannels> memory{};
    int highest = -1;
    int line = 0;
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
    while (line < kS3mPatternLines && at < data.size()) {
        const std::uint8_t what = next();
        if (what == 0) {
            ++line;
            continue;
        }
        const int channel = what & 31;
        const bool stored = channel < channelCount && channel < block.tracks();
        if (stored) highest = std::max(highest, channel);
        if (what & 0x20) {
            const std::uint8_t note = next();
            const std::uint8_t instrument = next();
            if (stored) {
                NoteCell& cell = block.note(line, channel);
                if (const std::uint8_t converted = convertS3mNote(note)) cell.note = converted;
                // Instrument numbers beyond our 63 slots name nothing.
                if (instrument <= 63) cell.instrument = instrument;
            }
        }
        if (what & 0x40) {
            const std::uint8_t volume = next();
            if (stored && tally != nullptr) tally->read();
            if (stored)
                block.command(line, channel, 1) =
                    makeCommand(cmd::SetVolume, trackerVolumeLevel(volume));
        }
        if (what & 0x80) {
            const std::uint8_t effect = next();
            std::uint8_t argument = next();
            if (!stored) continue;
            if (const int slot = memorySlot(effect); slot >= 0) {
                std::uint8_t& remembered = memory[static_cast<std::size_t>(channel)][slot];
                if (argument == 0) {
                    argument = remembered;
                } else {
                    remembered = argument;
                }
            }
            auto command = convertS3mEffect(effect, argument);
            if (tally != nullptr && effect != 0) {
                tally->read();
                if (!command) {
                    std::string name = "S3M ";
                    name += static_cast<char>(effect + '@');
                    if (effect == 'S' - '@') name += "0123456789ABCDEF"[argument >> 4];
                    tally->drop(name);
                }
            }
            if (!command) continue;
            if (command->command == cmd::PositionJump)
                command->levelHigh = orders.positionOf(argument);
            block.command(line, channel, 0) = *command;
        }
    }
    return highest;
}

} // namespace sx
