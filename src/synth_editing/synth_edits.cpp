/*
 * Undo steps for the synth editor, each holding before and after values that apply and revert
 * write into the module or the scratch waveform. Every module write looks up the slot's synth
 * sound again and does nothing when the slot no longer holds one, then posts an instrument change.
 * Steps of the same type merge through absorb when their merge keys are equal and not empty and
 * they target the same slot or scratch waveform.
 */
#include "synth_editing/synth_edits.h"

#include "model/change_notifier.h"
#include "model/module.h"

#include <utility>

namespace sx {

SynthSound* synthSoundIn(Module& module, int slot) {
    SampleData* data = module.sampleData(slot);
    // The static_cast relies on isSynthSound() returning true only for SynthSound data.
    return data != nullptr && data->isSynthSound() ? static_cast<SynthSound*>(data) : nullptr;
}

const SynthSound* synthSoundIn(const Module& module, int slot) {
    const SampleData* data = module.sampleData(slot);
    return data != nullptr && data->isSynthSound() ? static_cast<const SynthSound*>(data) : nullptr;
}

WaveformEdit::WaveformEdit(std::string name, int slot, std::vector<Change> changes,
                           std::string mergeKey)
    : name_(std::move(name)), slot_(slot), changes_(std::move(changes)),
      mergeKey_(std::move(mergeKey)) {}

void WaveformEdit::write(Module& module, bool forwards) {
    SynthSound* sound = synthSoundIn(module, slot_);
    if (sound == nullptr) return;
    for (const Change& change : changes_)
        if (Waveform* wave = sound->waveform(change.index))
            *wave = forwards ? change.after : change.before;
    notifyChange(ModelChange::Instrument, slot_);
}

std::size_t WaveformEdit::memoryCost() const {
    // An estimate for the history's memory accounting: the object, its strings and the stored
    // changes.
    return sizeof(*this) + name_.size() + mergeKey_.size() + changes_.size() * sizeof(Change);
}

bool WaveformEdit::absorb(EditOperation& next) {
    auto* same = dynamic_cast<WaveformEdit*>(&next);
    // An empty merge key never merges, so keyless steps always stay separate.
    if (same == nullptr || mergeKey_.empty() || same->mergeKey_ != mergeKey_ ||
        same->slot_ != slot_)
        return false;
    for (const Change& later : same->changes_) {
        bool merged = false;
        // A later change to an index already held only replaces after, keeping the earliest
        // before. Two stroke steps on waveform 3 therefore undo straight back to the state before
        // the stroke.
        for (Change& change : changes_)
            if (change.index == later.index) {
                change.after = later.after;
                merged = true;
            }
        // Indexes not held yet are appended with their own before.
        if (!merged) changes_.push_back(later);
    }
    return true;
}

ScratchEdit::ScratchEdit(std::string name, std::shared_ptr<Waveform> scratch, Waveform before,
                         Waveform after, std::string mergeKey)
    : name_(std::move(name)), scratch_(std::move(scratch)), before_(before), after_(after),
      mergeKey_(std::move(mergeKey)) {}

bool ScratchEdit::absorb(EditOperation& next) {
    auto* same = dynamic_cast<ScratchEdit*>(&next);
    // Merges only with a step on the same scratch waveform, keeping this step's before_.
    if (same == nullptr || mergeKey_.empty() || same->mergeKey_ != mergeKey_ ||
        same->scratch_ != scratch_)
        return false;
    after_ = same->after_;
    return true;
}

WaveformListEdit::WaveformListEdit(std::string name, int slot, Kind kind, std::size_t index,
                                   std::unique_ptr<Waveform> waveform)
    : name_(std::move(name)), slot_(slot), kind_(kind), index_(index), held_(std::move(waveform)) {}

WaveformListEdit::~WaveformListEdit() = default;

void WaveformListEdit::insert(Module& module) {
    SynthSound* sound = synthSoundIn(module, slot_);
    // Runs only while held_ owns the waveform; it moves the waveform into the list, leaving held_
    // empty.
    if (sound == nullptr || !held_) return;
    sound->insertWaveform(index_, std::move(held_));
    notifyChange(ModelChange::Instrument, slot_);
}

void WaveformListEdit::remove(Module& module) {
    SynthSound* sound = synthSoundIn(module, slot_);
    // Runs only while held_ is empty; it takes the waveform back out of the list. Because of these
    // two checks, insert and remove alternate, and a repeated call does nothing.
    if (sound == nullptr || held_) return;
    held_ = sound->takeWaveform(index_);
    notifyChange(ModelChange::Instrument, slot_);
}

void WaveformListEdit::apply(Module& module) {
    if (kind_ == Kind::Insert) {
        insert(module);
    } else {
        remove(module);
    }
}

void WaveformListEdit::revert(Module& module) {
    if (kind_ == Kind::Insert) {
        remove(module);
    } else {
        insert(module);
    }
}

std::size_t WaveformListEdit::memoryCost() const {
    // The held waveform is counted only while this step owns it.
    return sizeof(*this) + name_.size() + (held_ ? sizeof(Waveform) : 0);
}

SynthProgramEdit::SynthProgramEdit(std::string name, int slot, SynthPrograms before,
                                   SynthPrograms after, std::string mergeKey)
    : name_(std::move(name)), slot_(slot), before_(before), after_(after),
      mergeKey_(std::move(mergeKey)) {}

bool SynthProgramEdit::absorb(EditOperation& next) {
    auto* same = dynamic_cast<SynthProgramEdit*>(&next);
    if (same == nullptr || mergeKey_.empty() || same->mergeKey_ != mergeKey_ ||
        same->slot_ != slot_)
        return false;
    // Keeps before_, so the merged typing undoes in one step.
    after_ = same->after_;
    return true;
}

void SynthProgramEdit::write(Module& module, const SynthPrograms& programs) {
    SynthSound* sound = synthSoundIn(module, slot_);
    if (sound == nullptr) return;
    // Writes every program and speed in one call.
    programs.applyTo(*sound);
    notifyChange(ModelChange::Instrument, slot_);
}

} // namespace sx
