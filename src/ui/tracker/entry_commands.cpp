/*
 * Maps each TrackerCommand either to a menu command, fired through the command router, or to a
 * range operation run on the tracker view. kRoutes is indexed directly by the command's numeric
 * value. A compile-time check enforces that each row sits at its own index and holds exactly one
 * of the two targets, and that the table ends at StoreProgrammableKey. run looks the command up,
 * then either triggers the menu command or runs the range function inside runRange, and returns
 * whether anything was done.
 */
#include "ui/tracker/entry_commands.h"

#include "shell/command_table.h"
#include "tracker_editing/programmable_keys.h"
#include "tracker_editing/range_ops.h"
#include "ui/command_router.h"
#include "ui/tracker/tracker_view.h"

#include <cstddef>
#include <iterator>

namespace sx::ui {

namespace {

// A range operation on the tracker (`argument`: a programmable key's
// number); false when there was nothing to do.
using RangeCommand = bool (*)(RangeContext& context, NoteEntry& entry, int argument);

// One target per command: a nonzero menu id, or a range function when menu is 0.
struct Route {
    TrackerCommand command;
    CommandId menu = 0;           // the menu command it runs, or
    RangeCommand range = nullptr; // the range operation it does
};

using C = TrackerCommand;

// One row per command, in the order of TrackerCommand.
constexpr Route kRoutes[] = {
    {C::Stop, cmd::Stop},
    {C::ContinueSong, cmd::ContinueSong},
    {C::ContinueBlock, cmd::ContinueBlock},
    {C::PlayBlock, cmd::PlayBlock},
    {C::PlaySong, cmd::PlaySong},
    {C::DeleteLine, 0,
     [](RangeContext& c, NoteEntry&, int) {
         // Wrappers around operations with no result return true, so run reports success for them
         // unconditionally.
         range::deleteLineInTrack(c);
         return true;
     }},
    {C::InsertLine, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::insertLineInTrack(c);
         return true;
     }},
    {C::DeleteTrack, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::trackFromBlock(c, false);
         return true;
     }},
    {C::InsertTrack, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::trackIntoBlock(c, false);
         return true;
     }},
    {C::DeleteSelection, 0,
     [](RangeContext& c, NoteEntry&, int) { return range::deleteSelection(c); }},
    {C::SelectTrack, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::selectTrack(c);
         return true;
     }},
    {C::SelectBlock, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::selectBlock(c);
         return true;
     }},
    {C::Copy, cmd::Copy},
    {C::Cut, cmd::Cut},
    {C::Paste, cmd::Paste},
    {C::CopyBlock, cmd::CopyBlock},
    {C::CutBlock, cmd::CutBlock},
    {C::PasteBlock, cmd::PasteBlock},
    {C::DeleteBlock, cmd::DeleteCurrentBlock},
    {C::DeleteLastBlock, cmd::DeleteLastBlock},
    {C::FindReplace, cmd::FindAndReplace},
    {C::DeleteInstrument, cmd::DeleteInstrument},
    {C::DeleteUnusedInstruments, cmd::DeleteUnusedInstruments},
    {C::NewBlockBefore, cmd::NewBlock},
    {C::NewBlockAfterLast, cmd::NewBlockAfterLast},
    {C::JoinBlocks, cmd::JoinBlocks},
    {C::SplitBlock, cmd::SplitBlock},
    {C::ClearTrackToEnd, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::clearToEnd(c, false);
         return true;
     }},
    {C::ClearAllTracksToEnd, 0,
     [](RangeContext& c, NoteEntry&, int) {
         range::clearToEnd(c, true);
         return true;
     }},
    {C::New, cmd::New},
    {C::Open, cmd::Open},
    {C::Save, cmd::Save},
    {C::PitchSlide, cmd::PitchSlide03},
    {C::PitchSlideUpDown, cmd::PitchSlide0102},
    {C::ApplyProgrammableKey, 0,
     [](RangeContext& c, NoteEntry& entry, int key) {
         // The argument is the key's number; the stored key is applied to the current selection.
         entry.applyProgrammableKey(programmableKeys().key(key), c.selection);
         return true;
     }},
    {C::StoreProgrammableKey, 0,
     [](RangeContext& c, NoteEntry&, int key) {
         // Without a current block nothing is stored, yet the row still returns true.
         if (const Block* block = c.block())
             programmableKeys().storeFromCursor(key, *block, c.line, c.track, c.page);
         return true;
     }},
};

// Evaluated at compile time, so a missing or swapped row fails the build: if two rows traded
// places, the first would hold a command whose value differs from its index.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
        const Route& route = kRoutes[i];
        if (static_cast<std::size_t>(route.command) != i) return false;
        if ((route.menu != 0) == (route.range != nullptr)) return false; // exactly one of them
    }
    // The table's length must equal StoreProgrammableKey's value plus one, which also catches rows
    // missing from the end.
    return std::size(kRoutes) == static_cast<std::size_t>(C::StoreProgrammableKey) + 1;
}
static_assert(inOrder(), "one route per TrackerCommand, in its order, menu or range");

} // namespace

bool EntryCommands::run(TrackerCommand command, int argument) {
    const auto index = static_cast<std::size_t>(command);
    // A value past the table does nothing and returns false.
    if (index >= std::size(kRoutes)) return false;
    const Route& route = kRoutes[index];
    // A menu route's result is whatever the router's trigger returns.
    if (route.menu != 0) return router_.trigger(route.menu);
    bool done = false;
    // done is captured by reference and stays false unless runRange calls the lambda.
    view_.runRange(
        [&](RangeContext& context) { done = route.range(context, view_.entry(), argument); });
    return done;
}

bool EntryCommands::hasSelection() const {
    return view_.selection().present;
}

} // namespace sx::ui
