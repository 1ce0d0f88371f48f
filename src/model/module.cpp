/*
 * Implements the module: its list of songs, 63 instrument records with their optional sound data,
 * the current song and instrument, and the annotation. Each song and each piece of sound data that
 * joins it is given the module's shared engine link. Edits to state the player reads are made
 * inside an AudioLockGuard on that link, then reported through notifyChange. Removing or replacing
 * the current song first tells the player's hooks through leavingCurrentSong. Two local visitors
 * walk every note cell: one finds which slots notes name, the other renumbers notes after
 * squeezeInstruments moves slots.
 */
#include "model/module.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/text.h"
#include "model/change_notifier.h"
#include "model/engine_hooks.h"
#include "model/module_visitor.h"
#include "model/synth_sound.h"

#include <algorithm>

namespace sx {

namespace {

// Marks every instrument number that a note cell names.
class UsedInstrumentMarker final : public ModuleVisitor {
public:
    // Indexed by slot, which is the note's instrument number minus one; number 0 names no
    // instrument and is skipped.
    std::array<bool, Module::kSlots> used{};

protected:
    void onNote(NoteCell& cell) override {
        if (cell.instrument >= 1 && cell.instrument <= Module::kSlots)
            used[cell.instrument - 1] = true;
    }
};

// Rewrites instrument numbers through an old-slot → new-slot map.
class InstrumentRenumberer final : public ModuleVisitor {
public:
    explicit InstrumentRenumberer(const std::array<int, Module::kSlots>& map) : map_(map) {}

protected:
    void onNote(NoteCell& cell) override {
        if (cell.instrument >= 1 && cell.instrument <= Module::kSlots)
            cell.instrument = static_cast<std::uint8_t>(map_[cell.instrument - 1] + 1);
    }

private:
    // Held by reference, so the map must outlive the walk; squeezeInstruments keeps it as a local
    // for the whole renumbering.
    const std::array<int, Module::kSlots>& map_;
};

} // namespace

// Each record is built with its own slot index and given the link. With withSong false the list
// starts empty, and currentSong() throws until a song is added.
Module::Module(bool withSong) {
    for (int slot = 0; slot < kSlots; ++slot) {
        instruments_[slot] = Instrument(static_cast<std::uint32_t>(slot));
        instruments_[slot].setEngineLink(link_);
    }
    if (withSong) adopt(songs_.append(std::make_unique<Song>()));
}

Song& Module::adopt(Song& song) {
    song.setEngineLink(link_);
    return song;
}

void Module::adopt(SampleData* data) {
    if (data != nullptr) data->setEngineLink(link_);
}

std::unique_ptr<Module> Module::copy() const {
    // Built without a song so the copy's list holds only the copied songs, and the copied index
    // names the same position.
    auto module = std::make_unique<Module>(false);
    for (const Song& song : songs_)
        module->adopt(module->songs_.append(song.copy()));
    module->currentSong_ = currentSong_;
    for (int slot = 0; slot < kSlots; ++slot) {
        module->instruments_[slot].copyFrom(instruments_[slot]);
        if (samples_[slot]) module->samples_[slot] = samples_[slot]->clone();
        // For an empty slot this passes null, which adopt ignores.
        module->adopt(module->samples_[slot].get());
    }
    module->currentInstrument_ = currentInstrument_;
    module->annotationShort_ = annotationShort_;
    module->annotationLong_ = annotationLong_;
    return module;
}

Song& Module::currentSong() {
    Song* song = songs_.get(currentSong_);
    // An out-of-range index falls back to the first song; the throw is reached only when the list
    // is empty.
    if (song == nullptr) song = songs_.get(0);
    if (song == nullptr) throw SX_Error_Misc("BUG: The module holds no song.");
    return *song;
}

const Song& Module::currentSong() const {
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<Module&>(*this).currentSong();
}

void Module::setCurrentSong(std::size_t index) {
    if (songs_.empty()) return;
    // Clamps to the last song: with 3 songs, index 7 becomes 2.
    index = std::min(index, songs_.count() - 1);
    if (index != currentSong_) {
        // The hooks hear of the old song before the index changes and of the new one after. With
        // an unchanged index only the second call and the re-selection happen.
        leavingCurrentSong();
        AudioLockGuard audio(link_); // the player reads the current song every tick
        currentSong_ = index;
    }
    if (EngineHooks* hooks = link_->hooks()) hooks->currentSongChanged(currentSong());
    selectInstrument(currentInstrument_);
    notifyChange(ModelChange::SongList);
}

Song& Module::appendSong(std::unique_ptr<Song> song) {
    if (!song) song = std::make_unique<Song>();
    Song* added = nullptr;
    // Linked before the lock, so the song already has the link when the player can reach it.
    adopt(*song);
    {
        AudioLockGuard audio(link_);
        const bool first = songs_.empty();
        added = &songs_.append(std::move(song));
        // The first song added becomes the current one.
        if (first) currentSong_ = 0;
    }
    notifyChange(ModelChange::SongList);
    return *added;
}

void Module::putSong(std::unique_ptr<Song> song, std::size_t index) {
    if (!song) return;
    adopt(*song);
    {
        AudioLockGuard audio(link_);
        const bool first = songs_.empty();
        // An index past the end appends.
        index = std::min(index, songs_.count());
        songs_.insert(std::move(song), index);
        if (first) {
            currentSong_ = 0;
        } else if (index <= currentSong_) {
            ++currentSong_;
        }
    }
    notifyChange(ModelChange::SongList);
}

void Module::leavingCurrentSong() {
    // The player stops before the song it reads leaves the list.
    if (EngineHooks* hooks = link_->hooks(); hooks != nullptr && !songs_.empty())
        hooks->currentSongChanged(currentSong());
}

std::unique_ptr<Song> Module::releaseSong(std::size_t index) {
    // Refuses to remove the only song or an out-of-range index, returning null.
    if (songs_.count() <= 1 || index >= songs_.count()) return nullptr;
    const bool current = index == currentSong_;
    if (current) leavingCurrentSong();
    std::unique_ptr<Song> removed;
    {
        AudioLockGuard audio(link_);
        removed = songs_.release(index);
        // Removing a song before the current one shifts the index down, as does removing the
        // current song when it was last: 3 songs, current 2, release 2 gives current 1. Removing
        // current 1 of 3 leaves the index at 1, now the next song.
        if (index < currentSong_ || currentSong_ >= songs_.count()) --currentSong_;
    }
    if (current) {
        // Same index, so setCurrentSong only tells the hooks of the song now there, re-selects the
        // instrument and notifies.
        setCurrentSong(currentSong_);
    } else {
        notifyChange(ModelChange::SongList);
    }
    return removed;
}

std::unique_ptr<Song> Module::exchangeSong(std::size_t index, std::unique_ptr<Song> song) {
    // A refused song is handed back, so the caller keeps ownership.
    if (!song || index >= songs_.count()) return song;
    const bool current = index == currentSong_;
    if (current) leavingCurrentSong();
    adopt(*song);
    std::unique_ptr<Song> old;
    {
        AudioLockGuard audio(link_);
        old = songs_.exchange(index, std::move(song));
    }
    if (current) {
        setCurrentSong(currentSong_);
    } else {
        notifyChange(ModelChange::SongList);
    }
    return old;
}

std::vector<std::unique_ptr<Song>> Module::takeSongs() {
    std::vector<std::unique_ptr<Song>> taken;
    while (!songs_.empty())
        taken.push_back(songs_.release(0));
    // The list is now empty, so currentSong() throws until a song is added.
    currentSong_ = 0;
    return taken;
}

Instrument& Module::instrument(int slot) {
    // Out-of-range slots are clamped, so -1 gives slot 0 and 99 gives slot 62, whereas sampleData
    // returns null for them.
    return instruments_[static_cast<std::size_t>(std::clamp(slot, 0, kSlots - 1))];
}

const Instrument& Module::instrument(int slot) const {
    return instruments_[static_cast<std::size_t>(std::clamp(slot, 0, kSlots - 1))];
}

SampleData* Module::sampleData(int slot) {
    return validSlot(slot) ? samples_[static_cast<std::size_t>(slot)].get() : nullptr;
}

const SampleData* Module::sampleData(int slot) const {
    return validSlot(slot) ? samples_[static_cast<std::size_t>(slot)].get() : nullptr;
}

void Module::setSampleData(int slot, std::unique_ptr<SampleData> data) {
    // The old data's destructor stops its voices under the audio lock.
    exchangeSampleData(slot, std::move(data));
}

std::unique_ptr<SampleData> Module::exchangeSampleData(int slot, std::unique_ptr<SampleData> data) {
    // An invalid slot hands the data straight back.
    if (!validSlot(slot)) return data;
    adopt(data.get());
    std::unique_ptr<SampleData> old;
    {
        AudioLockGuard lock(link_);
        old = std::exchange(samples_[static_cast<std::size_t>(slot)], std::move(data));
    }
    notifyChange(ModelChange::Instrument, slot);
    return old;
}

void Module::clearSlot(int slot) {
    if (!validSlot(slot)) return;
    setSampleData(slot, nullptr);
    instruments_[static_cast<std::size_t>(slot)].reset();
    notifyChange(ModelChange::Instrument, slot);
}

InstrumentKind Module::kind(int slot) const {
    if (!validSlot(slot)) return InstrumentKind::Empty;
    // A MIDI record decides the kind even when the slot also holds sound data.
    if (instruments_[static_cast<std::size_t>(slot)].isMidi()) return InstrumentKind::Midi;
    const SampleData* data = sampleData(slot);
    if (data == nullptr) return InstrumentKind::Empty;
    if (data->isSynthSound())
        return static_cast<const SynthSound*>(data)->isHybrid() ? InstrumentKind::Hybrid
                                                                : InstrumentKind::Synth;
    return InstrumentKind::Sample;
}

bool Module::slotInUse(int slot) const {
    return validSlot(slot) && (samples_[static_cast<std::size_t>(slot)] != nullptr ||
                               instruments_[static_cast<std::size_t>(slot)].isMidi());
}

void Module::selectInstrument(int slot) {
    // The slot is clamped, so the selection is always a valid slot.
    currentInstrument_ = std::clamp(slot, 0, kSlots - 1);
    notifyChange(ModelChange::InstrumentSelection, currentInstrument_);
}

void Module::selectPreviousFree() {
    // Searches downward from the slot below the current one; when every slot below is in use the
    // selection stays.
    for (int slot = currentInstrument_ - 1; slot >= 0; --slot)
        if (!slotInUse(slot)) return selectInstrument(slot);
}

void Module::selectNextFree() {
    for (int slot = currentInstrument_ + 1; slot < kSlots; ++slot)
        if (!slotInUse(slot)) return selectInstrument(slot);
}

void Module::selectHighestUsed() {
    // Takes the highest slot in use; with none in use nothing changes.
    for (int slot = kSlots - 1; slot >= 0; --slot)
        if (slotInUse(slot)) return selectInstrument(slot);
}

namespace {
std::optional<std::uint32_t> framesOf(const SampleData* data) {
    // No value when the slot has no data, so the checks know there is no sample length to hold the
    // loop to.
    if (data == nullptr) return std::nullopt;
    return data->length();
}
} // namespace

void Module::setLoopStart(int slot, std::uint32_t start, bool keepEnd) {
    if (!validSlot(slot)) return;
    {
        // The player reads the loop while it plays.
        AudioLockGuard lock(link_);
        setCheckedLoopStart(instrument(slot), framesOf(sampleData(slot)), start, keepEnd);
    }
    notifyChange(ModelChange::Instrument, slot);
}

void Module::setLoopLength(int slot, std::uint32_t length) {
    if (!validSlot(slot)) return;
    setCheckedLoopLength(instrument(slot), framesOf(sampleData(slot)), length);
    notifyChange(ModelChange::Instrument, slot);
}

void Module::setLoop(int slot, std::uint32_t start, std::uint32_t length, bool turnOn) {
    if (!validSlot(slot)) return;
    setCheckedLoop(instrument(slot), framesOf(sampleData(slot)), start, length, turnOn);
    notifyChange(ModelChange::Instrument, slot);
}

std::array<bool, Module::kSlots> Module::slotsNamedByNotes(const Song* onlySong) const {
    // The marker only reads the cells it walks.
    UsedInstrumentMarker marker;
    if (onlySong != nullptr) {
        marker.walkSong(const_cast<Song&>(*onlySong));
    } else {
        marker.walkModule(const_cast<Module&>(*this));
    }
    return marker.used;
}

std::array<int, Module::kSlots> Module::squeezeMap() const {
    const auto marked = slotsNamedByNotes();
    std::array<bool, kSlots> taken{};
    std::array<int, kSlots> map{};
    for (int slot = 0; slot < kSlots; ++slot) {
        taken[static_cast<std::size_t>(slot)] =
            slotInUse(slot) || marked[static_cast<std::size_t>(slot)];
        map[static_cast<std::size_t>(slot)] = slot;
    }
    for (int slot = 1; slot < kSlots; ++slot) {
        if (!taken[static_cast<std::size_t>(slot)]) continue;
        // Searches the slots below for the lowest free one, never slot 0: with slots 0, 2 and 5
        // taken, slot 2 maps to 1 and slot 5 to 2.
        int target = 1;
        while (target < slot && taken[static_cast<std::size_t>(target)])
            ++target;
        if (target == slot) continue;
        // The vacated slot is marked free so a later slot can still move into it.
        taken[static_cast<std::size_t>(slot)] = false;
        taken[static_cast<std::size_t>(target)] = true;
        map[static_cast<std::size_t>(slot)] = target;
    }
    return map;
}

void Module::squeezeInstruments() {
    const std::array<int, kSlots> map = squeezeMap();
    bool moved = false;
    // Ascending order is needed: each target lies below its slot and is free or already emptied,
    // so nothing not yet moved is overwritten.
    for (int slot = 1; slot < kSlots; ++slot) {
        const int target = map[static_cast<std::size_t>(slot)];
        if (target == slot) continue;
        const auto from = static_cast<std::size_t>(slot);
        const auto to = static_cast<std::size_t>(target);
        instruments_[to].copyFrom(instruments_[from]);
        samples_[to] = std::move(samples_[from]); // same memory: playing voices are unaffected
        instruments_[from].reset();
        moved = true;
        notifyChange(ModelChange::Instrument, target);
        notifyChange(ModelChange::Instrument, slot);
    }
    // Notes are renumbered only when a slot moved; an unmoved map would leave them unchanged
    // anyway.
    if (!moved) return;
    InstrumentRenumberer renumberer(map);
    renumberer.walkModule(*this);
}

void Module::setAnnotationShort(std::string_view text) {
    // Stored in validText's form and reported to the windows.
    annotationShort_ = validText(text);
    notifyChange(ModelChange::Annotation);
}

void Module::setAnnotationLong(std::string_view text) {
    annotationLong_ = validText(text);
    notifyChange(ModelChange::Annotation);
}

} // namespace sx
