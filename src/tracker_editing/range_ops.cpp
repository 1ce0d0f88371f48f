/*
 * Carries out the tracker's range operations on the current song's current block. Each operation
 * reads the block through RangeContext, makes copies for the RangeClipboards and applies its
 * change as a lambda that makeBlockChange wraps into one edit, which the ModuleEditor performs as
 * one undo step. Cuts copy first and then clear with clearRect. Line and track insertion shift the
 * block onto itself with moveRect, using negative counts so that overlapping cells are read before
 * they are overwritten. Split and join put a block edit and a block-list insert or remove into one
 * CompoundEdit, and several operations then set the selection to the area they touched.
 */
#include "tracker_editing/range_ops.h"

#include "app/message_sink.h"
#include "edit/block_edits.h"
#include "edit/cell_edit.h"
#include "edit/compound_edit.h"
#include "edit/module_editor.h"
#include "model/module.h"

#include <algorithm>
#include <functional>
#include <string>

namespace sx {

// Every other accessor derives from this one, so each call reflects the editor's current module,
// song and position rather than values stored in the context.
const Module& RangeContext::module() const {
    return editor.module();
}

const Song& RangeContext::song() const {
    return module().currentSong();
}

std::size_t RangeContext::songIndex() const {
    return module().currentSongIndex();
}

std::size_t RangeContext::blockIndex() const {
    return song().position().block();
}

// This can be null when the song has no block at the position's index, and every caller checks for
// that before using it.
const Block* RangeContext::block() const {
    return song().block(blockIndex());
}

namespace range {

namespace {

constexpr const char* kNoSelection = "No selection.";

// The change is performed only when makeBlockChange returns an edit; otherwise the module stays as
// it was and false comes back, which several callers ignore.
bool changeBlock(RangeContext& context, const std::string& name,
                 const std::function<void(Block&)>& change) {
    auto edit =
        makeBlockChange(name, context.module(), context.songIndex(), context.blockIndex(), change);
    if (!edit) return false;
    context.editor.perform(std::move(edit));
    return true;
}

// A copy of the selection into its own block (one page unless all pages).
Block copyOfSelection(const RangeContext& context, const Block& source) {
    const Selection& s = context.selection;
    Block copy(s.lines(), s.tracks(), context.allPages ? source.pages() : 1);
    copyRect(source, copy,
             {s.firstLine, s.firstTrack, s.lines(), s.tracks(), 0, 0,
              flagsForPart(s.part, context.allPages), context.page});
    return copy;
}

Block copyOfTrack(const RangeContext& context, const Block& source) {
    // A track copy has every source line and one track. The line count 0 means all of the source's
    // lines, taken from column context.track.
    Block copy(source.lines(), 1, context.allPages ? source.pages() : 1);
    copyRect(
        source, copy,
        {0, context.track, 0, 1, 0, 0, context.allPages ? copyflag::AllPages : 0u, context.page});
    return copy;
}

Block copyOfBlock(const RangeContext& context, const Block& source) {
    // With all pages the block is returned whole, with every page and its name. Otherwise only the
    // view's page goes into a one-page block, and the name has to be copied separately.
    if (context.allPages) return source;
    Block copy(source.lines(), source.tracks(), 1);
    copyRect(source, copy, {0, 0, 0, 0, 0, 0, 0u, context.page});
    copy.setName(source.name());
    return copy;
}

// Only the selection's top-left corner has to lie inside the block. The counts that reach past the
// edge are limited by copyRect and clearRect.
bool validSelection(const RangeContext& context) {
    const Block* block = context.block();
    const Selection& s = context.selection;
    return s.present && block != nullptr && block->contains(s.firstLine, s.firstTrack) &&
           s.lines() > 0 && s.tracks() > 0;
}

} // namespace

// Only the selection clipboard is replaced. Clearing trackCopiedLast makes the next paste use it
// instead of the track clipboard, and the stored part mode makes paste write the same parts.
bool copySelection(RangeContext& context) {
    if (!validSelection(context)) {
        showStatus(kNoSelection);
        return false;
    }
    context.clipboards.selection = copyOfSelection(context, *context.block());
    context.clipboards.selectionPart = context.selection.part;
    context.clipboards.trackCopiedLast = false;
    return true;
}

bool cutSelection(RangeContext& context) {
    // The cut reuses copySelection's check and its status message, and it clears with the same
    // part flags, so only the parts that were copied are emptied.
    if (!copySelection(context)) return false;
    // This is a local copy, so the rectangle that is cleared does not depend on context.selection,
    // which is dropped right after.
    const Selection s = context.selection;
    changeBlock(context, "Cut", [&](Block& block) {
        clearRect(block, s.firstLine, s.firstTrack, s.lines(), s.tracks(),
                  flagsForPart(s.part, context.allPages), context.page);
    });
    context.selection.present = false;
    return true;
}

// This is the same clear as cutSelection, but every clipboard is left untouched.
bool deleteSelection(RangeContext& context) {
    if (!validSelection(context)) {
        showStatus(kNoSelection);
        return false;
    }
    const Selection s = context.selection;
    changeBlock(context, "Delete", [&](Block& block) {
        clearRect(block, s.firstLine, s.firstTrack, s.lines(), s.tracks(),
                  flagsForPart(s.part, context.allPages), context.page);
    });
    context.selection.present = false;
    return true;
}

// Paste falls back to the track clipboard when no selection has been copied or when a track was
// copied after it. For example, copySelection followed by copyTrack makes paste act as pasteTrack.
bool paste(RangeContext& context) {
    RangeClipboards& clips = context.clipboards;
    if (!clips.selection || clips.trackCopiedLast) {
        if (clips.track) return pasteTrack(context);
        showStatus("No data in copy buffer.");
        return false;
    }
    int line = context.line;
    int track = context.track;
    // A selection of exactly one whole cell moves the paste target from the cursor to that cell.
    if (context.selection.singleWholeCell()) {
        line = context.selection.firstLine;
        track = context.selection.firstTrack;
    }
    // A clip copied with all pages is written page for page, while a one-page clip loses AllPages
    // and lands on the view's page. The zero counts paste the whole clip, cut off at the block's
    // edges.
    std::uint32_t flags = flagsForPart(clips.selectionPart, true);
    if (clips.selection->pages() == 1) flags &= ~copyflag::AllPages;
    const Block& clip = *clips.selection;
    return changeBlock(context, "Paste", [&](Block& block) {
        copyRect(clip, block, {0, 0, 0, 0, line, track, flags, context.page});
    });
}

// This does nothing when the cursor track is outside the block. Otherwise the track clipboard
// becomes the newest one for paste.
void copyTrack(RangeContext& context) {
    const Block* block = context.block();
    if (block == nullptr || context.track >= block->tracks()) return;
    context.clipboards.track = copyOfTrack(context, *block);
    context.clipboards.trackCopiedLast = true;
}

// Every line of the cursor track is cleared, using the same page choice as the copy.
void cutTrack(RangeContext& context) {
    copyTrack(context);
    changeBlock(context, "Cut Track", [&](Block& block) {
        clearRect(block, 0, context.track, 0, 1, context.allPages ? copyflag::AllPages : 0u,
                  context.page);
    });
}

bool pasteTrack(RangeContext& context) {
    if (!context.clipboards.track) {
        showStatus("No data in copy buffer.");
        return false;
    }
    const Block& clip = *context.clipboards.track;
    return changeBlock(context, "Paste Track", [&](Block& block) {
        copyRect(clip, block, {0, 0, 0, 1, 0, context.track, copyflag::AllPages, context.page});
    });
}

// This never touches trackCopiedLast, and paste never reads the block clipboard; only pasteBlock
// uses it.
void copyBlock(RangeContext& context) {
    if (const Block* block = context.block())
        context.clipboards.block = copyOfBlock(context, *block);
}

// The zero counts clear the whole block, on all pages or on the view's page only.
void cutBlock(RangeContext& context) {
    copyBlock(context);
    changeBlock(context, "Cut Block", [&](Block& block) {
        clearRect(block, 0, 0, 0, 0, context.allPages ? copyflag::AllPages : 0u, context.page);
    });
}

// The block first takes the clip's lines, tracks and page count, so the copy covers all of it. A
// clip copied from one page therefore leaves the block with one page.
bool pasteBlock(RangeContext& context) {
    if (!context.clipboards.block) {
        showStatus("No data in copy buffer.");
        return false;
    }
    const Block& clip = *context.clipboards.block;
    return changeBlock(context, "Paste Block", [&](Block& block) {
        block.resize(clip.lines(), clip.tracks());
        if (block.pages() != clip.pages()) block.setPages(clip.pages());
        copyRect(clip, block, {0, 0, 0, 0, 0, 0, copyflag::AllPages, context.page});
    });
}

void insertLineInTrack(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr || !current->contains(context.line, context.track)) return;
    const int moved = current->lines() - 1 - context.line;
    changeBlock(context, "Insert Line", [&](Block& block) {
        if (moved > 0)
            moveRect(block, block,
                     {context.line, context.track, -moved, 1, context.line + 1, context.track,
                      copyflag::Cut | copyflag::AllPages, context.page});
        else
            clearRect(block, context.line, context.track, 1, 1, copyflag::AllPages, 0);
    });
    // Only when something moved does the selection cover the shifted lines, from the line below
    // the cursor down.
    if (moved > 0) context.selection = Selection::of(context.line + 1, context.track, moved, 1);
}

void deleteLineInTrack(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr || !current->contains(context.line, context.track)) return;
    const int moved = current->lines() - 1 - context.line;
    changeBlock(context, "Delete Line", [&](Block& block) {
        if (moved > 0)
            moveRect(block, block,
                     {context.line + 1, context.track, moved, 1, context.line, context.track,
                      copyflag::Cut | copyflag::AllPages, context.page});
        else
            clearRect(block, context.line, context.track, 1, 1, copyflag::AllPages, 0);
    });
    context.selection = Selection::of(context.line, context.track, moved + 1, 1);
}

