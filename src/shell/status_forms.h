#pragma once
// The main window's status bar: seven parts (song, section, sequence,
// block, line, track, command page), each with four forms of its text from
// the longest to the shortest. A part shows the first form that fits its
// width; the last form is shown even when it does not fit.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sx {

class Module;

enum class StatusPart { Song, Section, Sequence, Block, Line, Track, Page };
inline constexpr std::size_t kStatusParts = 7;
inline constexpr std::size_t kStatusForms = 4;

// The right edges of the parts in per cent of the bar's width.
inline constexpr std::array<int, kStatusParts> kStatusPartEdges = {11, 26, 39, 65, 75, 87, 100};

// What the parts show, as the user counts (from 1 where the bar adds 1).
struct StatusValues {
    long song = 1, songs = 1;
    long section = 1, sections = 0;
    long sequence = 1, sequenceEntries = 0;
    long block = 1, blocks = 1;
    std::string blockName; // "<unnamed>" when the block has no name
    long line = 0, lines = 64;
    long track = 1, tracks = 4;
    long page = 1, pages = 1;

    bool operator==(const StatusValues&) const = default;
};

// Where the cursor is beyond the song position (the tracker view's part).
struct StatusCursor {
    int track = 0;
    int page = 0;
};

// The values for a module's current song and position. `lineFromOne`:
// "Display Options: Line Numbering Starts at 1".
StatusValues statusValues(const Module& module, StatusCursor cursor, bool lineFromOne);

// The four forms of one part, longest first.
std::array<std::string, kStatusForms> statusForms(StatusPart part, const StatusValues& values);

// The index of the first form whose measured width fits `width`.
std::size_t chooseStatusForm(const std::array<std::string, kStatusForms>& forms, int width,
                             const std::function<int(std::string_view)>& measure);

// The widths of the seven parts for a bar `total` wide.
std::array<int, kStatusParts> statusPartWidths(int total);

} // namespace sx
