#include "files/import/it_patterns.h"

#include "files/import/effect_tally.h"
#include "files/import/import_support.h"
#include "files/import/tracker_effects.h"
#include "model/block.h"
#include "model/command_numbers.h"

#include <algorithm>
#include <string>

namespace sx {

namespace {

constexpr int kChannels = 64;
constexpr std::uint8_t kNoteCut = 254;
constexpr std::uint8_t kNoteFadeOld = 252;
constexpr std::uint8_t kNoteOff = 255;
constexpr int kItNoteOffset = 23; // IT's C-5 (60) is our "C-4" (37)

struct ChannelMemory {
    std::uint8_t mask = 0;
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
    std::uint8_t volumeSlide = 0; // the last amount of the volume column's slides
    std::uint8_t slide = 0;       // the last nonzero D parameter
};

CommandCell volumeSlide(std::uint8_t p) {
    const std::uint8_t x = p >> 4, y = p & 15;
    if (x == 0 || y == 0) return makeCommand(cmd::VolumeSlide, p);
    if (y == 0xF) return makeCommand(cmd::FineVolumeSlideUp, x);
    if (x == 0xF && y <= 14) return makeCommand(cmd::FineVolumeSlideDown, y);
    return makeCommand(cmd::VolumeSlide, p);
}

} // namespace

ItNoteMaps::ItNoteMaps() {
    for (int instrument = 0; instrument < kItInstruments; ++instrument)
        for (int note = 0; note < kItMapNotes; ++note)
            maps_[instrument][note] = {static_cast<std::uint8_t>(note),
                                       static_cast<std::uint8_t>(instrument + 1)};
}

const ItMapEntry& ItNoteMaps::entry(int instrument, int note) const {
    return maps_[static_cast<std::size_t>(std::clamp(instrument, 1, kItInstruments) - 1)]
                [static_cast<std::size_t>(std::clamp(note, 0, kItMapNotes - 1))];
}

ItMapEntry& ItNoteMaps::entry(int instrument, int note) {
    return maps_[static_cast<std::size_t>(std::clamp(instrument, 1, kItInstruments) - 1)]
                [static_cast<std::size_t>(std::clamp(note, 0, kItMapNotes - 1))];
}

std::uint8_t convertItNote(int mapped) {
    if (mapped < 0 || mapped >= kItMapNotes) return 0;
    int note = mapped - kItNoteOffset;
    while (note < 1)
        note += 12;
    return static_cast<std::uint8_t>(note);
}

std::optional<CommandCell> convertItVolume(std::uint8_t volume, std::uint8_t& memory) {
    if (volume <= 64) return makeCommand(cmd::SetVolume, trackerVolumeLevel(volume));
    if (volume >= 128 && volume <= 192)
        return trackPanCommand(panOf64(static_cast<std::uint8_t>(volume - 128)));
    if (volume > 104) return std::nullopt;
    const int base = volume < 75 ? 65 : volume < 85 ? 75 : volume < 95 ? 85 : 95;
    std::uint8_t amount = static_cast<std::uint8_t>(volume - base);
    if (amount == 0) {
        amount = memory;
    } else {
        memory = amount;
    }
    switch (base) {
    case 65:
        return makeCommand(cmd::FineVolumeSlideDown, amount);
    case 75:
        return makeCommand(cmd::FineVolumeSlideUp, amount);
    case 85:
        return makeCommand(cmd::VolumeSlide, amount);
    default:
        return makeCommand(cmd::VolumeSlide, static_cast<std::uint8_t>(amount * 16));
    }
}

std::optional<CommandCell> convertItEffect(std::uint8_t effect, std::uint8_t p, bool oldEffects) {
    const std::uint8_t x = p >> 4;
    switch (effect + '@') {
    case 'A':
        return makeCommand(cmd::SetTicksPerLine, p);
    case 'B':
        return makeCommand(cmd::PositionJump, p);
    case 'C':
        return makeCommand(cmd::NextBlock, p);
    case 'D':
        return volumeSlide(p);
    case 'E': // from 0xE0 on the extra fine (Ex) and fine (Fx) slides
    case 'F':
        if (p >= 0xF0) return fineSlide(effect == 'F' - '@', p & 15);
        if (p >= 0xE0) return extraFineSlide(effect == 'F' - '@', p & 15);
        return makeCommand(effect == 'F' - '@' ? cmd::PitchSlideUp : cmd::PitchSlideDown, p);
    case 'G':
        return makeCommand(cmd::Portamento, p);
    case 'H':
        return makeCommand(oldEffects ? cmd::VibratoDeeper : cmd::VibratoShallower, p);
    case 'J':
        return makeCommand(cmd::Arpeggio, 0, p);
    case 'K':
        return makeCommand(cmd::VolumeSlideVibrato, p);
    case 'L':
        return makeCommand(cmd::VolumeSlidePortamento, p);
    case 'O':
        return makeCommand(cmd::InitialSampleOffset, 0, p);
    case 'R':
        return makeCommand(cmd::Tremolo, p);
    case 'S':
        switch (x) {
        case 0x8:
            return trackPanCommand(panOfNibble(p));
        case 0xB:
            return makeCommand(cmd::BlockLoop, p & 15);
        case 0xC: // note cut after x ticks
            return makeCommand(cmd::SetVolumeToZero, p & 15);
        case 0xE:
            return makeCommand(cmd::BlockDelay, p & 15);
        default:
            return std::nullopt;
        }
    case 'T':
        return makeCommand(cmd::PlayingSpeed, p);
    case 'X':
        return trackPanCommand(panOfByte(p));
    default: // I, M, N, P, Q, U, V, W, Y, Z
        return std::nullopt;
    }
}

namespace {

// What one cell of a pattern stores; empty parts store nothing.
struct ItCell {
    std::uint8_t note = 0;
    std::optional<std::uint8_t> instrument;
    std::optional<CommandCell> effect; // page 0
    std::optional<CommandCell> volume; // page 1
    std::optional<CommandCell> pan;    // a default pan, wherever there is room
};

bool isPan(const std::optional<CommandCell>& command) {
    return command && command->command == cmd::TrackPan;
}

bool isPortamento(const std::optional<CommandCell>& command) {
    return command &&
           (command->command == cmd::Portamento || command->command == cmd::VolumeSlidePortamento);
}

// The default pan of the sound a note plays: its sample's, else its
// instrument's; none when neither has one (or the instrument is unknown).
std::optional<std::uint8_t> defaultPan(const ItPatternRules& rules, int instrument, int note) {
    if (instrument < 1 || instrument > kItInstruments) return std::nullopt;
    const std::uint8_t sample = rules.maps.entry(instrument, note).sample;
    if (const auto pan = rules.pans.samples[sample]) return pan;
    return rules.pans.instruments[static_cast<std::size_t>(instrument)];
}

// The name an effect left out is counted under: its letter, with the
// sub-command of S.
std::string itEffectName(std::uint8_t effect, std::uint8_t parameter) {
    std::string name = "IT ";
    name += effect >= 1 && effect <= 26 ? static_cast<char>(effect + '@') : '?';
    if (effect == 'S' - '@') name += "0123456789ABCDEF"[parameter >> 4];
    return name;
}

std::string itVolumeName(std::uint8_t volume) {
    if (volume >= 105 && volume <= 124) return "IT vol pitch slide";
    if (volume >= 193 && volume <= 202) return "IT vol portamento";
    if (volume >= 203 && volume <= 212) return "IT vol vibrato";
    return "IT vol " + std::to_string(volume);
}

// Walks the packed rows and hands every cell that stores something to
// `store(line, channel, cell)`. Returns the highest such channel, or −1.
// Counts the effects into `tally` when given one.
template <typename Store>
int walkItPattern(std::span<const std::uint8_t> data, int lines, const ItPatternRules& rules,
                  EffectTally* tally, Store store) {
    const ItNoteMaps& maps = rules.maps;
    std::array<ChannelMemory, kChannels> channels{};
    PatternPans pans;
    int highest = -1;
    int line = 0;
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
    while (line < lines && at < data.size()) {
        const std::uint8_t what = next();
        if (what == 0) {
            ++line;
            continue;
        }
        const int channel = (what - 1) & 63;
        ChannelMemory& memory = channels[static_cast<std::size_t>(channel)];
        if (what & 0x80) memory.mask = next();
        const std::uint8_t mask = memory.mask;
        if (mask & 0x01) memory.note = next();
        if (mask & 0x02) memory.instrument = next();
        if (mask & 0x04) memory.volume = next();
        if (mask & 0x08) {
            memory.effect = next();
            memory.parameter = next();
        }

        ItCell cell;
        if (mask & 0x11) {
            const std::uint8_t n = memory.note;
            const int mapInstrument = memory.instrument >= 1 && memory.instrument <= kItInstruments
                                          ? memory.instrument
                                          : 1;
            if (n == kNoteCut || n == kNoteFadeOld || n >= kNoteOff) {
                cell.note = note::Off;
            } else if (n < kItMapNotes) {
                cell.note = convertItNote(maps.entry(mapInstrument, n).note);
            }
        }
        if ((mask & 0x22) && memory.instrument >= 1 && memory.instrument <= kItInstruments) {
            // The instrument's map names the sample it plays for this note.
            const int key = memory.note < kItMapNotes ? memory.note : 60;
            cell.instrument = maps.entry(memory.instrument, key).sample;
        }
        if (mask & 0x44) {
            cell.volume = convertItVolume(memory.volume, memory.volumeSlide);
            if (tally != nullptr) {
                tally->read();
                if (!cell.volume) tally->drop(itVolumeName(memory.volume));
            }
        }
        if (mask & 0x88) {
            std::uint8_t parameter = memory.parameter;
            if (memory.effect == 'D' - '@') {
                if (parameter == 0) {
                    parameter = memory.slide;
                } else {
                    memory.slide = parameter;
                }
            }
            cell.effect = convertItEffect(memory.effect, parameter, rules.oldEffects);
            if (tally != nullptr && memory.effect != 0) {
                tally->read();
                if (!cell.effect) tally->drop(itEffectName(memory.effect, parameter));
            }
            // Jumps name an order; the sequence left out the orders that play nothing.
            if (cell.effect && cell.effect->command == cmd::PositionJump)
                cell.effect->levelHigh = rules.orders.positionOf(parameter);
        }
        if (isPan(cell.volume) || isPan(cell.effect)) {
            // The later column wins, as the pages run in order.
            const CommandCell& set = isPan(cell.volume) ? *cell.volume : *cell.effect;
            pans.set(channel, static_cast<std::int8_t>(set.levelHigh));
        } else if ((mask & 0x11) && memory.note < kItMapNotes && !isPortamento(cell.effect)) {
            if (const auto pan = defaultPan(rules, memory.instrument, memory.note)) {
                const auto value = static_cast<std::int8_t>(panOf64(*pan));
                if (pans.needs(channel, value)) cell.pan = trackPanCommand(value);
            }
        }
        if (cell.note != 0 || cell.instrument || cell.volume || cell.effect) {
            highest = std::max(highest, channel);
            store(line, channel, cell);
        }
    }
    return highest;
}

} // namespace

int scanItPattern(std::span<const std::uint8_t> data, int lines, const ItPatternRules& rules) {
    return walkItPattern(data, lines, rules, nullptr, [](int, int, const ItCell&) {});
}

int decodeItPattern(std::span<const std::uint8_t> data, Block& block, const ItPatternRules& rules) {
    return walkItPattern(data, block.lines(), rules, rules.tally,
                         [&](int line, int channel, const ItCell& cell) {
                             if (channel >= block.tracks()) return;
                             NoteCell& notes = block.note(line, channel);
                             if (cell.note != 0) notes.note = cell.note;
                             if (cell.instrument) notes.instrument = *cell.instrument;
                             if (cell.effect) block.command(line, channel, 0) = *cell.effect;
                             if (cell.volume) block.command(line, channel, 1) = *cell.volume;
                             if (cell.pan) placeCommand(block, line, channel, *cell.pan);
                         });
}

} // namespace sx
