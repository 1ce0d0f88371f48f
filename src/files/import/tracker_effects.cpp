/*
 * Converts MOD and XM effects, tracker pan values and Amiga periods into player commands and notes
 * for more than one importer. It also counts effects that have no counterpart into a tally.
 * convertModEffect hands Exy to convertExtendedEffect, which builds fine slides with fineSlide.
 * The pan helpers return −16..16, which trackPanCommand stores as a signed byte.
 */
#include "files/import/tracker_effects.h"

#include "files/import/effect_tally.h"
#include "files/import/import_support.h"
#include "model/command_numbers.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

// Three octaves, one period per semitone, highest period first. noteFromPeriod's search for the
// first entry not above the period needs this descending order.
constexpr std::array<std::uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

constexpr int kFirstPeriodNote = 25; // 856 is "C-3"

} // namespace

CommandCell fineSlide(bool up, unsigned amount) {
    return makeCommand(up ? cmd::FinePitchSlideUp : cmd::FinePitchSlideDown,
                       static_cast<std::uint8_t>(amount));
}

CommandCell extraFineSlide(bool up, unsigned amount) {
    // Example: amount 5 gives 320 = 0x140, so the high byte is 1 and the low byte 0x40; amount 4
    // gives exactly one whole unit.
    const unsigned units = (amount & 15) * 64;
    return makeCommand(up ? cmd::FinePitchSlideUp : cmd::FinePitchSlideDown,
                       static_cast<std::uint8_t>(units >> 8), static_cast<std::uint8_t>(units));
}

std::optional<CommandCell> convertExtendedEffect(std::uint8_t argument) {
    const std::uint8_t y = argument & 15;
    switch (argument >> 4) {
    case 0x1:
        return fineSlide(true, y);
    case 0x2:
        return fineSlide(false, y);
    case 0x3: // glissando on (1) or off (0)
        // Any nonzero y turns glissando on.
        return makeCommand(cmd::WaveformControl, cmd::waveform::Glissando, y != 0 ? 1 : 0);
    case 0x4: // waveforms: 0 sine, 1 ramp down, 2 square, 3 random; +4 keeps the phase
        return makeCommand(cmd::WaveformControl, cmd::waveform::Vibrato, y & 7);
    case 0x7:
        return makeCommand(cmd::WaveformControl, cmd::waveform::Tremolo, y & 7);
    case 0x5:
        return makeCommand(cmd::SetFinetune, signedNibble(y));
    case 0x6:
        return makeCommand(cmd::BlockLoop, y);
    case 0x9:
        // E90 and ED0 give no command; tallyModEffect does not report them as dropped.
        if (y == 0) return std::nullopt;
        return makeCommand(cmd::NoteDelayRetrigger, y);
    case 0xA:
        return makeCommand(cmd::FineVolumeSlideUp, y);
    case 0xB:
        return makeCommand(cmd::FineVolumeSlideDown, y);
    case 0xC:
        return makeCommand(cmd::SetVolumeToZero, y);
    case 0xD:
        if (y == 0) return std::nullopt;
        return makeCommand(cmd::NoteDelayRetrigger, static_cast<std::uint8_t>(y * 16));
    case 0xE:
        return makeCommand(cmd::BlockDelay, y);
    default: // 0 (the Amiga's filter), 8, F
        return std::nullopt;
    }
}

