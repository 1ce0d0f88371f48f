// Commands for what the trackers' songs ask beyond our older commands: the
// track's and the song's volume and their slides, the pan slide, tremor,
// retrigger with a volume change, panbrello, the modulation waveforms,
// new-note actions, the note-off and envelope position of a tick, and the
// note filter.
#include "player/command_support.h"
#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/song.h"

#include <algorithm>
#include <array>

namespace sx::command {

namespace {

// Impulse Tracker's 64 steps of volume are two of ours.
constexpr int kTrackerVolumeStep = 2;
// The full track volume (the song's 40 hex), the full master volume in
// half steps (80 hex) and the pan's reach in 1/8 steps.
constexpr int kFullTrackVolume = 64;
constexpr int kFullMasterHalfSteps = 128;
constexpr int kPanEighths = 16 * 8;
// Panbrello depth 15 swings the pan across the whole width.
constexpr int kPanbrelloScale = 120;

// A slide's amount this tick (level high as a signed number), or 0: every
// tick (but tick 0 under the song's no-slides flag), or, with level low 01,
// once on tick 0.
int slideStep(const Player& player, const CommandCell& cell) {
    const bool fine = (cell.levelLow & 1) != 0;
    if (fine ? player.tick() != 0 : noSlidesNow(player)) return 0;
    return static_cast<std::int8_t>(cell.levelHigh);
}

// [26] Set Track Volume (the track's own volume, 40 full, in place of the
// song's while the song plays).
void setTrackVolume(Player&, int, TrackState& state, const CommandCell& cell) {
    state.trackVolume = cell.levelHigh;
}

// [27] Track Volume Slide.
void trackVolumeSlide(Player& player, int track, TrackState& state, const CommandCell& cell) {
    const int step = slideStep(player, cell);
    if (step == 0) return;
    const int now = state.trackVolume >= 0 ? state.trackVolume : player.song()->trackVolume(track);
    state.trackVolume =
        static_cast<std::int16_t>(std::clamp(now + step, 0, std::max(now, kFullTrackVolume)));
}

// [28] Set Master Volume, in half steps (80 is the full 64).
void setMasterVolume(Player& player, int, TrackState&, const CommandCell& cell) {
    player.masterVolumeOverride() =
        static_cast<std::int16_t>(std::min<int>(cell.levelHigh, kFullMasterHalfSteps));
}

// [2A] Master Volume Slide, in half steps.
void masterVolumeSlide(Player& player, int, TrackState&, const CommandCell& cell) {
    const int step = slideStep(player, cell);
    if (step == 0) return;
    std::int16_t& master = player.masterVolumeOverride();
    const int now = master >= 0 ? master : player.song()->masterVolume() * 2;
    master = static_cast<std::int16_t>(std::clamp(now + step, 0, kFullMasterHalfSteps));
}

// [2B] Pan Slide in 1/8 steps (positive to the right): the song's pan of the
// track moves, as with 2E.
void panSlide(Player& player, int track, TrackState& state, const CommandCell& cell) {
    const int step = slideStep(player, cell);
    if (step == 0) return;
    Song& song = *player.song();
    const auto steps = [](int eighths) { return (eighths + (eighths >= 0 ? 4 : -4)) / 8; };
    // Someone else moved the pan (2E, the window): slide from there.
    if (steps(state.panEighths) != song.trackPan(track))
        state.panEighths = song.trackPan(track) * 8;
    state.panEighths =
        static_cast<std::int16_t>(std::clamp(state.panEighths + step, -kPanEighths, kPanEighths));
    song.setTrackPan(track, steps(state.panEighths));
}

// [2C] Tremor: level high ticks on, level low ticks off (0 counts as 1),
// the cycle going on from line to line.
void tremor(Player&, int, TrackState& state, const CommandCell& cell) {
    const int on = std::max<int>(cell.levelHigh, 1);
    const int off = std::max<int>(cell.levelLow, 1);
    if (state.tremorPosition >= on) state.volumeOverride = 1; // silent this tick
    state.tremorPosition = static_cast<std::uint8_t>((state.tremorPosition + 1) % (on + off));
}

// [2D] Retrigger with Volume Change: every level high ticks the sounding
// note starts again, its volume changed by level low's kind.
int retriggerVolume(int volume, std::uint8_t kind) {
    static constexpr std::array<int, 16> kAdd = {0, -1, -2, -4, -8, -16, 0, 0,
                                                 0, 1,  2,  4,  8,  16,  0, 0};
    switch (kind & 15) {
    case 6:
        return volume * 2 / 3;
    case 7:
        return volume / 2;
    case 14:
        return volume * 3 / 2;
    case 15:
        return volume * 2;
    default:
        return volume + kAdd[kind & 15] * kTrackerVolumeStep;
    }
}
void retriggerSetup(Player&, int, TrackState& state, const CommandCell&) {
    if (state.lineNote != 0) state.retriggerCount = 0;
}
void retrigger(Player& player, int track, TrackState& state, const CommandCell& cell) {
    if (cell.levelHigh == 0) return;
    // The line's own note starts on tick 0; the count starts with it.
    if (player.tick() == 0 && state.lineNote != 0) return;
    if (++state.retriggerCount < cell.levelHigh) return;
    state.retriggerCount = 0;
    state.volume =
        static_cast<std::uint8_t>(std::clamp(retriggerVolume(state.volume, cell.levelLow), 0, 127));
    player.restartNote(track);
}

// [2F] Panbrello: the pan swings around the track's by a waveform; level
// high's left digit is the speed, the right one the depth (0 keeps).
void panbrello(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == 0) {
        if ((cell.levelHigh >> 4) != 0) state.panbrelloSpeed = cell.levelHigh >> 4;
        if ((cell.levelHigh & 15) != 0) state.panbrelloDepth = cell.levelHigh & 15;
    }
    const int value = waveValue(state.panbrelloWave, state.panbrelloPhase, state.randomState);
    state.panOffset = static_cast<std::int8_t>(value * state.panbrelloDepth / kPanbrelloScale);
    state.panbrelloPhase =
        static_cast<std::uint16_t>(state.panbrelloPhase + state.panbrelloSpeed * 2);
}

// [40] Waveform Control.
void waveformControl(Player&, int, TrackState& state, const CommandCell& cell) {
    const std::uint8_t wave = cell.levelLow & 7;
    switch (cell.levelHigh) {
    case cmd::waveform::Vibrato:
        state.vibratoWave = wave;
        break;
    case cmd::waveform::Tremolo:
        state.tremoloWave = wave;
        break;
    case cmd::waveform::Panbrello:
        state.panbrelloWave = wave;
        break;
    case cmd::waveform::Glissando:
        state.glissando = cell.levelLow != 0;
        break;
    default:
        break;
    }
}

// [41] New Note Action: on tick 0, after the line's note has started.
void noteAction(Player& player, int track, TrackState& state, const CommandCell& cell) {
    if (player.tick() != 0) return;
    namespace na = cmd::noteaction;
    const std::uint8_t action = cell.levelHigh;
    InstrumentEnvelopes& shape = state.envelopes.shape;
    switch (action) {
    case na::CutPast:
    case na::ReleasePast:
    case na::FadePast:
        player.actOnPastNotes(track, action);
        break;
    case na::NewNoteCut:
    case na::NewNoteContinue:
    case na::NewNoteOff:
    case na::NewNoteFade:
        state.newNoteAction = static_cast<NewNoteAction>(action - na::NewNoteCut);
        break;
    case na::VolumeEnvelopeOff:
    case na::VolumeEnvelopeOn:
        shape.volume.setOn(action == na::VolumeEnvelopeOn);
        break;
    case na::PanningEnvelopeOff:
    case na::PanningEnvelopeOn:
        shape.panning.setOn(action == na::PanningEnvelopeOn);
        break;
    case na::PitchEnvelopeOff:
    case na::PitchEnvelopeOn:
        shape.pitch.setOn(action == na::PitchEnvelopeOn);
        break;
    default:
        break;
    }
}

// [42] Release Note on tick level high, as a note-off would.
void releaseNote(Player& player, int track, TrackState&, const CommandCell& cell) {
    if (player.tick() == cell.levelHigh) player.releaseTrack(track);
}

// [43] Set Envelope Position: the volume and panning envelopes go on from
// tick level (16 bits), on tick 0 after the line's note has started.
void envelopePosition(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == 0) setEnvelopePosition(state.envelopes, cell.argument());
}

