#pragma once
// Our player commands as the effects and volume-column values of MOD, XM
// and IT: the inverse of the importers' tables. A command may have an
// effect form, a volume-column form or both; one with neither has no
// counterpart and is reported.

#include "files/export/tracker_format.h"
#include "model/cells.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sx {

class Song;
struct PatternPiece;
struct SongLayout;

// An effect of the format: MOD and XM number them 0..35 (XM's letters G..Z
// follow F), IT by letter with 'A' = 1.
struct TrackerEffect {
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
    bool operator==(const TrackerEffect&) const = default;
};

namespace xmfx {
inline constexpr std::uint8_t ExtraFineSlide = 33; // 'X'
}

// The IT letter's effect number.
[[nodiscard]] constexpr std::uint8_t itEffect(char letter) {
    return static_cast<std::uint8_t>(letter - '@');
}

struct CommandForms {
    std::optional<TrackerEffect> effect;
    std::optional<std::uint8_t> volume; // XM: the volume byte; IT: 0..212
    // What is lost even with a form (a part the format cannot hold), or,
    // without one, why the command has none.
    std::string lost;
    // Nothing to write and nothing lost (an empty cell, "no command").
    [[nodiscard]] bool nothing() const { return !effect && !volume && lost.empty(); }
};

// What the conversion of one cell needs to know of its song.
struct CommandContext {
    TrackerFormat format = TrackerFormat::Mod;
    const Song* song = nullptr;
    const SongLayout* layout = nullptr;
    const PatternPiece* piece = nullptr;
    // IT: H is the deeper vibrato (command 04) rather than the shallower (14).
    bool itOldEffects = false;
};

[[nodiscard]] CommandForms exportCommand(const CommandCell& cell, const CommandContext& context);

// A tempo of the song (BPM mode or the old speed) as the trackers' BPM,
// whose tick is 2.5 / BPM seconds at 4 lines per beat.
[[nodiscard]] double trackerBpm(const Song& song, int tempo);

// "command 2340": the command and its argument as the tracker shows them.
[[nodiscard]] std::string commandText(const CommandCell& cell);

// A track pan −16..16 as XM's 0..255 and IT's 0..64.
[[nodiscard]] std::uint8_t xmPanOf(int pan);
[[nodiscard]] std::uint8_t itPanOf(int pan);

} // namespace sx
