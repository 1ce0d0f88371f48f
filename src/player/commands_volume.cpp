// Volume and pan commands: the volume slides, volume to zero, the fine
// slides, the MIDI preset and the track pan.
#include "player/command_support.h"
#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "model/song.h"

#include <algorithm>

namespace sx::command {

namespace {

// [0D] Volume Slide (and 0A, its older number).
void slideVolume(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (!noSlidesNow(player)) volumeSlide(state, cell.levelHigh);
}

// [18] Set Volume to Zero on tick d1.
void volumeToZero(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() == cell.levelHigh) state.volume = 0;
}

// [1A] Fine Volume Slide Up: on tick 0, d1 plus one when d2 has its top bit.
void fineVolumeUp(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() != 0) return;
    const int amount = cell.levelHigh + (cell.levelLow >= 0x80 ? 1 : 0);
    state.volume = static_cast<std::uint8_t>(std::min(state.volume + amount, 127));
}

// [1B] Fine Volume Slide Down: the amount wraps as a byte.
void fineVolumeDown(Player& player, int, TrackState& state, const CommandCell& cell) {
    if (player.tick() != 0) return;
    const auto amount = static_cast<std::uint8_t>(cell.levelHigh - (cell.levelLow >= 0x80 ? 1 : 0));
    state.volume = amount < state.volume ? static_cast<std::uint8_t>(state.volume - amount) : 0;
}

// [1C] Set MIDI preset of the track's instrument (0x80 and below).
void midiPreset(Player& player, int, TrackState& state, const CommandCell& cell) {
    Module* module = player.module();
    if (cell.levelHigh > 0x80 || module == nullptr ||
        state.instrument >= static_cast<std::uint32_t>(Module::kSlots))
        return;
    module->instrument(static_cast<int>(state.instrument)).setMidiPreset(cell.levelHigh);
}

// [2E] Track Pan: -16..16 as a signed byte; other values are ignored.
void trackPan(Player& player, int track, TrackState&, const CommandCell& cell) {
    const auto pan = static_cast<std::int8_t>(cell.levelHigh);
    if (pan >= -16 && pan <= 16) player.song()->setTrackPan(track, pan);
}

} // namespace

void addVolumeCommands(CommandTable& table) {
    table[cmd::VolumeSlideAlt].everyTick = slideVolume;
    table[cmd::VolumeSlide].everyTick = slideVolume;
    table[cmd::SetVolumeToZero].everyTick = volumeToZero;
    table[cmd::FineVolumeSlideUp].everyTick = fineVolumeUp;
    table[cmd::FineVolumeSlideDown].everyTick = fineVolumeDown;
    table[cmd::SetMidiPreset].firstTick = midiPreset;
    table[cmd::TrackPan].firstTick = trackPan;
}

} // namespace sx::command
