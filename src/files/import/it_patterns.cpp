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
    // The last nonzero parameter of the effects whose 00 goes on with it,
    // by letter (E and F share theirs).
    std::array<std::uint8_t, 26> last{};
    std::uint8_t highOffset = 0; // SAx: the high part of the next O
    std::uint8_t macro = 0;      // SFx: the macro Z00..Z7F use
    std::uint8_t sample = 0;     // the sample the channel's last note played
};

// The effects whose parameter 00 takes the channel's last nonzero one.
bool remembers(char letter) {
    switch (letter) {
    case 'D':
    case 'E':
    case 'F':
    case 'I':
    case 'N':
    case 'O':
    case 'P':
    case 'Q':
    case 'W':
        return true;
    default:
        return false;
    }
}

std::uint8_t& lastOf(ChannelMemory& memory, char letter) {
    return memory.last[static_cast<std::size_t>((letter == 'F' ? 'E' : letter) - 'A')];
}

// IT's pitch slides E (down) and F (up): a slide on every tick but the
// first, or, from 0xE0 on, a fine (Fx) or extra fine (Ex) slide by x.
CommandCell itPitchSlide(bool up, std::uint8_t p) {
    if (p >= 0xF0) return fineSlide(up, p & 15);
    if (p >= 0xE0) return extraFineSlide(up, p & 15);
    return makeCommand(up ? cmd::PitchSlideUp : cmd::PitchSlideDown, p);
}

// Slides of the form x0 (up by x), 0y (down by y), Fy (fine down), xF
// (fine up), as signed amounts times `unit` for commands 27 and 2A.
std::optional<CommandCell> upDownSlide(std::uint8_t command, std::uint8_t p, int unit) {
    const int x = p >> 4, y = p & 15;
    const auto slide = [&](int amount, bool fine) {
        return makeCommand(command, static_cast<std::uint8_t>(static_cast<std::int8_t>(amount)),
                           fine ? 1 : 0);
    };
    if (y == 0) return slide(x * unit, false);
    if (x == 0) return slide(-y * unit, false);
    if (x == 0xF) return slide(-y * unit, true);
    if (y == 0xF) return slide(x * unit, true);
    return std::nullopt;
}

// IT's P: P0x right by x, Px0 left by x, PFx and PxF the fine forms; one
// step of IT's 0..64 pan is 4 of the command's 1/8 steps of ours.
std::optional<CommandCell> itPanSlide(std::uint8_t p) {
    constexpr int kEighthsPerStep = 4;
    const int x = p >> 4, y = p & 15;
    const auto slide = [](int amount, bool fine) {
        return makeCommand(cmd::PanSlide,
                           static_cast<std::uint8_t>(static_cast<std::int8_t>(amount)),
                           fine ? 1 : 0);
    };
    if (x == 0) return slide(y * kEighthsPerStep, false);
    if (y == 0) return slide(-x * kEighthsPerStep, false);
    if (x == 0xF) return slide(y * kEighthsPerStep, true);
    if (y == 0xF) return slide(-x * kEighthsPerStep, true);
    return std::nullopt;
}

// The volume column's portamento speeds 0..9.
constexpr std::array<std::uint8_t, 10> kVolumePortamento = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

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

