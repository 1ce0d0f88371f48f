/*
 * Shared arithmetic for the command handlers. Pitch slides, vibrato and portamento turn the
 * track's frequency into a period (a constant divided by the frequency), change that, and divide
 * back to Hz. Volume slides and glissando change the track state directly. Each helper changes one
 * TrackState in place and treats a frequency of 0 as a stopped voice. The rest look up note rates
 * and the track's effect group through the Player.
 */
#include "player/command_support.h"

#include "player/player.h"

#include "audio/mixer.h"
#include "audio/note_playback.h"
#include "audio/pitch_table.h"
#include "model/effect_groups.h"
#include "model/module.h"
#include "model/song.h"

#include "model/command_numbers.h"

#include <algorithm>
#include <cmath>

namespace sx::command {

const std::array<std::int8_t, 32> kSine = {
    0, 25,  49,  71,  90,  106,  117,  125,  127,  125,  117,  106,  90,  71,  49,  25,
    0, -25, -49, -71, -90, -106, -117, -125, -127, -125, -117, -106, -90, -71, -49, -25};

bool noSlidesNow(const Player& player) {
    const Song* song = player.song();
    // True only on tick 0 of a line, and only when the song has its flag set.
    return player.tick() == 0 && song != nullptr && song->flag(songflag::NoSlidesOnFirstTick);
}

void slidePeriod(TrackState& state, std::int64_t delta) {
    if (state.frequency <= 0) return;
    // Example: 8363 Hz is period 109573; a delta of -256 gives 109317, which is 8382 Hz.
    const std::int64_t period = kSlidePeriod / state.frequency + delta;
    if (period <= 0) return;
    // A period above the constant gives 0, which stops the voice and every
    // slide after it.
    state.frequency = static_cast<std::int32_t>(kSlidePeriod / period);
}

void volumeSlide(TrackState& state, std::uint8_t d1) {
    const int up = d1 >> 4;
    const int down = d1 & 0x0F;
    // A nonzero high nibble wins. 0x30 adds 6. 0x05 subtracts 10, or drops to 0 when the volume is
    // below 10.
    if (up != 0) {
        state.volume = static_cast<std::uint8_t>(std::min(state.volume + 2 * up, 127));
    } else if (2 * down <= state.volume) {
        state.volume = static_cast<std::uint8_t>(state.volume - 2 * down);
    } else {
        state.volume = 0;
    }
}

int waveValue(std::uint8_t wave, std::uint16_t phase, std::uint32_t& random) {
    // Bits 2 to 6 of the phase pick one of 32 steps, so one full cycle is 128 phase units.
    const int step = (phase >> 2) & 31;
    switch (wave & 3) {
    case cmd::waveform::RampDown:
        // Step 0 gives 127 and step 31 gives -127.
        return 127 - step * 254 / 31;
    case cmd::waveform::Square:
        return step < 16 ? 127 : -127;
    case cmd::waveform::Random:
        // Advances the track's own random state on each call; the result lies in -127..127.
        random = random * 1103515245u + 12345u;
        return static_cast<int>((random >> 16) % 255) - 127;
    default:
        return kSine[static_cast<std::size_t>(step)];
    }
}

void vibrato(TrackState& state) {
    if (state.frequency > 0) {
        const std::int64_t period = kVibratoPeriod / state.frequency;
        const std::int32_t product =
            waveValue(state.vibratoWave, state.vibratoPhase, state.randomState) *
            state.vibratoDepth;
        // The shifted wave value moves the period. Only pitchOffset changes, so the base frequency
        // is kept for the next tick.
        const std::int64_t shifted = period + (product >> state.vibratoShift);
        if (shifted > 0)
            state.pitchOffset =
                static_cast<std::int32_t>(kVibratoPeriod / shifted) - state.frequency;
    }
    // The phase advances even while the frequency is 0.
    state.vibratoPhase = static_cast<std::uint16_t>(state.vibratoPhase + state.vibratoSpeed);
}

void portamentoStep(TrackState& state) {
    const std::int64_t target = state.portamentoTarget;
    if (target == 0 || state.frequency <= 0) return;
    const std::int64_t period = kSlidePeriod / state.frequency;
    const std::int64_t speed = state.portamentoSpeed;
    std::int64_t next = state.frequency;
    // A target of 0 means no portamento. Reaching the target clears it, which ends the glide.
    if (target < state.frequency) { // gliding down
        if (period + speed == 0) return;
        next = kSlidePeriod / (period + speed);
        if (next <= target) {
            next = target;
            state.portamentoTarget = 0;
        }
    } else { // gliding up
        // When the speed is at least the period, the step lands on the target at once instead of
        // dividing by zero or a negative period.
        next = speed < period ? kSlidePeriod / (period - speed) : target;
        if (next >= target) {
            next = target;
            state.portamentoTarget = 0;
        }
    }
    state.frequency = static_cast<std::int32_t>(next);
}

void glissando(TrackState& state) {
    if (!state.glissando || state.frequency <= 0) return;
    // Semitones from note index 0 at the track's finetune, rounded.
    const double base = Mixer::noteRate(0, state.finetune);
    // Rounds to the nearest semitone and offsets the pitch so the heard note snaps to it, while
    // the frequency itself keeps sliding.
    const double steps = std::round(12 * std::log2(state.frequency / base));
    const int index = std::clamp(static_cast<int>(steps), 0, PitchTable::kNotes - 1);
    state.pitchOffset +=
        static_cast<std::int32_t>(Mixer::noteRate(index, state.finetune)) - state.frequency;
}

int foldNoteIndex(int index) {
    // Example: -1 becomes 11.
    while (index < 0)
        index += 12;
    while (index >= PitchTable::kNotes)
        index -= 12;
    return index;
}

std::int32_t lineNoteRate(const Player& player, const TrackState& state) {
    const Module* module = player.module();
    const Song* song = player.song();
    // A rate of 0, a stopped voice, when there is no module or song or the instrument is out of
    // range.
    if (module == nullptr || song == nullptr || state.instrument >= Module::kSlots) return 0;
    return static_cast<std::int32_t>(
        playbackRateForNote(state.lineNote, song->playTranspose() + state.transpose,
                            module->instrument(static_cast<int>(state.instrument))));
}

EffectGroup* trackFilter(Player& player, int track) {
    Song* song = player.song();
    if (song == nullptr) return nullptr;
    EffectGroupSet& groups = song->effectGroups();
    if (EffectGroup* group = groups.get(groups.trackGroup(track))) return group;
    // Null only when group 0 is missing as well.
    return groups.get(0);
}

} // namespace sx::command
