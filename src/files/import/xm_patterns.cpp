#include "files/import/xm_patterns.h"

#include "files/import/tracker_effects.h"
#include "model/block.h"
#include "model/module.h"

#include <array>

namespace sx {

namespace {

constexpr std::uint8_t kKeyOff = 97;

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
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint8_t convertXmNote(std::uint8_t note) {
    if (note >= 1 && note <= 12) return note;
    if (note >= 13 && note <= 83) return static_cast<std::uint8_t>(note - 12);
    if (note == kKeyOff) return note::Off;
    return 0;
}

std::optional<CommandCell> convertXmVolume(std::uint8_t volume) {
    const std::uint8_t low = volume & 15;
    // 0x10..0x50 set the volume 0..64.
    if (volume == 0x10) return makeCommand(0x0C, 0);
    if (volume >= 0x11 && volume <= 0x50)
        return makeCommand(0x0C, static_cast<std::uint8_t>(volume * 2 - 33));
    switch (volume >> 4) {
    case 0x6:
        return makeCommand(0x0D, low);
    case 0x7:
        return makeCommand(0x0D, static_cast<std::uint8_t>(low * 16));
    case 0x8:
        return makeCommand(0x1A, low);
    case 0x9:
        return makeCommand(0x1B, low);
    case 0xA:
        return makeCommand(0x14, static_cast<std::uint8_t>(low * 16));
    case 0xB:
        return makeCommand(0x14, low);
    case 0xF:
        return makeCommand(0x03, low);
    default:
        return std::nullopt;
    }
}

std::optional<CommandCell> convertXmEffect(std::uint8_t type, std::uint8_t parameter,
                                           bool hasParameter) {
    switch (type) {
    case 0x0:
        return makeCommand(0x00, 0, parameter);
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x5:
    case 0x6:
    case 0x7:
        return makeCommand(type, parameter);
    case 0x4:
        return makeCommand(0x14, parameter);
    case 0x8:
        return makeCommand(0x2E,
                           static_cast<std::uint8_t>(static_cast<std::int8_t>(parameter) / 16));
    case 0x9:
        return makeCommand(0x19, 0, parameter);
    case 0xA:
        return makeCommand(0x0D, parameter);
    case 0xD:
        if (parameter == 0) return makeCommand(0x1D, 0);
        return makeCommand(0x0F, 0);
    case 0xE:
        return convertExtendedEffect(parameter);
    case 0xF:
        return makeCommand(parameter < 0x21 ? 0x09 : 0x0F, parameter);
    case 0xB:
    case 0xC:
        if (hasParameter) return std::nullopt;
        return makeCommand(type, 0);
    default:
        return std::nullopt;
    }
}

void decodeXmPattern(std::span<const std::uint8_t> data, Block& block, int channels) {
    std::array<std::array<std::uint8_t, 16>, Block::kMaxTracks> memory{};
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
    for (int line = 0; line < block.lines(); ++line) {
        for (int channel = 0; channel < channels; ++channel) {
            if (at >= data.size()) return;
            std::uint8_t mask = next();
            std::uint8_t note = 0;
            if (mask & 0x80) {
                mask &= 0x1F;
            } else {
                note = mask;
                mask = 0x1E; // the note was the first byte; every other field follows
            }
            if (mask & 0x01) note = next();
            const std::uint8_t instrument = (mask & 0x02) ? next() : 0;
            const std::uint8_t volume = (mask & 0x04) ? next() : 0;
            const bool hasType = (mask & 0x08) != 0;
            const std::uint8_t type = hasType ? next() : 0;
            const bool hasParameter = (mask & 0x10) != 0;
            std::uint8_t parameter = hasParameter ? next() : 0;
            if (channel >= block.tracks()) continue;

            NoteCell& cell = block.note(line, channel);
            if (const std::uint8_t converted = convertXmNote(note)) cell.note = converted;
            if (instrument >= 1 && instrument <= Module::kSlots) cell.instrument = instrument;
            if (auto command = convertXmVolume(volume)) block.command(line, channel, 0) = *command;
            if (!hasType && !hasParameter) continue;
            if (type < 16 && hasMemory(type)) {
                std::uint8_t& remembered = memory[static_cast<std::size_t>(channel)][type];
                if (parameter == 0) {
                    parameter = remembered;
                } else {
                    remembered = parameter;
                }
            }
            if (auto command = convertXmEffect(type, parameter, hasParameter))
                block.command(line, channel, 1) = *command;
        }
    }
}

} // namespace sx