// [44] Note Filter Cutoff, [45] Note Filter Resonance: 00..7F, on tick 0
// after the line's note has started (its instrument's own values first).
void filterCutoff(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == 0)
        state.filterCutoff = std::min<std::uint8_t>(cell.levelHigh, NoteBehaviour::kFilterMax);
}
void filterResonance(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == 0)
        state.filterResonance = std::min<std::uint8_t>(cell.levelHigh, NoteBehaviour::kFilterMax);
}

} // namespace

void addTrackerCommands(CommandTable& table) {
    table[cmd::SetTrackVolume].firstTick = setTrackVolume;
    table[cmd::TrackVolumeSlide].everyTick = trackVolumeSlide;
    table[cmd::SetMasterVolume].firstTick = setMasterVolume;
    table[cmd::MasterVolumeSlide].everyTick = masterVolumeSlide;
    table[cmd::PanSlide].everyTick = panSlide;
    table[cmd::Tremor].everyTick = tremor;
    table[cmd::RetriggerVolume] = {retriggerSetup, retrigger};
    table[cmd::Panbrello].everyTick = panbrello;
    table[cmd::WaveformControl].firstTick = waveformControl;
    table[cmd::NoteAction].everyTick = noteAction;
    table[cmd::ReleaseNote].everyTick = releaseNote;
    table[cmd::EnvelopePosition].everyTick = envelopePosition;
    table[cmd::NoteFilterCutoff].everyTick = filterCutoff;
    table[cmd::NoteFilterResonance].everyTick = filterResonance;
}

} // namespace sx::command
