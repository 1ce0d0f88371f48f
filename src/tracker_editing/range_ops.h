#pragma once
// The range operations of the tracker: cut, copy, paste and delete of the
// selection, a track or the whole block; lines and tracks inserted and
// deleted; blocks split and joined; a command written into an area. Each
// change of the module is one undo step through the edit layer; the
// clipboards and the selection are the editor's state, not the module's.
// Notices go to the status line: "No selection.", "No data in copy buffer.",
// "Can't join the last block.", "Blocks are too long to be joined.".

#include "tracker_editing/range_basics.h"

#include <cstddef>
#include <cstdint>

namespace sx {

class Module;
class ModuleEditor;
class Song;

// Where an operation acts: the current song's current block (the song
// position's block), the cursor and the view's page.
struct RangeContext {
    ModuleEditor& editor;
    RangeClipboards& clipboards;
    Selection& selection;
    int line = 0;
    int track = 0;
    int page = 0;
    bool allPages = false; // "Edit: Affect All Command Pages"

    [[nodiscard]] const Module& module() const;
    [[nodiscard]] const Song& song() const;
    [[nodiscard]] std::size_t songIndex() const;
    [[nodiscard]] std::size_t blockIndex() const;
    [[nodiscard]] const Block* block() const;
};

namespace range {

// The selection.
bool copySelection(RangeContext& context);
bool cutSelection(RangeContext& context);
bool deleteSelection(RangeContext& context);
// The selection clipboard at the cursor (or at the selected cell), or the
// track clipboard when the track was copied last.
bool paste(RangeContext& context);

// The current track, all lines.
void copyTrack(RangeContext& context);
void cutTrack(RangeContext& context);
bool pasteTrack(RangeContext& context);

// The whole block.
void copyBlock(RangeContext& context);
void cutBlock(RangeContext& context);
bool pasteBlock(RangeContext& context);

// Lines and tracks.
void insertLineInTrack(RangeContext& context);
void deleteLineInTrack(RangeContext& context);
void lineIntoBlock(RangeContext& context);
void lineFromBlock(RangeContext& context);
void trackIntoBlock(RangeContext& context, bool allBlocks);
void trackFromBlock(RangeContext& context, bool allBlocks);
// Ctrl+K / Ctrl+Shift+K: the current track (or every track) from the
// cursor line to the end, all pages; the cleared area is selected.
void clearToEnd(RangeContext& context, bool allTracks);

// Blocks.
bool splitBlock(RangeContext& context);
bool joinBlocks(RangeContext& context);

// Writes a command and level into the current page of every selected cell
// (the cursor cell without a selection) and selects that area.
void insertCommand(RangeContext& context, std::uint8_t command, std::uint16_t level);

// Ctrl+B / Ctrl+Shift+B: select the current track or the whole block; the
// same key on that exact selection clears it.
void selectTrack(RangeContext& context);
void selectBlock(RangeContext& context);

} // namespace range
} // namespace sx