void lineIntoBlock(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr || current->lines() >= Block::kMaxLines ||
        context.line >= current->lines())
        return;
    const int moved = current->lines() - context.line;
    changeBlock(context, "Insert Line", [&](Block& block) {
        block.resize(block.lines() + 1, 0);
        moveRect(block, block,
                 {context.line, 0, -moved, 0, context.line + 1, 0,
                  copyflag::Cut | copyflag::AllPages, context.page});
    });
}

// A one-line block is refused. The move needs no Cut because the resize drops the last line
// anyway. The song position is then clamped while its lock is held, since the block became
// shorter.
void lineFromBlock(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr || current->lines() <= 1 || context.line >= current->lines()) return;
    const int moved = current->lines() - 1 - context.line;
    changeBlock(context, "Delete Line", [&](Block& block) {
        if (moved > 0)
            moveRect(
                block, block,
                {context.line + 1, 0, moved, 0, context.line, 0, copyflag::AllPages, context.page});
        block.resize(block.lines() - 1, 0);
    });
    auto lock = context.song().position().lock();
    context.song().position().clamp();
}

namespace {

// For the current block, or each block of the song wide enough to hold the
// cursor track.
void forTrackBlocks(RangeContext& context, bool allBlocks, const std::string& name,
                    const std::function<void(Block&)>& change) {
    // All qualifying blocks become one CompoundEdit, so they undo together. Blocks no wider than
    // the cursor track are skipped, and nothing is performed when none are left.
    auto edit = std::make_unique<CompoundEdit>(name);
    const Song& song = context.song();
    for (std::size_t index = 0; index < song.blockCount(); ++index) {
        if (!allBlocks && index != context.blockIndex()) continue;
        if (song.block(index)->tracks() <= context.track) continue;
        edit->add(makeBlockChange(name, context.module(), context.songIndex(), index, change));
    }
    if (!edit->empty()) context.editor.perform(std::move(edit));
}

} // namespace