std::optional<CommandCell> convertModEffect(std::uint8_t effect, std::uint8_t argument) {
    switch (effect & 15) {
    case 0x0:
        // 000 is an empty effect, not an arpeggio.
        if (argument == 0) return std::nullopt;
        return makeCommand(cmd::Arpeggio, 0, argument);
    case 0x1:
        return makeCommand(cmd::PitchSlideUp, argument);
    case 0x2:
        return makeCommand(cmd::PitchSlideDown, argument);
    case 0x3:
        return makeCommand(cmd::Portamento, argument);
    case 0x4:
        return makeCommand(cmd::VibratoShallower, argument);
    case 0x5:
        return makeCommand(cmd::VolumeSlidePortamento, argument);
    case 0x6:
        return makeCommand(cmd::VolumeSlideVibrato, argument);
    case 0x7:
        return makeCommand(cmd::Tremolo, argument);
    case 0x8:
        return makeCommand(cmd::SetHoldDecay, argument);
    case 0x9:
        return makeCommand(cmd::InitialSampleOffset, 0, argument);
    case 0xA:
        return makeCommand(cmd::VolumeSlide, argument);
    case 0xB:
        return makeCommand(cmd::PositionJump, argument);
    case 0xC:
        return makeCommand(cmd::SetVolume, trackerVolumeLevel(argument));
    case 0xD:
        if (argument == 0) return makeCommand(cmd::PlayingSpeed, cmd::speed::BlockBreak);
        return makeCommand(cmd::NextBlock,
                           static_cast<std::uint8_t>(10 * (argument >> 4) + (argument & 15)));
    case 0xE:
        return convertExtendedEffect(argument);
    default: // F: speed 0 stops the song in the trackers that wrote MODs
        if (argument == 0) return makeCommand(cmd::PlayingSpeed, cmd::speed::StopPlaying);
        // F01..F20 (32) set ticks per line; F21 and above set the tempo.
        if (argument <= 32) return makeCommand(cmd::SetTicksPerLine, argument);
        return makeCommand(cmd::PlayingSpeed, argument);
    }
}

void tallyModEffect(EffectTally& tally, std::string_view format, std::uint8_t effect,
                    std::uint8_t argument, bool converted) {
    // An all-zero effect is not counted at all.
    if (effect == 0 && argument == 0) return; // no effect
    tally.read();
    if (converted) return;
    const std::uint8_t x = argument >> 4, y = argument & 15;
    if (effect == 0xE && (x == 0x9 || x == 0xD) && y == 0) return; // E90, ED0 do nothing
    constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name(format);
    // Effects past Z, index 36 and up, are named '?'.
    name += effect < kDigits.size() ? kDigits[effect] : '?';
    // Extended effects are named by their subcommand, for example "MOD E8".
    if (effect == 0xE) name += kDigits[x];
    tally.drop(name);
}

int panOfByte(std::uint8_t pan) {
    const int offset = pan - 128;
    // Rounds half away from the middle. Example: 255 gives offset 127, so (2032 + 64) / 128 = 16;
    // 0 gives (−2048 − 64) / 128 = −16; 192 gives 1088 / 128 = 8.
    const int pan16 = (offset * 16 + (offset < 0 ? -64 : 64)) / 128;
    return std::clamp(pan16, -16, 16);
}

int panOfNibble(std::uint8_t position) {
    position &= 15;
    // Nibble 0 gives −16, 1 gives −12, 7 gives 0 and 15 gives 16, so the step from 0 to 1 is 4.
    return position == 0 ? -16 : position * 2 - 14;
}

int panOf64(std::uint8_t pan) {
    // Values above 64 count as 64. Example: 0 gives −16, 32 gives 0 and 64 gives 16.
    return (std::min<int>(pan, 64) - 32) / 2;
}

CommandCell trackPanCommand(int pan) {
    // Negative pans are stored in two's complement: −16 becomes 0xF0.
    return makeCommand(cmd::TrackPan, static_cast<std::uint8_t>(
                                          static_cast<std::int8_t>(std::clamp(pan, -16, 16))));
}

std::uint8_t noteFromPeriod(unsigned period) {
    // Example: period 850 fails against 856 but not against 808, so it gives index 1 and note 26;
    // any period above 856 gives note 25.
    if (period < kPeriods.back()) return 0;
    for (std::size_t i = 0; i < kPeriods.size(); ++i)
        if (kPeriods[i] <= period) return static_cast<std::uint8_t>(i + kFirstPeriodNote);
    return 0;
}

} // namespace sx
