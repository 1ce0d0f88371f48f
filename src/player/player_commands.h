#pragma once
// The player commands: a first-tick and an every-tick handler per command
// number. onTick runs the first-tick handler of every command of a line when
// the line is read (page by page, track by track, before the line's notes
// start) and the every-tick handler on every tick while the line is the last
// one read (tick 0 being the tick that read it). A missing handler means the
// command does nothing at that point.

#include <array>
#include <cstdint>

namespace sx {

class Player;
struct CommandCell;
struct TrackState;

using CommandHandler = void (*)(Player& player, int track, TrackState& state,
                                const CommandCell& cell);

struct CommandHandlers {
    CommandHandler firstTick = nullptr;
    CommandHandler everyTick = nullptr;
};

// Indexed by command number.
using CommandTable = std::array<CommandHandlers, 256>;
const CommandTable& commandTable();

// One step of the track's filter sweep (after each page's every-tick
// handler, for every track whose sweep target is set).
void filterSweepStep(Player& player, int track, TrackState& state);

} // namespace sx
