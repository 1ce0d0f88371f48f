#pragma once
// Whole-slot edits the instrument windows make: sound loaded from a file or
// the instrument pool into a slot, and slots cleared (Delete Instrument,
// unused instruments discarded). Each is one undoable step through
// SlotEdit, so the old sound and record come back with undo.

#include "edit/edit_operation.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sx {

class Module;

// Slots in use (sound data or a MIDI channel) that no note names, counting
// the notes of every song, or of every song but `withoutSong`.
[[nodiscard]] std::vector<int> unusedSlots(const Module& module,
                                           std::optional<std::size_t> withoutSong = {});

// Clears the slots (sound data and record); null when there is none.
std::unique_ptr<EditOperation> makeClearSlotsEdit(std::string name, const Module& module,
                                                  std::span<const int> slots);

// Loads sound into a slot: `load` fills slot `slot` of a scratch module
// whose record starts as a copy of the slot's own (a file loader that
// keeps settings keeps these), outside every lock. Its SX_Error leaves the
// module as it was. The result replaces the slot's sound and record.
std::unique_ptr<EditOperation>
makeSlotLoadEdit(std::string name, const Module& module, int slot,
                 const std::function<void(Module& scratch, int slot)>& load);

} // namespace sx
