/*
 * Opening a song builds one compound edit: the file's first song replaces the current song, and
 * each of this module's empty slots that the file uses gets the file's sound data and record.
 * Taken slots whose instrument differs from the file's are collected for one warning.
 */
#include "edit/open_song.h"

#include "edit/compound_edit.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "edit/song_list_edit.h"
#include "model/module.h"
#include "model/sample_data.h"
#include "model/synth_sound.h"

#include <cstdio>
#include <string>

namespace sx {

namespace {

bool sameSound(const SampleData* a, const SampleData* b) {
    // Two null sounds match, one null does not. A synth sound never matches sample data; two synth
    // sounds compare with equalsSynth.
    if (a == nullptr || b == nullptr) return a == b;
    if (a->isSynthSound() != b->isSynthSound()) return false;
    if (a->isSynthSound())
        return static_cast<const SynthSound*>(a)->equalsSynth(*static_cast<const SynthSound*>(b));
    return a->equals(*b);
}

bool sameInstrument(const Module& a, const Module& b, int slot) {
    return a.instrument(slot).equals(b.instrument(slot)) &&
           sameSound(a.sampleData(slot), b.sampleData(slot));
}

std::string keptSlotsWarning(const std::string& slots) {
    return "The song's file holds other instruments in slots " + slots +
           ".\nThe instruments of the open module were kept.";
}

} // namespace

WarningList openSongInto(ModuleEditor& editor, std::string_view path, const LoadOptions& options) {
    return openSongInto(editor, loadModuleFile(path, options));
}

WarningList openSongInto(ModuleEditor& editor, LoadedModule loaded) {
    Module& source = *loaded.module;
    const Module& target = editor.module();

    auto edit = std::make_unique<CompoundEdit>("Open Song");
    std::string differing;
    for (int slot = 0; slot < Module::kSlots; ++slot) {
        if (!source.slotInUse(slot)) continue;
        if (!target.slotInUse(slot)) {
            // The sound data is moved out of the loaded module, leaving its slot empty there; the
            // record is copied.
            edit->add(std::make_unique<SlotEdit>("Open Song", slot,
                                                 source.exchangeSampleData(slot, nullptr),
                                                 source.instrument(slot)));
        } else if (!sameInstrument(source, target, slot)) {
            char number[8];
            // Slot numbers are shown one-based in two hex digits, so slot 9 gives 0A; they are
            // joined with commas.
            std::snprintf(number, sizeof number, "%02X", slot + 1);
            differing += (differing.empty() ? "" : ", ") + std::string(number);
        }
    }
    auto songs = source.takeSongs();
    // Without a song nothing is performed and only the loader's warnings are returned.
    if (songs.empty()) return loaded.warnings; // the loader always gives one song
    // The song goes first, so that the player stops before any slot changes.
    auto whole = std::make_unique<CompoundEdit>("Open Song");
    // The song at the current song index is the one replaced.
    whole->add(SongListEdit::replace("Open Song", target.currentSongIndex(), std::move(songs[0])));
    whole->add(std::move(edit));
    editor.perform(std::move(whole));

    if (!differing.empty()) loaded.warnings.add(keptSlotsWarning(differing));
    return loaded.warnings;
}

} // namespace sx
