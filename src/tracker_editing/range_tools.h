#pragma once
// The tools of the Tools menu and of the Transpose, Find & Replace, Volume
// Echo and Generate Slide windows. Each change is one undo step.

#include "tracker_editing/range_ops.h"

#include <optional>

namespace sx {

// Where Transpose and Replace act (a selection, when there is one, wins).
enum class ToolArea { AllSongs, CurrentSong, CurrentBlock, CurrentTrack };
// "Transpose: Out of Range Notes".
enum class OutOfRangeNotes { ChangeOctave = 0, LeaveUnchanged = 1, Delete = 2 };

struct AreaChoice {
    ToolArea area = ToolArea::CurrentBlock;
    bool onlyCurrentInstrument = false; // "Only current instrument"
};

// A command of the selector with its parameters (a slide's start or end).
struct SelectorChoice {
    int row = 0;
    int first = 0;
    int second = 0;
};

namespace tools {

// Moves every note 1..127 of the area by `amount` semitones.
void transpose(RangeContext& context, int amount, OutOfRangeNotes outOfRange, AreaChoice choice);

// Writes the destination's unmasked parts into every cell (on every page)
// that matches the source within the area; returns the cells changed.
int replaceAll(RangeContext& context, const MaskedCell& source, const MaskedCell& destination,
               AreaChoice choice);
// Steps from the cursor through the current song (block, track, line)
// to the next (or previous) cell matching `source` on any page, moves the
// cursor and the page there and returns true; "No match found." otherwise.
bool find(RangeContext& context, const MaskedCell& source, bool forward);

// Rotates the i-th line's selected cells i places to the right.
void spreadSelection(RangeContext& context);
// "Generate Echo" with "Volume Echo: Distance" and "Minimum Volume".
void volumeEcho(RangeContext& context, int distance, int minimum);
// Interpolates a command from `start` to `end` over the selected lines.
bool generateSlides(RangeContext& context, SelectorChoice start, SelectorChoice end);
// Ctrl+T (command 03) / Ctrl+Shift+T (commands 01 and 02).
bool generatePitchSlide(RangeContext& context, bool portamento);
// Packs the used instrument slots towards the low ones (slot 0 stays) and
// renumbers every note of every song.
bool organizeInstruments(ModuleEditor& editor);

} // namespace tools
} // namespace sx