std::optional<CommandCell> convertItVolume(std::uint8_t volume, std::uint8_t& memory,
                                           std::uint8_t& pitchMemory, bool oldEffects) {
    constexpr std::uint8_t kPitchDown = 105, kPitchUp = 115, kPitchEnd = 125;
    constexpr std::uint8_t kPortamento = 193, kVibrato = 203, kVibratoEnd = 213;
    constexpr std::uint8_t kPitchUnits = 4; // a step of the column's slides
    if (volume <= 64) return makeCommand(cmd::SetVolume, trackerVolumeLevel(volume));
    if (volume >= 128 && volume <= 192)
        return trackPanCommand(panOf64(static_cast<std::uint8_t>(volume - 128)));
    if (volume >= kPitchDown && volume < kPitchEnd) {
        const bool up = volume >= kPitchUp;
        const auto amount = static_cast<std::uint8_t>(volume - (up ? kPitchUp : kPitchDown));
        if (amount != 0) pitchMemory = static_cast<std::uint8_t>(amount * kPitchUnits);
        return itPitchSlide(up, pitchMemory);
    }
    if (volume >= kPortamento && volume < kVibrato)
        return makeCommand(cmd::Portamento, kVolumePortamento[volume - kPortamento]);
    if (volume >= kVibrato && volume < kVibratoEnd)
        return makeCommand(oldEffects ? cmd::VibratoDeeper : cmd::VibratoShallower,
                           static_cast<std::uint8_t>(volume - kVibrato));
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
        return itPitchSlide(effect == 'F' - '@', p);
    case 'G':
        return makeCommand(cmd::Portamento, p);
    case 'H':
        return makeCommand(oldEffects ? cmd::VibratoDeeper : cmd::VibratoShallower, p);
    case 'I': // x ticks on, y off (one more each with the old effects)
        if (oldEffects) return makeCommand(cmd::Tremor, (p >> 4) + 1, (p & 15) + 1);
        return makeCommand(cmd::Tremor, p >> 4, p & 15);
    case 'J':
        return makeCommand(cmd::Arpeggio, 0, p);
    case 'K':
        return makeCommand(cmd::VolumeSlideVibrato, p);
    case 'L':
        return makeCommand(cmd::VolumeSlidePortamento, p);
    case 'M': // above 0x40 nothing
        if (p > 0x40) return std::nullopt;
        return makeCommand(cmd::SetTrackVolume, p);
    case 'N':
        return upDownSlide(cmd::TrackVolumeSlide, p, 1);
    case 'O':
        return makeCommand(cmd::InitialSampleOffset, 0, p);
    case 'P':
        return itPanSlide(p);
    case 'Q': // y ticks apart, the volume changed by x
        return makeCommand(cmd::RetriggerVolume, p & 15, p >> 4);
    case 'R':
        return makeCommand(cmd::Tremolo, p);
    case 'S':
        switch (x) {
        case 0x1:
            return makeCommand(cmd::WaveformControl, cmd::waveform::Glissando, p & 15);
        case 0x3:
            return makeCommand(cmd::WaveformControl, cmd::waveform::Vibrato, p & 3);
        case 0x4:
            return makeCommand(cmd::WaveformControl, cmd::waveform::Tremolo, p & 3);
        case 0x5:
            return makeCommand(cmd::WaveformControl, cmd::waveform::Panbrello, p & 3);
        case 0x7:
            if ((p & 15) > cmd::noteaction::PitchEnvelopeOn) return std::nullopt;
            return makeCommand(cmd::NoteAction, p & 15);
        case 0x8:
            return trackPanCommand(panOfNibble(p));
        case 0x9: // surround: our mixer has none, so the middle
            if ((p & 15) == 1) return trackPanCommand(0);
            return std::nullopt;
        case 0xD: // note delay by y ticks
            if ((p & 15) == 0) return std::nullopt;
            return makeCommand(cmd::NoteDelayRetrigger, static_cast<std::uint8_t>((p & 15) << 4));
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
    case 'U':
        return makeCommand(cmd::FineVibrato, p);
    case 'V': // 0..0x80, half steps of our master volume
        return makeCommand(cmd::SetMasterVolume, std::min<std::uint8_t>(p, 0x80));
    case 'W':
        return upDownSlide(cmd::MasterVolumeSlide, p, 1);
    case 'X':
        return trackPanCommand(panOfByte(p));
    case 'Y':
        return makeCommand(cmd::Panbrello, p);
    case 'Z': // the default macros: cutoff, then resonance in steps of 8
        if (p < 0x80) return makeCommand(cmd::NoteFilterCutoff, p);
        if (p < 0x90) return makeCommand(cmd::NoteFilterResonance, (p & 15) * 8);
        return std::nullopt;
    default:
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

// Command 19's argument for O (and SAx's high part): IT counts the offset
// in frames, the command in 256s of bytes of one channel, two to a frame
// of the 16-bit sample the channel plays.
std::uint16_t sampleOffset(const ItPatternRules& rules, const ChannelMemory& memory,
                           std::uint8_t low) {
    const std::uint32_t frames256 = std::uint32_t{memory.highOffset} << 8 | low;
    const bool wide = rules.sixteenBit != nullptr && memory.sample <= kItInstruments &&
                      (*rules.sixteenBit)[memory.sample];
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(frames256 * (wide ? 2 : 1), 0xFFFF));
}

// Effects that do nothing as they stand (S90: surround off, which for us
// never went on; SD0: no delay; M above 0x40: ignored by the format).
bool itNoOp(char letter, std::uint8_t parameter) {
    if (letter == 'S') return parameter == 0x90 || parameter == 0xD0;
    return letter == 'M' && parameter > 0x40;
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
            memory.sample = *cell.instrument;
        }
        if (mask & 0x44) {
            cell.volume = convertItVolume(memory.volume, memory.volumeSlide, lastOf(memory, 'E'),
                                          rules.oldEffects);
            if (tally != nullptr) {
                tally->read();
                if (!cell.volume) tally->drop(itVolumeName(memory.volume));
            }
        }
        if (mask & 0x88) {
            std::uint8_t parameter = memory.parameter;
            const char letter = static_cast<char>(memory.effect + '@');
            if (memory.effect >= 1 && memory.effect <= 26 && remembers(letter)) {
                std::uint8_t& last = lastOf(memory, letter);
                if (parameter == 0) {
                    parameter = last;
                } else {
                    last = parameter;
                }
            }
            // What an effect only sets for later: SAx the high part of the
            // next O's offset, SFx the macro Z00..Z7F use.
            const std::uint8_t x = parameter >> 4;
            const bool setsLater = letter == 'S' && (x == 0xA || x == 0xF);
            if (setsLater) {
                (x == 0xA ? memory.highOffset : memory.macro) = parameter & 15;
            } else if (letter == 'Z' && parameter < 0x80 && memory.macro != 0) {
                cell.effect = std::nullopt; // a macro of the file's own: not ours
            } else {
                cell.effect = convertItEffect(memory.effect, parameter, rules.oldEffects);
            }
            if (cell.effect && cell.effect->command == cmd::InitialSampleOffset)
                cell.effect->setArgument(sampleOffset(rules, memory, parameter));
            if (tally != nullptr && memory.effect != 0) {
                tally->read();
                if (!cell.effect && !setsLater && !itNoOp(letter, parameter))
                    tally->drop(itEffectName(memory.effect, parameter));
            }
            // Jumps name an order; the sequence left out the orders that play nothing.
            if (cell.effect && cell.effect->command == cmd::PositionJump)
                cell.effect->levelHigh = rules.orders.positionOf(parameter);
        }
        if (isPan(cell.volume) || isPan(cell.effect)) {
            // The later column wins, as the pages run in order.
            const CommandCell& set = isPan(cell.volume) ? *cell.volume : *cell.effect;
            pans.set(channel, static_cast<std::int8_t>(set.levelHigh));
        } else if ((mask & 0x11) && memory.note < kItMapNotes && !isPortamento(cell.effect) &&
                   !isPortamento(cell.volume)) {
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
