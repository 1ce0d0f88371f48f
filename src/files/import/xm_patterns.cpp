#include "files/import/xm_patterns.h"

#include "files/import/effect_tally.h"
#include "files/import/import_support.h"
#include "files/import/tracker_effects.h"
#include "files/import/xm_instruments.h"
#include "model/block.h"
#include "model/command_numbers.h"
#include "model/module.h"

#include <algorithm>
#include <array>
#include <string>

namespace sx {

namespace {

constexpr std::uint8_t kHighestNote = 96; // B-7
constexpr std::uint8_t kKeyOff = 97;
// The effects past F, by their letters (G = 16 ... Z = 35).
constexpr std::uint8_t kGlobalVolume = 16;      // 'G'
constexpr std::uint8_t kGlobalVolumeSlide = 17; // 'H'
constexpr std::uint8_t kKeyOffAt = 20;          // 'K'
constexpr std::uint8_t kEnvelopePosition = 21;  // 'L'
constexpr std::uint8_t kPanSlide = 25;          // 'P'
constexpr std::uint8_t kMultiRetrigger = 27;    // 'R'
constexpr std::uint8_t kTremor = 29;            // 'T'
constexpr std::uint8_t kExtraFineSlide = 33;    // 'X'
constexpr std::size_t kEffectTypes = 36;

// Effects whose parameter 0 continues with the last nonzero parameter of
// the same effect in the channel, within the pattern.
bool hasMemory(std::uint8_t type) {
    switch (type) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0xA:
    case kGlobalVolumeSlide:
    case kPanSlide:
    case kMultiRetrigger:
    case kTremor:
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint8_t convertXmNote(std::uint8_t note) {
    if (note >= 1 && note <= 12) return note;
    if (note >= 13 && note <= kHighestNote) return static_cast<std::uint8_t>(note - 12);
    if (note == kKeyOff) return note::Off;
    return 0;
}

std::optional<CommandCell> convertXmVolume(std::uint8_t volume) {
    const std::uint8_t low = volume & 15;
    // 0x10..0x50 set the volume 0..64.
    if (volume == 0x10) return makeCommand(cmd::SetVolume, 0);
    if (volume >= 0x11 && volume <= 0x50)
        return makeCommand(cmd::SetVolume, static_cast<std::uint8_t>(volume * 2 - 33));
    switch (volume >> 4) {
    case 0x6:
        return makeCommand(cmd::VolumeSlide, low);
    case 0x7:
        return makeCommand(cmd::VolumeSlide, static_cast<std::uint8_t>(low * 16));
    case 0x8:
        return makeCommand(cmd::FineVolumeSlideUp, low);
    case 0x9:
        return makeCommand(cmd::FineVolumeSlideDown, low);
    case 0xA:
        return makeCommand(cmd::VibratoShallower, static_cast<std::uint8_t>(low * 16));
    case 0xB:
        return makeCommand(cmd::VibratoShallower, low);
    case 0xC:
        return trackPanCommand(panOfByte(static_cast<std::uint8_t>(low * 16)));
    case 0xD: // pan slides left and right by the units of P
        return makeCommand(cmd::PanSlide, static_cast<std::uint8_t>(-low));
    case 0xE:
        return makeCommand(cmd::PanSlide, low);
    case 0xF:
        return makeCommand(cmd::Portamento, low);
    default:
        return std::nullopt;
    }
}

std::optional<CommandCell> convertXmEffect(std::uint8_t type, std::uint8_t parameter) {
    switch (type) {
    case 0x0:
        return makeCommand(cmd::Arpeggio, 0, parameter);
    case 0x1:
        return makeCommand(cmd::PitchSlideUp, parameter);
    case 0x2:
        return makeCommand(cmd::PitchSlideDown, parameter);
    case 0x3:
        return makeCommand(cmd::Portamento, parameter);
    case 0x4:
        return makeCommand(cmd::VibratoShallower, parameter);
    case 0x5:
        return makeCommand(cmd::VolumeSlidePortamento, parameter);
    case 0x6:
        return makeCommand(cmd::VolumeSlideVibrato, parameter);
    case 0x7:
        return makeCommand(cmd::Tremolo, parameter);
    case 0x8:
        return trackPanCommand(panOfByte(parameter));
    case 0x9:
        return makeCommand(cmd::InitialSampleOffset, 0, parameter);
    case 0xA:
        return makeCommand(cmd::VolumeSlide, parameter);
    case 0xB: // each order is one entry of our playing sequence, at the same position
        return makeCommand(cmd::PositionJump, parameter);
    case 0xC:
        return makeCommand(cmd::SetVolume, trackerVolumeLevel(std::min<unsigned>(parameter, 64)));
    case 0xD: // the line to go on from, in decimal digits
        return makeCommand(cmd::NextBlock,
                           static_cast<std::uint8_t>(10 * (parameter >> 4) + (parameter & 15)));
    case 0xE:
        return convertExtendedEffect(parameter);
    case 0xF:
        return makeCommand(parameter < 0x21 ? cmd::SetTicksPerLine : cmd::PlayingSpeed, parameter);
    case kGlobalVolume: // 0..64, our master volume (in half steps)
        return makeCommand(cmd::SetMasterVolume,
                           static_cast<std::uint8_t>(std::min<unsigned>(parameter, 64) * 2));
    case kGlobalVolumeSlide: { // x0 up by x, 0y down by y, in half steps
        const int x = parameter >> 4, y = parameter & 15;
        return makeCommand(
            cmd::MasterVolumeSlide,
            static_cast<std::uint8_t>(static_cast<std::int8_t>(x != 0 ? 2 * x : -2 * y)));
    }
    case kKeyOffAt:
        return makeCommand(cmd::ReleaseNote, parameter);
    case kEnvelopePosition:
        return makeCommand(cmd::EnvelopePosition, 0, parameter);
    case kPanSlide: { // x0 right by x, 0y left by y, in 1/256 of the width
        const int x = parameter >> 4, y = parameter & 15;
        return makeCommand(cmd::PanSlide,
                           static_cast<std::uint8_t>(static_cast<std::int8_t>(x != 0 ? x : -y)));
    }
    case kMultiRetrigger: // y ticks apart, the volume changed by x
        return makeCommand(cmd::RetriggerVolume, parameter & 15, parameter >> 4);
    case kTremor: // x + 1 ticks on, y + 1 off
        return makeCommand(cmd::Tremor, static_cast<std::uint8_t>((parameter >> 4) + 1),
                           static_cast<std::uint8_t>((parameter & 15) + 1));
    case kExtraFineSlide: // X1y up, X2y down
        if ((parameter >> 4) == 1 || (parameter >> 4) == 2)
            return extraFineSlide((parameter >> 4) == 1, parameter & 15);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

namespace {

// What a channel last named within the pattern, for the notes that follow
// without an instrument number.
struct ChannelInstrument {
    int instrument = 0;    // the XM instrument, 0 unknown
    int note = 0;          // the last key played, 0 none
    std::uint8_t slot = 0; // the instrument number in force on the track
};

bool isKey(std::uint8_t note) {
    return note >= 1 && note <= kHighestNote;
}

// A portamento glides the sounding sample to the note: no sample change.
bool glides(std::uint8_t volume, std::uint8_t type) {
    return type == 0x3 || type == 0x5 || (volume >> 4) == 0xF;
}

} // namespace

namespace {

// One packed cell; absent fields are 0.
struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t type = 0;
    std::uint8_t parameter = 0;
    bool hasEffect = false; // a type or a parameter was stored
};

// Hands every cell of the first `lines` rows to visit(line, channel, cell),
// channels beyond the block included; stops where the data end.
template <typename Visit>
void walkXmPattern(std::span<const std::uint8_t> data, int lines, int channels, Visit visit) {
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
    for (int line = 0; line < lines; ++line) {
        for (int channel = 0; channel < channels; ++channel) {
            if (at >= data.size()) return;
            std::uint8_t mask = next();
            XmCell cell;
            if (mask & 0x80) {
                mask &= 0x1F;
            } else {
                cell.note = mask;
                mask = 0x1E; // the note was the first byte; every other field follows
            }
            if (mask & 0x01) cell.note = next();
            if (mask & 0x02) cell.instrument = next();
            if (mask & 0x04) cell.volume = next();
            if (mask & 0x08) cell.type = next();
            if (mask & 0x10) cell.parameter = next();
            cell.hasEffect = (mask & 0x18) != 0;
            visit(line, channel, cell);
        }
    }
}

} // namespace

void markXmInstruments(std::span<const std::uint8_t> data, int lines, int channels,
                       std::array<bool, 256>& named) {
    walkXmPattern(data, lines, channels,
                  [&](int, int, const XmCell& cell) { named[cell.instrument] = true; });
}

namespace {

// The pan a cell sets itself (the effect column acts after the volume
// column), −16..16.
std::optional<std::int8_t> ownPan(const XmCell& cell) {
    if (cell.hasEffect && cell.type == 0x8)
        return static_cast<std::int8_t>(panOfByte(cell.parameter));
    if ((cell.volume >> 4) == 0xC)
        return static_cast<std::int8_t>(
            panOfByte(static_cast<std::uint8_t>((cell.volume & 15) * 16)));
    return std::nullopt;
}

} // namespace

bool xmPatternPans(std::span<const std::uint8_t> data, int lines, int channels) {
    bool pans = false;
    walkXmPattern(data, lines, channels,
                  [&](int, int, const XmCell& cell) { pans = pans || ownPan(cell).has_value(); });
    return pans;
}

void decodeXmPattern(std::span<const std::uint8_t> data, Block& block, int channels,
                     const XmKeyMaps& keyMaps, const XmSlotPans& slotPans, EffectTally* tally) {
    std::array<std::array<std::uint8_t, kEffectTypes>, Block::kMaxTracks> memory{};
    std::array<ChannelInstrument, Block::kMaxTracks> named{};
    PatternPans pans;
    walkXmPattern(data, block.lines(), channels, [&](int line, int channel, const XmCell& xm) {
        if (channel >= block.tracks()) return;
        NoteCell& cell = block.note(line, channel);
        if (const std::uint8_t converted = convertXmNote(xm.note)) cell.note = converted;
        ChannelInstrument& last = named[static_cast<std::size_t>(channel)];
        if (isKey(xm.note)) last.note = xm.note;
        if (xm.instrument != 0) {
            // Instrument numbers beyond our slots name nothing we keep.
            last.instrument = xm.instrument <= Module::kSlots ? xm.instrument : 0;
            if (last.instrument != 0) {
                last.slot = keyMaps.slotFor(last.instrument, last.note);
                cell.instrument = last.slot;
            }
        } else if (isKey(xm.note) && last.instrument != 0 && !glides(xm.volume, xm.type)) {
            // A new key of a multi-sample instrument may play another slot.
            const std::uint8_t slot = keyMaps.slotFor(last.instrument, xm.note);
            if (slot != last.slot) {
                last.slot = slot;
                cell.instrument = slot;
            }
        }
        const auto volume = convertXmVolume(xm.volume);
        if (volume) block.command(line, channel, 0) = *volume;
        if (tally != nullptr && xm.volume != 0) {
            tally->read();
            if (!volume) tally->drop(std::string("XM vol ") + "0123456789ABCDEF"[xm.volume >> 4]);
        }
        if (xm.hasEffect) {
            std::uint8_t parameter = xm.parameter;
            if (xm.type < kEffectTypes && hasMemory(xm.type)) {
                std::uint8_t& remembered = memory[static_cast<std::size_t>(channel)][xm.type];
                if (parameter == 0) {
                    parameter = remembered;
                } else {
                    remembered = parameter;
                }
            }
            const auto command = convertXmEffect(xm.type, parameter);
            if (command) block.command(line, channel, 1) = *command;
            if (tally != nullptr)
                tallyModEffect(*tally, "XM ", xm.type, parameter, command.has_value());
        }
        // Naming an instrument sets the track to its sample's pan.
        if (const auto own = ownPan(xm)) {
            pans.set(channel, *own);
        } else if (xm.instrument != 0 && last.instrument != 0 && last.slot != 0) {
            const auto pan = slotPans[last.slot];
            if (pan && pans.needs(channel, *pan))
                placeCommand(block, line, channel, trackPanCommand(*pan));
        }
    });
}

} // namespace sx
