// Pitch commands: arpeggio, slides, portamento, vibratos, finetune and the
// constant slides.
#include "player/command_support.h"
#include "player/linear_slides.h"
#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/song.h"

#include <algorithm>

namespace sx::command {

namespace {

// [00] Arpeggio: the current note, raised by d2's high nibble, low nibble or
// nothing on ticks 0, 1 and 2 of every three.
void arpeggio(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (cell.levelLow == 0 || state.currentNote >= 0x81) return;
    int n = state.currentNote;
    switch (player.tick() % 3) {
    case 0:
        n += cell.levelLow >> 4;
        break;
    case 1:
        n += cell.levelLow & 0x0F;
        break;
    default:
        break;
    }
    const int index = foldNoteIndex(n + player.song()->playTranspose() - 1 + state.transpose);
    state.arpeggioOffset = Mixer::noteRate(index, state.finetune) - state.frequency;
}

bool linearSlides(const Player& player) {
    const Song* song = player.song();
    return song != nullptr && song->flag(songflag::LinearSlides);
}

// Raises the pitch by a slide's amount (lowers it for a negative one): in
// period units, or with linear slides in 1/4096 semitones.
void slidePitch(const Player& player, TrackState& state, std::int64_t up) {
    if (linearSlides(player))
        state.frequency = slideLinear(state.frequency, up);
    else
        slidePeriod(state, -up);
}

void glide(const Player& player, TrackState& state) {
    if (linearSlides(player))
        linearPortamentoStep(state);
    else
        portamentoStep(state);
}

// [01] Pitch Slide Up, [02] Pitch Slide Down.
void slideUp(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (!noSlidesNow(player)) slidePitch(player, state, cell.argument());
}
void slideDown(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (!noSlidesNow(player)) slidePitch(player, state, -std::int64_t{cell.argument()});
}

// [11] Fine Pitch Slide Up, [12] Fine Pitch Slide Down: tick 0 only.
void fineSlideUp(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == 0) slidePitch(player, state, cell.argument());
}
void fineSlideDown(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == 0) slidePitch(player, state, -std::int64_t{cell.argument()});
}

// [03] Portamento: the line's note becomes the target instead of starting.
// Without a note only the speed may change, so an earlier glide goes on.
void portamentoSetup(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (state.lineNote != 0) state.portamentoTarget = lineNoteRate(player, state);
    if (cell.argument() != 0) state.portamentoSpeed = cell.argument();
    state.state = trackstate::HeldOff;
}
void portamento(Player& player, int, TrackState& state, const CommandCell&) {
    if (!noSlidesNow(player)) glide(player, state);
    glissando(state);
}

// [04] Vibrato (deeper), [14] Vibrato (shallower).
void setVibrato(Player& player, TrackState& state, const CommandCell& cell, std::uint8_t shift) {
    if (player.tick() == 0 && cell.levelHigh != 0) {
        if ((cell.levelHigh & 0x0F) != 0) state.vibratoDepth = cell.levelHigh & 0x0F;
        if ((cell.levelHigh >> 4) != 0)
            state.vibratoSpeed = static_cast<std::uint8_t>((cell.levelHigh >> 4) * 2);
    }
    state.vibratoShift = shift;
    vibrato(state);
}
void vibratoDeep(Player& player, int, TrackState& state, const CommandCell& cell) {
    setVibrato(player, state, cell, 5);
}
void vibratoShallow(Player& player, int, TrackState& state, const CommandCell& cell) {
    setVibrato(player, state, cell, 6);
}
// [30] Fine Vibrato: a quarter as deep as 14.
void vibratoFine(Player& player, int, TrackState& state, const CommandCell& cell) {
    setVibrato(player, state, cell, 8);
}

// [05] Volume Slide + Portamento.
void slideAndPortamento(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (noSlidesNow(player)) return;
    volumeSlide(state, cell.levelHigh);
    glide(player, state);
    glissando(state);
}

// [06] Volume Slide + Vibrato: the vibrato keeps the settings in force.
void slideAndVibrato(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (!noSlidesNow(player)) volumeSlide(state, cell.levelHigh);
    vibrato(state);
}

// [13] Pitch down for three ticks.
void pitchDown(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() <= 2) state.pitchOffset = -static_cast<std::int32_t>(cell.levelHigh);
}

// [15] Set Finetune: -8..7 only.
void setFinetune(Player&, int, TrackState& state, const CommandCell& cell) {
    const auto value = static_cast<std::int8_t>(cell.levelHigh);
    if (value >= -8 && value <= 7) state.finetune = value;
}

// [21] Constant Pitch Slide Up, [22] Constant Pitch Slide Down: by d1/2048
// of the frequency per tick.
void constantUp(Player&, int, TrackState& state, const CommandCell& cell) {
    const std::int64_t f = state.frequency;
    state.frequency =
        static_cast<std::int32_t>(std::min<std::int64_t>(f + ((f * cell.levelHigh) >> 11), 65535));
}
void constantDown(Player&, int, TrackState& state, const CommandCell& cell) {
    const std::int64_t f = state.frequency;
    const std::int64_t step = (f * cell.levelHigh) >> 11;
    state.frequency = step + 1 < f ? static_cast<std::int32_t>(f - step) : 1;
}

} // namespace

void addPitchCommands(CommandTable& table) {
    table[cmd::Arpeggio].everyTick = arpeggio;
    table[cmd::PitchSlideUp].everyTick = slideUp;
    table[cmd::PitchSlideDown].everyTick = slideDown;
    table[cmd::Portamento] = {portamentoSetup, portamento};
    table[cmd::VibratoDeeper].everyTick = vibratoDeep;
    table[cmd::VolumeSlidePortamento].everyTick = slideAndPortamento;
    table[cmd::VolumeSlideVibrato].everyTick = slideAndVibrato;
    table[cmd::FinePitchSlideUp].everyTick = fineSlideUp;
    table[cmd::FinePitchSlideDown].everyTick = fineSlideDown;
    table[cmd::PitchDownThreeTicks].everyTick = pitchDown;
    table[cmd::VibratoShallower].everyTick = vibratoShallow;
    table[cmd::FineVibrato].everyTick = vibratoFine;
    table[cmd::SetFinetune].firstTick = setFinetune;
    table[cmd::ConstantPitchSlideUp].everyTick = constantUp;
    table[cmd::ConstantPitchSlideDown].everyTick = constantDown;
}

} // namespace sx::command
