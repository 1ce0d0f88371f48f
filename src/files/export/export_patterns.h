#pragma once
// A song's blocks as a tracker's patterns: notes in the format's range,
// instrument numbers, and every command page's commands fitted into the
// format's columns (MOD one effect; XM and IT an effect and a volume
// column). Commands that find no column, or have no counterpart, are
// reported.

#include "files/export/command_export.h"
#include "files/export/tracker_format.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sx {

class ExportReport;
class Module;
class SlotNotes;
class Song;
struct ExportInstruments;
struct SongLayout;

struct TrackerCell {
    // 0 none; 1..127 a note in our numbering (1 = "C-1"), already moved
    // into the format's range; kOff a note-off.
    std::uint8_t note = 0;
    static constexpr std::uint8_t kOff = 128;
    bool offCuts = false; // IT: the note-off stops the note (no envelope to release)
    std::uint8_t instrument = 0;
    std::optional<std::uint8_t> volume;
    std::optional<TrackerEffect> effect;
    [[nodiscard]] bool empty() const { return note == 0 && instrument == 0 && !volume && !effect; }
};

struct TrackerPattern {
    int rows = 64;
    int channels = 4;
    std::vector<TrackerCell> cells; // row by row
    [[nodiscard]] TrackerCell& cell(int row, int channel) {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(channels) +
                     static_cast<std::size_t>(channel)];
    }
    [[nodiscard]] const TrackerCell& cell(int row, int channel) const {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(channels) +
                     static_cast<std::size_t>(channel)];
    }
};

struct PatternExport {
    TrackerFormat format = TrackerFormat::Mod;
    std::size_t songIndex = 0;
    bool itOldEffects = false;
};

// The patterns of the layout, in its order. XM: the instruments' pans must
// be chosen first (xmSamplePans).
[[nodiscard]] std::vector<TrackerPattern>
exportPatterns(const Module& module, const SongLayout& layout, const SlotNotes& notes,
               const ExportInstruments& instruments, const PatternExport& how,
               ExportReport& report);

// XM: the pan each written instrument's sample gets, the one its notes are
// most often played at (a pan command of the cell, else the track's pan).
void chooseXmSamplePans(const Module& module, const SongLayout& layout, const SlotNotes& notes,
                        ExportInstruments& instruments);

// IT: whether the song uses the deeper vibrato (04) more than the
// shallower (14), so that H is written as the deeper one.
[[nodiscard]] bool prefersDeeperVibrato(const Song& song);

} // namespace sx
