/*
 * Translates one of our command cells into an effect and a volume-column byte for MOD, XM or IT
 * patterns. exportCommand switches on the command number and passes most cases to a helper. Each
 * result is a CommandForms that may hold an effect, a volume-column value and a text saying what
 * the format cannot hold. An empty CommandForms exports as nothing, without loss. The context
 * supplies the format, the song for tempo and ticks, the piece for checks on blocks cut into
 * patterns, and the layout for jump targets.
 */
#include "files/export/command_export.h"

#include "files/export/song_layout.h"
#include "model/command_numbers.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sx {

namespace {

using Format = TrackerFormat;

constexpr int kTrackerLinesPerBeat = 4;
// The old speed mode's tick: 474326 / tempo / 715909 seconds.
constexpr double kOldTickSeconds = 474326.0 / 715909.0;
constexpr double kTrackerTickSeconds = 2.5; // / BPM

CommandForms effect(std::uint8_t number, std::uint8_t parameter) {
    CommandForms forms;
    forms.effect = TrackerEffect{number, parameter};
    return forms;
}

// The returned forms hold only the reason, with no effect or volume.
CommandForms lost(std::string why) {
    CommandForms forms;
    forms.lost = std::move(why);
    return forms;
}

std::string noCounterpart(const CommandCell& cell, Format format) {
    return commandText(cell) + " has no counterpart in " + std::string(trackerFormatName(format));
}

// Extended effects Exy of MOD and XM; IT's Sxy.
CommandForms extended(Format format, std::uint8_t x, std::uint8_t y) {
    // x 0xD and y 3 give 0xD3: SD3 in IT, ED3 in MOD and XM.
    if (format == Format::It) return effect(itEffect('S'), static_cast<std::uint8_t>(x << 4 | y));
    return effect(0xE, static_cast<std::uint8_t>(x << 4 | y));
}

std::uint8_t decimalDigits(int value) {
    // 25 becomes 0x25: one decimal digit per nibble.
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

CommandForms tempo(const CommandCell& cell, const CommandContext& context) {
    // The BPM may be fractional. It is rounded, and a difference over 0.01 is reported while the
    // effect is still written.
    const double bpm = trackerBpm(*context.song, cell.levelHigh);
    const int rounded = static_cast<int>(std::lround(bpm));
    // MOD and XM take F with 33 and up as BPM (below it sets the speed),
    // IT's T from 32.
    const int lowest = context.format == Format::It ? 32 : 33;
    // A tempo rounding to 32 is kept in IT but lost in MOD and XM.
    if (rounded < lowest || rounded > 255)
        return lost(commandText(cell) + ": a tempo the format cannot hold");
    CommandForms forms = context.format == Format::It
                             ? effect(itEffect('T'), static_cast<std::uint8_t>(rounded))
                             : effect(0xF, static_cast<std::uint8_t>(rounded));
    if (std::abs(bpm - rounded) > 0.01) forms.lost = commandText(cell) + ": tempo rounded";
    return forms;
}

// Command 1F and the 0F forms that delay or repeat a note: delay x ticks,
// then again every y ticks.
CommandForms delayRetrigger(const CommandCell& cell, Format format, int delay, int retrigger) {
    CommandForms forms;
    // Delay and retrigger each have to fit in one nibble.
    if (delay > 15 || retrigger > 15) return lost(noCounterpart(cell, format));
    if (delay != 0) {
        forms = extended(format, 0xD, static_cast<std::uint8_t>(delay));
        // When both are set, the delay is written and the retrigger is reported lost.
        if (retrigger != 0) forms.lost = commandText(cell) + ": the retrigger after the delay";
        return forms;
    }
    // With no delay and no retrigger, nothing is written.
    if (retrigger == 0) return forms;
    if (format == Format::It) return effect(itEffect('Q'), static_cast<std::uint8_t>(retrigger));
    return extended(format, 0x9, static_cast<std::uint8_t>(retrigger));
}

CommandForms playingSpeed(const CommandCell& cell, const CommandContext& context) {
    const Format format = context.format;
    const int ticks = context.song->ticksPerLine();
    switch (cell.levelHigh) {
    case cmd::speed::BlockBreak:
        if (context.piece->continues)
            return lost(commandText(cell) + ": a block break inside a block cut into patterns");
        return format == Format::It ? effect(itEffect('C'), 0) : effect(0xD, 0);
    case cmd::speed::StopPlaying:
        if (format == Format::Mod) return effect(0xF, 0);
        return lost(noCounterpart(cell, format));
    case cmd::speed::KillNote:
        return extended(format, 0xC, 0);
    case cmd::speed::PlayNoteTwice:
        return delayRetrigger(cell, format, 0, 3);
    case cmd::speed::DelayNoteThreeTicks:
        return delayRetrigger(cell, format, 3, 0);
    case cmd::speed::PlayNoteThreeTimes:
        return delayRetrigger(cell, format, 0, 2);
    case cmd::speed::TrioleStart:
        // With 6 ticks per line, the start delays by 2 ticks and the end by 6 × 2 / 3 = 4. From 24
        // ticks on, the start's delay passes 15 and is lost.
        return delayRetrigger(cell, format, ticks / 3, 0);
    case cmd::speed::TrioleEnd:
        return delayRetrigger(cell, format, ticks * 2 / 3, 0);
    case cmd::speed::AmigaFilterOff:
    case cmd::speed::AmigaFilterOn:
        // Nothing on our mixer; the Amiga trackers keep it.
        if (format == Format::It) return {};
        return effect(0xE, cell.levelHigh == cmd::speed::AmigaFilterOn ? 0x01 : 0x00);
    default:
        // Values up to LastTempo are tempos; anything else left over has no counterpart.
        if (cell.levelHigh <= cmd::speed::LastTempo) return tempo(cell, context);
        return lost(noCounterpart(cell, format));
    }
}

CommandForms volumeSlide(const CommandCell& cell, Format format) {
    const std::uint8_t x = cell.levelHigh >> 4, y = cell.levelHigh & 15;
    // A00 does nothing in MOD; XM and IT would take it for the last slide.
    if (cell.levelHigh == 0) return format == Format::Mod ? effect(0xA, 0) : CommandForms{};
    if (format != Format::It) {
        CommandForms forms = effect(0xA, cell.levelHigh);
        if (format == Format::Xm && (x == 0 || y == 0))
            forms.volume = static_cast<std::uint8_t>(x == 0 ? 0x60 | y : 0x70 | x);
        return forms;
    }
    // Only the upward amount counts when both are set; IT reads xF and Fy
    // as fine slides.
    const std::uint8_t p = x != 0 ? static_cast<std::uint8_t>(x << 4) : y;
    CommandForms forms = effect(itEffect('D'), p);
    if (x == 0 && y <= 9) forms.volume = static_cast<std::uint8_t>(85 + y);
    if (x != 0 && x <= 9) forms.volume = static_cast<std::uint8_t>(95 + x);
    return forms;
}

CommandForms fineVolumeSlide(const CommandCell& cell, Format format, bool up) {
    // The second byte's top bit adds one to the amount.
    const int amount = cell.levelHigh + (cell.levelLow >= 0x80 ? (up ? 1 : -1) : 0);
    // A zero or negative amount, such as 0 down with the top bit set, writes nothing.
    if (amount <= 0) return {};
    if (amount > 15) return lost(noCounterpart(cell, format));
    const auto y = static_cast<std::uint8_t>(amount);
    if (format == Format::It) {
        CommandForms forms;
        // The volume column takes up amounts 1..9 as 76..84 and down amounts as 66..74.
        if (y <= 9) forms.volume = static_cast<std::uint8_t>((up ? 75 : 65) + y);
        if (up)
            forms.effect = TrackerEffect{itEffect('D'), static_cast<std::uint8_t>(y << 4 | 0xF)};
        else if (y <= 14)
            forms.effect = TrackerEffect{itEffect('D'), static_cast<std::uint8_t>(0xF0 | y)};
        // Only a downward 15 gets neither form, and it is reported lost.
        if (!forms.effect && !forms.volume) return lost(noCounterpart(cell, format));
        return forms;
    }
    CommandForms forms = extended(format, up ? 0xA : 0xB, y);
    // XM gets the E effect and also the matching volume-column slide.
    if (format == Format::Xm) forms.volume = static_cast<std::uint8_t>((up ? 0x80 : 0x90) | y);
    return forms;
}

CommandForms pitchSlide(const CommandCell& cell, Format format, bool up) {
    // Any nonzero low byte is reported lost.
    if (cell.levelLow != 0)
        return lost(commandText(cell) + ": a slide finer than the format's steps");
    if (format == Format::It) {
        // E and F from 0xE0 on are IT's fine slides.
        if (cell.levelHigh >= 0xE0) return lost(commandText(cell) + ": a slide faster than IT's");
        return effect(itEffect(up ? 'F' : 'E'), cell.levelHigh);
    }
    return effect(up ? 0x1 : 0x2, cell.levelHigh);
}

CommandForms finePitchSlide(const CommandCell& cell, Format format, bool up) {
    const unsigned units = cell.argument();
    if (cell.levelLow == 0 && cell.levelHigh <= 15) {
        if (format == Format::It)
            return effect(itEffect(up ? 'F' : 'E'),
                          static_cast<std::uint8_t>(0xF0 | cell.levelHigh));
        return extended(format, up ? 0x1 : 0x2, cell.levelHigh);
    }
    // Extra fine: quarters of a fine step.
    if (units % 64 == 0 && units / 64 <= 15 && format != Format::Mod) {
        const auto y = static_cast<std::uint8_t>(units / 64);
        if (format == Format::It)
            return effect(itEffect(up ? 'F' : 'E'), static_cast<std::uint8_t>(0xE0 | y));
        return effect(xmfx::ExtraFineSlide, static_cast<std::uint8_t>((up ? 0x10 : 0x20) | y));
    }
    return lost(noCounterpart(cell, format));
}

CommandForms vibrato(const CommandCell& cell, const CommandContext& context, bool deeper) {
    const Format format = context.format;
    const std::uint8_t x = cell.levelHigh >> 4, y = cell.levelHigh & 15;
    // The trackers' vibrato is our shallower one (14); IT's old effects
    // make it the deeper one (04).
    const bool native = format == Format::It && context.itOldEffects ? deeper : !deeper;
    const std::uint8_t number = format == Format::It ? itEffect('H') : 0x4;
    std::uint8_t parameter = cell.levelHigh;
    if (!native) {
        if (deeper) {
            if (y > 7) return lost(commandText(cell) + ": a vibrato deeper than the format's");
            parameter = static_cast<std::uint8_t>(x << 4 | y * 2);
        } else {
            if (y % 2 != 0)
                return lost(commandText(cell) + ": a vibrato depth the format cannot hold");
            parameter = static_cast<std::uint8_t>(x << 4 | y / 2);
        }
    }
    CommandForms forms = effect(number, parameter);
    // XM's volume column holds the speed (0xA0|x) or the depth (0xB0|y) only when the other nibble
    // is zero.
    if (format == Format::Xm && native && (x == 0 || y == 0) && cell.levelHigh != 0)
        forms.volume = static_cast<std::uint8_t>(x == 0 ? 0xB0 | y : 0xA0 | x);
    return forms;
}

CommandForms nextBlock(const CommandCell& cell, const CommandContext& context) {
    const int line = cell.levelHigh;
    if (context.piece->continues)
        return lost(commandText(cell) +
                    ": a jump to the next block inside a block cut into patterns");
    const int rows = trackerLimits(context.format).maxRows;
    if (line >= rows) return lost(commandText(cell) + ": a line beyond the next pattern");
    if (context.format == Format::It) return effect(itEffect('C'), static_cast<std::uint8_t>(line));
    return effect(0xD, decimalDigits(line));
}

CommandForms trackPan(const CommandCell& cell, Format format) {
    const int pan = static_cast<std::int8_t>(cell.levelHigh);
    // The pan byte is read as signed; values outside -16..16 write nothing.
    if (pan < -16 || pan > 16) return {}; // ignored by the player
    if (format == Format::Mod) return lost(noCounterpart(cell, format));
    if (format == Format::It) {
        CommandForms forms;
        // Pan 16 gives volume column 192 and X with 255. Pan -16 gives 128 and X with 0.
        forms.volume = static_cast<std::uint8_t>(128 + itPanOf(pan));
        forms.effect = TrackerEffect{itEffect('X'), xmPanOf(pan)};
        return forms;
    }
    CommandForms forms = effect(0x8, xmPanOf(pan));
    // The volume column's 16 positions hold some pans exactly.
    for (std::uint8_t nibble = 0; nibble < 16; ++nibble) {
        const int offset = nibble * 16 - 128;
        // Nibble n gives offset 16n - 128 and column exactly 2n - 16: nibble 0 gives -16 and
        // nibble 15 gives 14. So only even pans from -16 to 14 get a volume-column form.
        const int column = std::clamp((offset * 16 + (offset < 0 ? -64 : 64)) / 128, -16, 16);
        if (column == pan) {
            forms.volume = static_cast<std::uint8_t>(0xC0 | nibble);
            break;
        }
    }
    return forms;
}

} // namespace

double trackerBpm(const Song& song, int tempo) {
    // Tempos below 1 count as 1.
    tempo = std::max(tempo, 1);
    if (song.bpmMode())
        return static_cast<double>(tempo) * std::max<int>(song.linesPerBeat(), 1) /
               kTrackerLinesPerBeat;
    // Tempo 33 gives 2.5 × 33 / 0.66256 ≈ 124.5, which tempo() rounds to 125 and reports as
    // rounded.
    return kTrackerTickSeconds * tempo / kOldTickSeconds;
}

std::string commandText(const CommandCell& cell) {
    char text[16];
    // Command 0x0C with argument 0x4000 reads "command 0C4000".
    std::snprintf(text, sizeof text, "command %02X%04X", cell.command, cell.argument());
    return text;
}

std::uint8_t xmPanOf(int pan) {
    // Pan -16 gives 0 and pan 0 gives 128. Pan 16 gives 256, which is clamped to 255.
    return static_cast<std::uint8_t>(std::clamp(128 + pan * 8, 0, 255));
}

std::uint8_t itPanOf(int pan) {
    // Pan -16..16 maps to 0..64, two steps per unit.
    return static_cast<std::uint8_t>(std::clamp(32 + pan * 2, 0, 64));
}

CommandForms exportCommand(const CommandCell& cell, const CommandContext& context) {
    const Format format = context.format;
    const std::uint8_t high = cell.levelHigh;
    switch (cell.command) {
    case cmd::Arpeggio:
        // The arpeggio takes its parameter from levelLow; zero writes nothing.
        if (cell.levelLow == 0) return {};
        if (format == Format::It) return effect(itEffect('J'), cell.levelLow);
        return effect(0x0, cell.levelLow);
    case cmd::PitchSlideUp:
        return pitchSlide(cell, format, true);
    case cmd::PitchSlideDown:
        return pitchSlide(cell, format, false);
    case cmd::Portamento: {
        if (cell.levelLow != 0)
            return lost(commandText(cell) + ": a speed finer than the format's steps");
        CommandForms forms = effect(format == Format::It ? itEffect('G') : 0x3, high);
        // XM's volume column also holds portamento speeds 0..15 as 0xF0|speed.
        if (format == Format::Xm && high <= 15)
            forms.volume = static_cast<std::uint8_t>(0xF0 | high);
        return forms;
    }
    case cmd::VibratoDeeper:
        return vibrato(cell, context, true);
    case cmd::VibratoShallower:
        return vibrato(cell, context, false);
    case cmd::VolumeSlidePortamento:
        return effect(format == Format::It ? itEffect('L') : 0x5, high);
    case cmd::VolumeSlideVibrato:
        return effect(format == Format::It ? itEffect('K') : 0x6, high);
    case cmd::Tremolo:
        return effect(format == Format::It ? itEffect('R') : 0x7, high);
    case cmd::SetHoldDecay:
        if (format == Format::Mod) return effect(0x8, high);
        return lost(noCounterpart(cell, format));
    case cmd::SetTicksPerLine: {
        // 0 plays as 1; MOD would read F00 as the end of the song.
        const auto ticks = static_cast<std::uint8_t>(high & 0x1F);
        // 0x00 becomes F01 in MOD, while XM writes F00 and IT A00. Only the low five bits are
        // kept.
        if (format == Format::Mod) return effect(0xF, std::max<std::uint8_t>(ticks, 1));
        return effect(format == Format::It ? itEffect('A') : 0xF, ticks);
    }
    case cmd::VolumeSlideAlt:
    case cmd::VolumeSlide:
        return volumeSlide(cell, format);
    case cmd::PositionJump: {
        const std::size_t section = context.layout->sectionOfBlock(context.piece->block);
        // The block's section and the jump argument give the order number, which is capped at 255.
        const int order = context.layout->orderForJump(section, high);
        return effect(format == Format::It ? itEffect('B') : 0xB,
                      static_cast<std::uint8_t>(std::min(order, 255)));
    }
    case cmd::SetVolume: {
        // The low seven bits are halved, rounding up, and capped at 64: 0x7F gives 64 and 0x40
        // gives 32.
        const auto volume = static_cast<std::uint8_t>(std::min(((high & 0x7F) + 1) / 2, 64));
        CommandForms forms;
        if (format != Format::It) forms.effect = TrackerEffect{0xC, volume};
        // MOD writes C only, XM writes C and 0x10 + volume in the volume column, and IT writes the
        // volume column only.
        if (format == Format::Xm) forms.volume = static_cast<std::uint8_t>(0x10 + volume);
        if (format == Format::It) forms.volume = volume;
        if (high >= 0x80) forms.lost = commandText(cell) + ": the instrument's volume it also sets";
        return forms;
    }
    case cmd::PlayingSpeed:
        return playingSpeed(cell, context);
    case cmd::FinePitchSlideUp:
        return finePitchSlide(cell, format, true);
    case cmd::FinePitchSlideDown:
        return finePitchSlide(cell, format, false);
    case cmd::SetFinetune: {
        const int value = static_cast<std::int8_t>(high);
        if (value < -8 || value > 7) return {}; // ignored by the player
        if (format == Format::It) return lost(noCounterpart(cell, format));
        // -1 becomes E5F (S5F is not written, as IT reports the finetune lost). Values -8..7 fit
        // the nibble in two's complement.
        return extended(format, 0x5, static_cast<std::uint8_t>(value & 15));
    }
    case cmd::BlockLoop:
        if (high > 15) return lost(noCounterpart(cell, format));
        // IT's pattern loop is SBx; MOD and XM use E6x.
        return extended(format, format == Format::It ? 0xB : 0x6, high);
    case cmd::SetVolumeToZero:
        if (high > 15) return lost(noCounterpart(cell, format));
        return extended(format, 0xC, high);
    case cmd::InitialSampleOffset:
        if (high != 0) return lost(commandText(cell) + ": an offset beyond the format's");
        // Only levelLow can be written as the offset; a nonzero levelHigh is lost.
        return effect(format == Format::It ? itEffect('O') : 0x9, cell.levelLow);
    case cmd::FineVolumeSlideUp:
        return fineVolumeSlide(cell, format, true);
    case cmd::FineVolumeSlideDown:
        return fineVolumeSlide(cell, format, false);
    case cmd::NextBlock:
        return nextBlock(cell, context);
    case cmd::BlockDelay:
        if (high > 15) return lost(noCounterpart(cell, format));
        return extended(format, 0xE, high);
    case cmd::NoteDelayRetrigger:
        return delayRetrigger(cell, format, high >> 4, high & 15);
    case cmd::TrackPan:
        return trackPan(cell, format);
    default:
        // An empty cell exports as nothing without loss; any other unlisted command is lost.
        if (cell == CommandCell{}) return {};
        return lost(noCounterpart(cell, format));
    }
}

} // namespace sx
