#pragma once
// What the three writers share: a song laid out as patterns and orders,
// with its instruments, level and timing chosen for the format.

#include "files/export/export_level.h"
#include "files/export/export_patterns.h"
#include "files/export/export_slots.h"
#include "files/export/song_layout.h"

#include <array>
#include <string>
#include <vector>

namespace sx {

class Module;
class Song;

struct TrackerSong {
    const Module* module = nullptr;
    const Song* song = nullptr;
    std::size_t songIndex = 0;
    TrackerFormat format = TrackerFormat::Mod;
    SongLayout layout;
    ExportInstruments instruments;
    std::vector<TrackerPattern> patterns;
    ExportLevel level;
    int speed = 6; // ticks per line
    int bpm = 125; // the trackers' tempo
    bool itOldEffects = false;
};

// Prepares everything but the bytes; losses go to the report.
[[nodiscard]] TrackerSong prepareTrackerSong(const Module& module, TrackerFormat format,
                                             ExportReport& report);

// The sample values of an instrument with the level's gain, limited to the
// 16-bit range.
[[nodiscard]] std::vector<std::int16_t> scaledFrames(const ExportInstrument& instrument,
                                                     double gain);

// Model text in a tracker's code page: 1252 for MOD, 437 for XM and IT;
// characters it lacks become '?'.
[[nodiscard]] std::string ansiText(std::string_view text);
[[nodiscard]] std::string oemText(std::string_view text);

// The pieces of the image each writer produces.
std::vector<std::uint8_t> writeModImage(const TrackerSong& song, ExportReport& report);
std::vector<std::uint8_t> writeXmImage(const TrackerSong& song, ExportReport& report);
std::vector<std::uint8_t> writeItImage(const TrackerSong& song, ExportReport& report);

} // namespace sx
