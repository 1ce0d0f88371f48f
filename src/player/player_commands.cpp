#include "player/player_commands.h"

#include "player/command_support.h"

#include "player/player.h"

#include "model/cells.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "model/song.h"

namespace sx {

namespace {

// [08] Set Hold/Decay: hold = low nibble, decay = high nibble; a MIDI
// instrument takes the whole byte as its hold.
void setHoldDecay(Player&, int, TrackState& state, const CommandCell& cell) {
    if (state.midiInstrument) {
        state.hold = cell.levelHigh;
        return;
    }
    state.hold = cell.levelHigh & 0x0F;
    state.decay = cell.levelHigh >> 4;
}

// [09] Set Ticks Per Line.
void setTicksPerLine(Player& player, int, TrackState&, const CommandCell& cell) {
    const int ticks = cell.levelHigh & 0x1F;
    player.song()->setTicksPerLine(ticks == 0 ? 1 : ticks);
}

// [0B] Position Jump.
void positionJump(Player& player, int, TrackState&, const CommandCell& cell) {
    player.setPendingJump(PendingJump::Position, cell.levelHigh);
}

// [0C] Set Volume; 0x80 and up also make it the instrument's volume.
void setVolume(Player& player, int, TrackState& state, const CommandCell& cell) {
    state.volume = cell.levelHigh & 0x7F;
    if (cell.levelHigh >= 0x80 && player.module() != nullptr &&
        state.instrument < static_cast<std::uint32_t>(Module::kSlots))
        player.module()->instrument(static_cast<int>(state.instrument)).setVolume(state.volume);
}

// [16] Block Loop: 00 marks the start, xx plays the loop xx + 1 times.
void blockLoop(Player& player, int, TrackState&, const CommandCell& cell) {
    if (cell.levelHigh == 0) {
        player.loopStart() = player.playPosition().line;
        return;
    }
    if (player.loopCount() == 0) {
        player.loopCount() = cell.levelHigh;
    } else if (--player.loopCount() == 0) {
        return; // the loop is over
    }
    player.setPendingJump(PendingJump::Line, player.loopStart());
}

// [1D] Next Block in Sequence, from line d1.
void nextBlock(Player& player, int, TrackState&, const CommandCell& cell) {
    player.setPendingJump(PendingJump::NextBlock, cell.levelHigh);
}

// [1E] Block Delay.
void blockDelay(Player& player, int, TrackState&, const CommandCell& cell) {
    if (player.blockDelay() == 0) player.blockDelay() = cell.levelHigh + 1;
}

CommandTable buildTable() {
    CommandTable table{};
    table[cmd::SetHoldDecay].firstTick = setHoldDecay;
    table[cmd::SetTicksPerLine].firstTick = setTicksPerLine;
    table[cmd::PositionJump].firstTick = positionJump;
    table[cmd::SetVolume].firstTick = setVolume;
    table[cmd::BlockLoop].firstTick = blockLoop;
    table[cmd::NextBlock].firstTick = nextBlock;
    table[cmd::BlockDelay].firstTick = blockDelay;
    command::addPitchCommands(table);
    command::addVolumeCommands(table);
    command::addFlowCommands(table);
    command::addFilterCommands(table);
    command::addTrackerCommands(table);
    return table;
}

} // namespace

const CommandTable& commandTable() {
    static const CommandTable table = buildTable();
    return table;
}

} // namespace sx
