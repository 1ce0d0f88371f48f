/*
 * Finds the slots that no note names, and builds the whole-slot edits for clearing and loading.
 * Clearing puts one SlotEdit per slot that differs from an empty record into a CompoundEdit.
 * Loading runs the caller's loader against a scratch module and moves the sound data and record it
 * produced into a single SlotEdit.
 */
#include "edit/slot_edits.h"

#include "edit/compound_edit.h"
#include "edit/instrument_edits.h"
#include "model/module.h"

namespace sx {

// A slot counts as named when any counted song's notes name it. The result holds only in-use slots
// that no counted song names, in ascending order.
std::vector<int> unusedSlots(const Module& module, std::optional<std::size_t> withoutSong) {
    std::array<bool, Module::kSlots> named{};
    for (std::size_t index = 0; index < module.songCount(); ++index) {
        if (withoutSong && *withoutSong == index) continue;
        const auto byThisSong = module.slotsNamedByNotes(module.song(index));
        for (std::size_t slot = 0; slot < named.size(); ++slot)
            named[slot] = named[slot] || byThisSong[slot];
    }
    std::vector<int> unused;
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (module.slotInUse(slot) && !named[static_cast<std::size_t>(slot)])
            unused.push_back(slot);
    return unused;
}

std::unique_ptr<EditOperation> makeClearSlotsEdit(std::string name, const Module& module,
                                                  std::span<const int> slots) {
    auto edit = std::make_unique<CompoundEdit>(name);
    for (const int slot : slots) {
        // Out-of-range slots are skipped rather than refused. A slot with no sound data and a
        // record equal to an empty one is also skipped, so clearing only empty slots yields null.
        if (slot < 0 || slot >= Module::kSlots) continue;
        Instrument empty(static_cast<std::uint32_t>(slot));
        if (module.sampleData(slot) == nullptr && module.instrument(slot).equals(empty)) continue;
        edit->add(std::make_unique<SlotEdit>(name, slot, nullptr, empty));
    }
    if (edit->empty()) return nullptr;
    return edit;
}

std::unique_ptr<EditOperation>
makeSlotLoadEdit(std::string name, const Module& module, int slot,
                 const std::function<void(Module& scratch, int slot)>& load) {
    if (slot < 0 || slot >= Module::kSlots) return nullptr;
    Module scratch(false);
    scratch.instrument(slot).copyFrom(module.instrument(slot));
    load(scratch, slot);
    // The loaded data is moved out of the scratch module so the edit owns it. If load throws, no
    // edit is made, and the real module was never written.
    std::unique_ptr<SampleData> data = scratch.exchangeSampleData(slot, nullptr);
    return std::make_unique<SlotEdit>(std::move(name), slot, std::move(data),
                                      scratch.instrument(slot));
}

} // namespace sx
