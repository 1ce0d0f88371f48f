#pragma once
// The synthsound editor's logic, without its window: the current waveform,
// the scratch waveform of the right-hand pane, the morph start, the panes'
// selections, and every command of the editor. Every change is a step of
// the edit layer (one per operation or mouse stroke), undone with Edit >
// Undo like any other: changes of the slot's synth sound are made under the
// audio lock; the scratch waveform is the editor's own workspace, whose
// steps never mark the module modified.
//
// The editor works on the module's current instrument. Commands that need
// a waveform do nothing while the slot holds no synth sound, or while a
// hybrid's sample (its waveform 0) is current.

#include "synth_editing/synth_program.h"
#include "synth_editing/waveform_ops.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sx {

class EditOperation;
class Module;
class ModuleEditor;

enum class WavePane { Left, Right }; // the current waveform; the scratch waveform

inline constexpr std::string_view kMorphStartMissing = "Please select morph start waveform first.";
inline constexpr std::size_t kMaxWaveforms = 64;

class SynthEditor {
public:
    explicit SynthEditor(ModuleEditor& editor);

    [[nodiscard]] int slot() const;
    [[nodiscard]] const SynthSound* sound() const;

    // ---- Waveforms ----------------------------------------------------------
    // The "Wave:" spin, limited to the waveform count.
    [[nodiscard]] std::size_t currentWaveform() const;
    // False (and nothing changes) for a number not below the count.
    bool selectWaveform(std::size_t index);
    // Whether the left pane shows an editable waveform.
    [[nodiscard]] bool leftEditable() const;
    // The pane's waveform; null for the left pane when it is not editable.
    [[nodiscard]] const Waveform* waveform(WavePane pane) const;
    [[nodiscard]] const Waveform& scratch() const { return *scratch_; }

    void newWaveform();     // "New": appended
    void newWaveformHere(); // "New Here": before the current one
    void deleteWaveform();  // "Del"
    void deleteLastWaveform();

    // ---- Panes --------------------------------------------------------------
    [[nodiscard]] WavePane focus() const { return focus_; }
    void setFocus(WavePane pane) { focus_ = pane; }
    [[nodiscard]] ByteRange selection(WavePane pane) const;
    void setSelection(WavePane pane, ByteRange range);
    void selectAll(); // "All": bytes 0..127 of the focused pane
    // "Length:": value / 2 words for 2..128 in the focused pane.
    bool setLength(int bytes);

    void copyToLeft();  // "< Copy"
    void copyToRight(); // "Copy >"
    void exchange();    // "< Exchange >"
    void mixIntoLeft(); // "< Mix"
    void addIntoLeft(); // "< Add"

    // ---- Focused pane: generators and range operations ----------------------
    void generate(WaveShape shape);
    void generate(WaveShape shape, std::uint32_t seed);
    void clearRange();
    void reverseRange();
    void shiftRangeUp();   // ">>"
    void shiftRangeDown(); // "<<"
    void doubleRange();
    void changeVolume(int levelPercent);
    void stretch(int by);
    // Left pane only, with the scratch waveform.
    void copyRange();
    void cutRange();
    void pasteRange();

    // ---- Drawing in the focused pane ----------------------------------------
    void setMix(bool on) { mix_ = on; }
    [[nodiscard]] bool mix() const { return mix_; }
    // A mouse press: what follows until the next press is one step.
    void beginStroke();
    // Pixel mode: the byte under the mouse takes the value; when the mouse
    // moved over several columns since the stroke's last byte, those in
    // between take the line between the two, so a quick stroke has no gaps.
    void drawPixel(int byte, int value);
    void drawLine(int x0, int v0, int x1, int v1);

    // ---- Morph --------------------------------------------------------------
    void markMorphStart();
    [[nodiscard]] std::optional<std::size_t> morphStart() const { return morphStart_; }
    // Throws SX_Error_Misc(kMorphStartMissing) before a start is marked.
    void morph();

    // ---- Programs -----------------------------------------------------------
    void setSpeeds(std::uint32_t volumeSpeed, std::uint32_t waveformSpeed);
    void insertProgramRow(ProgramColumn column, int row);
    void deleteProgramRow(ProgramColumn column, int row);
    void transferWaveforms(int row);
    // Bytes typed with the same merge key (one byte's typing) are one step.
    void setProgramByte(ProgramColumn column, int row, std::uint8_t value,
                        std::string mergeKey = {});

private:
    // The step that changes the pane's waveform; null when it would change
    // nothing (or the left pane has no waveform to change).
    [[nodiscard]] std::unique_ptr<EditOperation>
    paneEdit(std::string_view name, WavePane pane, const std::function<void(Waveform&)>& change,
             std::string mergeKey = {}) const;
    // Changes the pane's waveform as one step.
    void changePane(std::string_view name, WavePane pane,
                    const std::function<void(Waveform&)>& change, std::string mergeKey = {});
    // Changes both panes as one step.
    void changeBoth(std::string_view name, const std::function<void(Waveform&)>& left,
                    const std::function<void(Waveform&)>& right);
    void changePrograms(std::string_view name, const std::function<bool(SynthPrograms&)>& change,
                        std::string mergeKey = {});
    void removeWaveformAt(std::string_view name, std::size_t index);

    ModuleEditor& editor_;
    std::size_t current_ = 0;
    // Shared with the steps that change it, which the history may keep
    // longer than the editor.
    std::shared_ptr<Waveform> scratch_;
    std::optional<std::size_t> morphStart_;
    WavePane focus_ = WavePane::Left;
    ByteRange selection_[2];
    bool mix_ = false;
    int stroke_ = 0;
    bool strokeStarted_ = false; // the stroke drew its first byte
    int strokeByte_ = 0;         // where the stroke drew last
    int strokeValue_ = 0;
};

// Creating a synth sound in a slot: what the slot holds decides the
// question ("The current synth sound\nwill be discarded.", or whether to
// make a hybrid of the sample there).
enum class NewSynthChoice { Cancel, Synth, Hybrid };
[[nodiscard]] NewSynthChoice askNewSynthSound(const Module& module, int slot);
// A new synth sound of one silent 64-word waveform; a hybrid takes the
// slot's sample as its waveform 0. Its programs set full volume and (for a
// synth) waveform 0, so that it sounds once a waveform is drawn. An
// instrument volume of 0 becomes 127.
void createSynthSound(ModuleEditor& editor, int slot, NewSynthChoice choice);

} // namespace sx
