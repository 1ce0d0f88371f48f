/*
 * Two undoable edits of an instrument slot: InstrumentEdit writes its before or after record,
 * SlotEdit swaps the slot's sound data and record with the ones it holds. Both note whether the
 * MIDI channel or port changed in the last apply or revert, so that settle(), called once the lock
 * is released, reports it to the engine hooks.
 */
#include "edit/instrument_edits.h"

#include "model/change_notifier.h"
#include "model/engine_hooks.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <utility>

namespace sx {

namespace {

bool sameRouting(const Instrument& a, const Instrument& b) {
    return a.midiChannel() == b.midiChannel() && a.midiPort() == b.midiPort();
}

void reportRoutingChange(const Module& module) {
    if (EngineHooks* hooks = module.engineLink()->hooks()) hooks->midiRoutingChanged();
}

std::size_t dataMemory(const SampleData* data) {
    if (data == nullptr) return 0;
    // A size estimate of the held data: the SynthSound size as a base, plus frames times bytes per
    // frame and channel times channels, so 1000 frames of 2 bytes in stereo add 4000 bytes; a
    // synth sound adds its waveforms.
    std::size_t bytes = sizeof(SynthSound) + static_cast<std::size_t>(data->length()) *
                                                 data->bytesPerFrameAndChannel() *
                                                 (data->stereo() ? 2 : 1);
    if (data->isSynthSound())
        bytes += static_cast<const SynthSound*>(data)->waveformCount() * sizeof(Waveform);
    return bytes;
}

} // namespace

InstrumentEdit::InstrumentEdit(std::string name, int slot, Instrument before, Instrument after,
                               std::string mergeKey)
    : name_(std::move(name)), slot_(slot), before_(std::move(before)), after_(std::move(after)),
      mergeKey_(std::move(mergeKey)) {}

void InstrumentEdit::write(Module& module, const Instrument& record) {
    Instrument& target = module.instrument(slot_);
    // Compared before the copy, against what the slot holds now.
    routingChanged_ = !sameRouting(target, record);
    // Field by field, without the setters' engine calls: the routing
    // change is reported from settle(), outside the audio lock.
    target.copyFrom(record);
    notifyChange(ModelChange::Instrument, slot_);
}

void InstrumentEdit::apply(Module& module) {
    write(module, after_);
}

void InstrumentEdit::revert(Module& module) {
    write(module, before_);
}

void InstrumentEdit::settle(Module& module) {
    if (routingChanged_) reportRoutingChange(module);
}

std::size_t InstrumentEdit::memoryCost() const {
    return sizeof(InstrumentEdit) + name_.size() + mergeKey_.size() + before_.name().size() +
           after_.name().size();
}

bool InstrumentEdit::absorb(EditOperation& next) {
    auto* same = dynamic_cast<InstrumentEdit*>(&next);
    // A run of edits with the same non-empty key on the same slot becomes one step: this one keeps
    // its before_ and takes the later after_, so undo goes back to the state before the first.
    if (same == nullptr || mergeKey_.empty() || same->mergeKey_ != mergeKey_ ||
        same->slot_ != slot_)
        return false;
    after_ = same->after_;
    return true;
}

std::unique_ptr<EditOperation> makeInstrumentEdit(std::string name, const Module& module, int slot,
                                                  const std::function<void(Instrument&)>& change,
                                                  std::string mergeKey) {
    if (slot < 0 || slot >= Module::kSlots) return nullptr;
    const Instrument& before = module.instrument(slot);
    Instrument after = before;
    change(after);
    // Unchanged means equal records and the same MIDI bank, which is compared besides equals.
    if (after.equals(before) && after.midiBank() == before.midiBank()) return nullptr;
    return std::make_unique<InstrumentEdit>(std::move(name), slot, before, std::move(after),
                                            std::move(mergeKey));
}

SlotEdit::SlotEdit(std::string name, int slot, std::unique_ptr<SampleData> data, Instrument record)
    : name_(std::move(name)), slot_(slot), data_(std::move(data)), record_(std::move(record)) {}

SlotEdit::~SlotEdit() = default;

void SlotEdit::exchange(Module& module) {
    // Apply and revert both swap, so each call takes back the previous one; a slot out of range
    // leaves everything alone.
    if (slot_ < 0 || slot_ >= Module::kSlots) return;
    data_ = module.exchangeSampleData(slot_, std::move(data_));
    Instrument& target = module.instrument(slot_);
    routingChanged_ = !sameRouting(target, record_);
    // The slot's record is copied first because copyFrom overwrites it; the copy becomes the
    // record this edit holds.
    Instrument kept = target;
    target.copyFrom(record_);
    record_.copyFrom(kept);
    notifyChange(ModelChange::Instrument, slot_);
}

void SlotEdit::settle(Module& module) {
    if (routingChanged_) reportRoutingChange(module);
}

std::size_t SlotEdit::memoryCost() const {
    return sizeof(SlotEdit) + name_.size() + record_.name().size() + dataMemory(data_.get());
}

} // namespace sx