// Each block below kMaxTracks gains one track. The tracks from the cursor rightward then shift
// right, rightmost first because of the negative count, and Cut empties the cursor track. When no
// track lies right of the cursor, only that track is cleared.
void trackIntoBlock(RangeContext& context, bool allBlocks) {
    const int track = context.track;
    forTrackBlocks(context, allBlocks, "Insert Track", [&](Block& block) {
        if (block.tracks() < Block::kMaxTracks) block.resize(0, block.tracks() + 1);
        const int moved = block.tracks() - 1 - track;
        if (moved > 0)
            moveRect(block, block,
                     {0, track, 0, -moved, 0, track + 1, copyflag::Cut | copyflag::AllPages, 0});
        else
            clearRect(block, 0, track, 0, 1, copyflag::AllPages, 0);
    });
}

// The tracks right of the cursor move left by one, and then the block narrows by one track. For
// example, with 8 tracks and the cursor on 2, tracks 3 to 7 go to 2 to 6. A one-track block cannot
// narrow, so it is cleared instead.
void trackFromBlock(RangeContext& context, bool allBlocks) {
    const int track = context.track;
    forTrackBlocks(context, allBlocks, "Delete Track", [&](Block& block) {
        const int moved = block.tracks() - 1 - track;
        if (moved > 0)
            moveRect(block, block,
                     {0, track + 1, 0, moved, 0, track, copyflag::Cut | copyflag::AllPages, 0});
        if (block.tracks() > 1) {
            block.resize(0, block.tracks() - 1);
        } else {
            clearRect(block, 0, 0, 0, 0, copyflag::AllPages, 0);
        }
    });
}

