#pragma once
// The synthsound editor's steps of the edit layer. The player reads
// waveforms and programs on the audio thread, so every change is made under
// the audio lock, and only swaps prepared values: waveform bytes and
// programs are fixed-size values, and a waveform added or removed was
// allocated outside the lock and is kept for the other direction.

#include "edit/edit_operation.h"
#include "model/synth_sound.h"
#include "synth_editing/synth_program.h"

#include <memory>
#include <string>
#include <vector>

namespace sx {

// New contents for some waveforms of a slot's synth sound.
class WaveformEdit final : public EditOperation {
public:
    struct Change {
        std::size_t index;
        Waveform before;
        Waveform after;
    };
    // Changes of a continuing stroke (same merge key) are one step.
    WaveformEdit(std::string name, int slot, std::vector<Change> changes,
                 std::string mergeKey = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override { write(module, true); }
    void revert(Module& module) override { write(module, false); }
    [[nodiscard]] std::size_t memoryCost() const override;
    bool absorb(EditOperation& next) override;

private:
    void write(Module& module, bool forwards);

    std::string name_;
    int slot_;
    std::vector<Change> changes_;
    std::string mergeKey_;
};

// New contents for the synthsound editor's scratch waveform: its own
// workspace, not the module's, so the step never marks the module
// modified. The step shares the waveform with the editor, so that it
// stays valid as long as the history keeps it.
class ScratchEdit final : public EditOperation {
public:
    ScratchEdit(std::string name, std::shared_ptr<Waveform> scratch, Waveform before,
                Waveform after, std::string mergeKey = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] EditLockScope lockScope() const override { return EditLockScope::Own; }
    [[nodiscard]] bool changesModule() const override { return false; }
    void apply(Module&) override { *scratch_ = after_; }
    void revert(Module&) override { *scratch_ = before_; }
    [[nodiscard]] std::size_t memoryCost() const override {
        return sizeof(*this) + name_.size() + mergeKey_.size();
    }
    bool absorb(EditOperation& next) override;

private:
    std::string name_;
    std::shared_ptr<Waveform> scratch_;
    Waveform before_;
    Waveform after_;
    std::string mergeKey_;
};

// A waveform added at an index, or removed from it.
class WaveformListEdit final : public EditOperation {
public:
    enum class Kind { Insert, Remove };
    // For Insert, `waveform` is the new one; for Remove it is null.
    WaveformListEdit(std::string name, int slot, Kind kind, std::size_t index,
                     std::unique_ptr<Waveform> waveform = nullptr);
    ~WaveformListEdit() override;

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override;
    void revert(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    void insert(Module& module);
    void remove(Module& module);

    std::string name_;
    int slot_;
    Kind kind_;
    std::size_t index_;
    std::unique_ptr<Waveform> held_; // the waveform not in the list
};

// New programs and speeds for a slot's synth sound.
class SynthProgramEdit final : public EditOperation {
public:
    // Edits with the same merge key (the typing of one byte) are one step.
    SynthProgramEdit(std::string name, int slot, SynthPrograms before, SynthPrograms after,
                     std::string mergeKey = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    void apply(Module& module) override { write(module, after_); }
    void revert(Module& module) override { write(module, before_); }
    [[nodiscard]] std::size_t memoryCost() const override {
        return sizeof(*this) + name_.size() + mergeKey_.size();
    }
    bool absorb(EditOperation& next) override;

private:
    void write(Module& module, const SynthPrograms& programs);

    std::string name_;
    int slot_;
    SynthPrograms before_;
    SynthPrograms after_;
    std::string mergeKey_;
};

// The slot's synth sound, or null.
[[nodiscard]] SynthSound* synthSoundIn(Module& module, int slot);
[[nodiscard]] const SynthSound* synthSoundIn(const Module& module, int slot);

} // namespace sx
