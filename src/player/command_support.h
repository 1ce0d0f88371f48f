#pragma once
// Helpers shared by the command handlers: the slide arithmetic in period
// units, the volume slide, vibrato, portamento, and the registration of each
// group of handlers into the command table.

#include "player/player_commands.h"

#include <array>
#include <cstdint>

namespace sx {

class Player;
struct EffectGroup;
struct CommandCell;
struct TrackState;

namespace command {

// A slide period is kSlidePeriod / frequency: one unit is 1/256 of a period
// of the 3579545 Hz clock.
inline constexpr std::int64_t kSlidePeriod = 916363520;
inline constexpr std::int64_t kVibratoPeriod = 3579545;
extern const std::array<std::int8_t, 32> kSine;

[[nodiscard]] bool noSlidesNow(const Player& player);

// Moves the track's frequency by `delta` period units (negative raises the
// pitch). Does nothing while the frequency is 0 or when the period would not
// stay above 0.
void slidePeriod(TrackState& state, std::int64_t delta);
// x raises the volume by 2x (at most 127); otherwise y lowers it by 2y.
void volumeSlide(TrackState& state, std::uint8_t d1);
// This tick's pitch offset from the track's vibrato; advances the phase.
void vibrato(TrackState& state);
// One portamento step towards the target.
void portamentoStep(TrackState& state);
// A note index of any sign brought into the pitch table's 0..126 by whole
// octaves.
[[nodiscard]] int foldNoteIndex(int index);
// The line note transposed by the song and the track and wrapped into
// 1..127 (fixed-rate codes stay), as a rate in Hz.
[[nodiscard]] std::int32_t lineNoteRate(const Player& player, const TrackState& state);
// The filter of the track's effect group (group 0 for an unknown group).
[[nodiscard]] EffectGroup* trackFilter(Player& player, int track);

void addPitchCommands(CommandTable& table);
void addVolumeCommands(CommandTable& table);
void addFlowCommands(CommandTable& table);
void addFilterCommands(CommandTable& table);

} // namespace command
} // namespace sx