// A cursor line past the block's end does nothing. Otherwise the cleared area runs from the cursor
// line to the last line and becomes the selection.
void clearToEnd(RangeContext& context, bool allTracks) {
    const Block* current = context.block();
    if (current == nullptr || context.line >= current->lines()) return;
    const int lines = current->lines() - context.line;
    const int firstTrack = allTracks ? 0 : context.track;
    const int tracks = allTracks ? current->tracks() : 1;
    changeBlock(context, "Clear", [&](Block& block) {
        clearRect(block, context.line, firstTrack, lines, tracks, copyflag::AllPages, 0);
    });
    context.selection = Selection::of(context.line, firstTrack, lines, tracks);
}

bool splitBlock(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr || context.line <= 0 || context.line >= current->lines()) return false;
    const int lines = current->lines() - context.line;
    auto tail = std::make_unique<Block>(lines, current->tracks(), current->pages());
    copyRect(*current, *tail, {context.line, 0, lines, 0, 0, 0, copyflag::AllPages, 0});
    auto edit = std::make_unique<CompoundEdit>("Split Block");
    edit->add(makeBlockEdit("Split Block", context.module(), context.songIndex(),
                            context.blockIndex(),
                            [&](Block& block) { block.resize(context.line, 0); }));
    edit->add(BlockListEdit::insert("Split Block", context.module(), context.songIndex(),
                                    context.blockIndex() + 1, std::move(tail)));
    context.editor.perform(std::move(edit));
    return true;
}

// The combined length must fit in kMaxLines. The edit copies from the next block before the step
// that removes it, because both steps are added to the CompoundEdit in that order.
bool joinBlocks(RangeContext& context) {
    const Block* current = context.block();
    const Block* next = context.song().block(context.blockIndex() + 1);
    if (current == nullptr) return false;
    if (next == nullptr) {
        showStatus("Can't join the last block.");
        return false;
    }
    if (current->lines() + next->lines() > Block::kMaxLines) {
        showStatus("Blocks are too long to be joined.");
        return false;
    }
    const Block& tail = *next;
    // The current length is taken before the resize; it is the line where the appended block
    // starts.
    const int top = current->lines();
    auto edit = std::make_unique<CompoundEdit>("Join Blocks");
    edit->add(makeBlockEdit("Join Blocks", context.module(), context.songIndex(),
                            context.blockIndex(), [&](Block& block) {
                                block.resize(top + tail.lines(), 0);
                                copyRect(tail, block, {0, 0, 0, 0, top, 0, copyflag::AllPages, 0});
                            }));
    // The next block goes through the model's delete, which renumbers the
    // sequences that name it or later blocks.
    edit->add(BlockListEdit::remove("Join Blocks", context.module(), context.songIndex(),
                                    context.blockIndex() + 1));
    context.editor.perform(std::move(edit));
    return true;
}

// A valid selection is used when there is one; otherwise the area is the cursor cell. Cells
// outside the block are skipped, and a page the block lacks falls back to page 0.
void insertCommand(RangeContext& context, std::uint8_t command, std::uint16_t level) {
    const Block* current = context.block();
    if (current == nullptr) return;
    Selection area = validSelection(context) ? context.selection
                                             : Selection::of(context.line, context.track, 1, 1);
    CommandCell written{command, 0, 0, 0};
    written.setArgument(level);
    changeBlock(context, "Insert Command", [&](Block& block) {
        const int page = context.page < block.pages() ? context.page : 0;
        for (int line = area.firstLine; line <= area.lastLine; ++line)
            for (int track = area.firstTrack; track <= area.lastTrack; ++track)
                if (block.contains(line, track)) block.command(line, track, page) = written;
    });
    context.selection = area;
}

// This works as a toggle. The defaulted == also compares the part mode, so a whole-track selection
// with another part mode is replaced rather than cleared.
void selectTrack(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr) return;
    const Selection whole = Selection::of(0, context.track, current->lines(), 1);
    if (context.selection == whole) {
        context.selection.present = false;
    } else {
        context.selection = whole;
    }
}

// This is the same toggle as selectTrack, but over every line and track of the block.
void selectBlock(RangeContext& context) {
    const Block* current = context.block();
    if (current == nullptr) return;
    const Selection whole = Selection::of(0, 0, current->lines(), current->tracks());
    if (context.selection == whole) {
        context.selection.present = false;
    } else {
        context.selection = whole;
    }
}

} // namespace range
} // namespace sx
