#pragma once
// Edits of instrument slots: the record's fields (volume, tuning, loop,
// MIDI routing, name, flags), and the sound data together with the record
// (a sample loaded, replaced or processed; a synth sound edited).

#include "edit/edit_operation.h"
#include "model/instrument.h"

#include <functional>
#include <memory>
#include <string>

namespace sx {

class SampleData;

class InstrumentEdit final : public EditOperation {
public:
    InstrumentEdit(std::string name, int slot, Instrument before, Instrument after,
                   std::string mergeKey = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override;
    void revert(Module& module) override;
    void settle(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;
    bool absorb(EditOperation& next) override;

private:
    void write(Module& module, const Instrument& record);

    std::string name_;
    int slot_;
    Instrument before_;
    Instrument after_;
    std::string mergeKey_;
    bool routingChanged_ = false; // by the last apply or revert
};

// Copies the slot's record, lets `change` alter the copy and returns the
// edit, or null when nothing changed or the slot does not exist.
std::unique_ptr<EditOperation> makeInstrumentEdit(std::string name, const Module& module, int slot,
                                                  const std::function<void(Instrument&)>& change,
                                                  std::string mergeKey = {});

// Puts prepared sound data (null clears it) and a record into a slot; undo
// puts the old ones back. The data is built outside every lock; the
// exchange under the audio lock stops the voices that play the old data,
// which the edit keeps for undo.
class SlotEdit final : public EditOperation {
public:
    SlotEdit(std::string name, int slot, std::unique_ptr<SampleData> data, Instrument record);
    ~SlotEdit() override;

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override { exchange(module); }
    void revert(Module& module) override { exchange(module); }
    void settle(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    void exchange(Module& module);

    std::string name_;
    int slot_;
    std::unique_ptr<SampleData> data_; // the data not in the slot
    Instrument record_;                // the record not in the slot
    bool routingChanged_ = false;
};

} // namespace sx
