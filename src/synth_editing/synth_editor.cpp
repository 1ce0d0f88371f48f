/*
 * Keeps the synth editor's view state (current waveform index, pane focus and selections, mix
 * mode, stroke tracking, morph start) and turns each command into one step that it passes to
 * ModuleEditor::perform. Left-pane commands read the current instrument's synth sound through
 * sound(); right-pane commands work on the shared scratch waveform. Most waveform commands go
 * through paneEdit: it copies the pane's waveform, runs a change function on the copy and builds a
 * WaveformEdit or ScratchEdit only when the bytes differ. Program commands follow the same pattern
 * through changePrograms, and the free functions at the end ask about and create a new synth sound
 * for a slot.
 */
#include "synth_editing/synth_editor.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/compound_edit.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "synth_editing/synth_edits.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace sx {

namespace {

constexpr std::string_view kDiscardSynth = "The current synth sound\nwill be discarded.";
constexpr std::string_view kMakeHybrid =
    "There is a sample in the current slot.\nDo you want to create a hybrid sample?\n"
    "(Clicking \"No\" will destroy the sample.)";

constexpr std::uint8_t kFullSynthVolume = 0x40;

// A waveform whose length is set to Waveform::kMaxWords; new waveforms, the scratch waveform and a
// new sound's first waveform all start from it.
Waveform silentWaveform() {
    Waveform wave;
    wave.setWords(Waveform::kMaxWords);
    return wave;
}

int paneIndex(WavePane pane) {
    // Maps a pane to its entry in selection_; any pane other than Left uses entry 1.
    return pane == WavePane::Left ? 0 : 1;
}

} // namespace

SynthEditor::SynthEditor(ModuleEditor& editor)
    : editor_(editor), scratch_(std::make_shared<Waveform>(silentWaveform())) {}

int SynthEditor::slot() const {
    return editor_.module().currentInstrument();
}

const SynthSound* SynthEditor::sound() const {
    return synthSoundIn(editor_.module(), slot());
}

std::size_t SynthEditor::currentWaveform() const {
    const SynthSound* synth = sound();
    if (synth == nullptr || synth->waveformCount() == 0) return 0;
    // current_ is not reset when waveforms are removed or the instrument changes, so it is clamped
    // here: current_ 5 with 3 waveforms gives 2, and no sound or no waveforms gives 0.
    return std::min(current_, synth->waveformCount() - 1);
}

bool SynthEditor::selectWaveform(std::size_t index) {
    const SynthSound* synth = sound();
    if (synth == nullptr || index >= synth->waveformCount()) return false;
    current_ = index;
    return true;
}

bool SynthEditor::leftEditable() const {
    const SynthSound* synth = sound();
    if (synth == nullptr || synth->waveformCount() == 0) return false;
    // A hybrid's waveform 0 holds its sample, which the waveform tools must not edit.
    return !(synth->isHybrid() && currentWaveform() == 0);
}

const Waveform* SynthEditor::waveform(WavePane pane) const {
    if (pane == WavePane::Right) return scratch_.get();
    // leftEditable() guarantees that sound() is not null here.
    return leftEditable() ? sound()->waveform(currentWaveform()) : nullptr;
}

// ---- Waveform list -------------------------------------------------------------

void SynthEditor::newWaveform() {
    const SynthSound* synth = sound();
    // Refused at kMaxWaveforms; otherwise the silent waveform goes in at index count, after the
    // last one.
    if (synth == nullptr || synth->waveformCount() >= kMaxWaveforms) return;
    editor_.perform(std::make_unique<WaveformListEdit>(
        "New Waveform", slot(), WaveformListEdit::Kind::Insert, synth->waveformCount(),
        std::make_unique<Waveform>(silentWaveform())));
}

void SynthEditor::newWaveformHere() {
    const SynthSound* synth = sound();
    // Inserting at the current index pushes the current waveform up by one. This is refused on a
    // hybrid's waveform 0, so the sample stays at index 0.
    if (synth == nullptr || synth->waveformCount() >= kMaxWaveforms ||
        (synth->isHybrid() && currentWaveform() == 0))
        return;
    editor_.perform(std::make_unique<WaveformListEdit>(
        "New Waveform", slot(), WaveformListEdit::Kind::Insert, currentWaveform(),
        std::make_unique<Waveform>(silentWaveform())));
}

void SynthEditor::removeWaveformAt(std::string_view name, std::size_t index) {
    editor_.perform(std::make_unique<WaveformListEdit>(std::string(name), slot(),
                                                       WaveformListEdit::Kind::Remove, index));
    // Re-clamps current_ after the list shrinks: with 4 waveforms and current 3, removing index 3
    // leaves current_ at 2.
    current_ = currentWaveform();
}

void SynthEditor::deleteWaveform() {
    const SynthSound* synth = sound();
    // At least one waveform always remains, and a hybrid's sample cannot be deleted from here.
    if (synth == nullptr || synth->waveformCount() < 2 || !leftEditable()) return;
    removeWaveformAt("Delete Waveform", currentWaveform());
}

void SynthEditor::deleteLastWaveform() {
    const SynthSound* synth = sound();
    if (synth == nullptr || synth->waveformCount() < 2) return;
    removeWaveformAt("Delete Waveform", synth->waveformCount() - 1);
}

// ---- Panes -----------------------------------------------------------------------

ByteRange SynthEditor::selection(WavePane pane) const {
    // Returns the stored range, which setSelection has already clamped.
    return selection_[paneIndex(pane)];
}

void SynthEditor::setSelection(WavePane pane, ByteRange range) {
    selection_[paneIndex(pane)] = clampByteRange(range);
}

void SynthEditor::selectAll() {
    // Selects every byte, 0 to kWaveformBytes - 1, of the focused pane only.
    setSelection(focus_, {0, kWaveformBytes - 1});
}

std::unique_ptr<EditOperation> SynthEditor::paneEdit(std::string_view name, WavePane pane,
                                                     const std::function<void(Waveform&)>& change,
                                                     std::string mergeKey) const {
    const bool right = pane == WavePane::Right;
    if (!right && !leftEditable()) return nullptr;
    const std::size_t index = currentWaveform();
    // Both states are copied by value so the step can hold them; change only ever runs on the
    // copy, so the pane itself is untouched until the step is performed.
    const Waveform before = right ? *scratch_ : *sound()->waveform(index);
    Waveform after = before;
    change(after);
    // A change that leaves words and data equal makes no step, so a no-op command adds nothing to
    // the history.
    if (after.words == before.words && after.data == before.data) return nullptr;
    // Scratch steps share the scratch pointer rather than a slot number, because the scratch
    // waveform is not part of the module.
    if (right)
        return std::make_unique<ScratchEdit>(std::string(name), scratch_, before, after,
                                             std::move(mergeKey));
    return std::make_unique<WaveformEdit>(std::string(name), slot(),
                                          std::vector<WaveformEdit::Change>{{index, before, after}},
                                          std::move(mergeKey));
}

void SynthEditor::changePane(std::string_view name, WavePane pane,
                             const std::function<void(Waveform&)>& change, std::string mergeKey) {
    editor_.perform(paneEdit(name, pane, change, std::move(mergeKey)));
}

void SynthEditor::changeBoth(std::string_view name, const std::function<void(Waveform&)>& left,
                             const std::function<void(Waveform&)>& right) {
    auto both = std::make_unique<CompoundEdit>(std::string(name));
    // Both panes' steps go into one compound, so a single undo restores both panes.
    both->add(paneEdit(name, WavePane::Left, left));
    both->add(paneEdit(name, WavePane::Right, right));
    // The compound is performed only when it holds something, so an exchange or cut that changes
    // nothing adds no step.
    if (!both->empty()) editor_.perform(std::move(both));
}

bool SynthEditor::setLength(int bytes) {
    // Accepts 2 to kWaveformBytes bytes. It returns true once the pane has a waveform, even when
    // the length is already that value and no step is made.
    if (bytes < 2 || bytes > kWaveformBytes || waveform(focus_) == nullptr) return false;
    changePane("Waveform Length", focus_,
               [bytes](Waveform& wave) { setWaveformLengthBytes(wave, bytes); });
    return true;
}

void SynthEditor::copyToLeft() {
    // The scratch waveform is copied first, so the lambda assigns a fixed value and does not read
    // through the shared pointer.
    const Waveform scratch = *scratch_;
    changePane("Copy Waveform", WavePane::Left, [&](Waveform& left) { left = scratch; });
}

void SynthEditor::copyToRight() {
    const Waveform* left = waveform(WavePane::Left);
    if (left == nullptr) return;
    const Waveform copy = *left;
    changePane("Copy Waveform", WavePane::Right, [&](Waveform& right) { right = copy; });
}

void SynthEditor::exchange() {
    const Waveform* left = waveform(WavePane::Left);
    if (left == nullptr) return;
    // Both waveforms are copied before either lambda runs, because each lambda overwrites the
    // other pane's source.
    const Waveform formerLeft = *left;
    const Waveform scratch = *scratch_;
    changeBoth(
        "Exchange Waveforms", [&](Waveform& wave) { wave = scratch; },
        [&](Waveform& wave) { wave = formerLeft; });
}

void SynthEditor::mixIntoLeft() {
    const Waveform scratch = *scratch_;
    changePane("Mix Waveforms", WavePane::Left,
               [&](Waveform& left) { mixWaveforms(left, scratch); });
}

void SynthEditor::addIntoLeft() {
    const Waveform scratch = *scratch_;
    changePane("Add Waveforms", WavePane::Left,
               [&](Waveform& left) { addWaveforms(left, scratch); });
}

// ---- Generators and range operations ---------------------------------------------

void SynthEditor::generate(WaveShape shape) {
    // The clock count is cut down to 32 bits to seed the generator; the second overload takes an
    // explicit seed so a result can be repeated.
    generate(shape, static_cast<std::uint32_t>(
                        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void SynthEditor::generate(WaveShape shape, std::uint32_t seed) {
    changePane("Generate Waveform", focus_,
               [&](Waveform& wave) { generateWaveform(wave, shape, seed); });
}

void SynthEditor::clearRange() {
    // Each range command reads the focused pane's selection once, and the lambda applies it to the
    // copy made in paneEdit.
    const ByteRange range = selection(focus_);
    changePane("Clear", focus_, [&](Waveform& wave) { clearBytes(wave, range); });
}

void SynthEditor::reverseRange() {
    const ByteRange range = selection(focus_);
    changePane("Reverse", focus_, [&](Waveform& wave) { reverseBytes(wave, range); });
}

void SynthEditor::shiftRangeUp() {
    const ByteRange range = selection(focus_);
    changePane("Shift", focus_, [&](Waveform& wave) { shiftBytesUp(wave, range); });
}

void SynthEditor::shiftRangeDown() {
    const ByteRange range = selection(focus_);
    changePane("Shift", focus_, [&](Waveform& wave) { shiftBytesDown(wave, range); });
}

void SynthEditor::doubleRange() {
    const ByteRange range = selection(focus_);
    changePane("Double", focus_, [&](Waveform& wave) { doubleBytes(wave, range); });
}

void SynthEditor::changeVolume(int levelPercent) {
    const ByteRange range = selection(focus_);
    changePane("Change Volume", focus_,
               [&](Waveform& wave) { scaleBytes(wave, range, levelPercent); });
}

void SynthEditor::stretch(int by) {
    const Waveform* wave = waveform(focus_);
    if (wave == nullptr) return;
    // stretchWaveform reads the unchanged original while it writes the target. moved keeps the
    // cursor position if the lambda never runs.
    const Waveform original = *wave;
    const int cursor = selection(focus_).start;
    int moved = cursor;
    changePane("Stretch", focus_,
               [&](Waveform& target) { moved = stretchWaveform(target, original, cursor, by); });
    // The selection collapses to the position stretchWaveform returns, so the cursor follows the
    // stretched data.
    setSelection(focus_, {moved, moved});
}

void SynthEditor::copyRange() {
    const Waveform* left = waveform(WavePane::Left);
    if (left == nullptr) return;
    // Copies the left pane's selected bytes into the scratch waveform, which is the only pane this
    // step changes.
    const Waveform source = *left;
    const ByteRange range = selection(WavePane::Left);
    changePane("Copy", WavePane::Right,
               [&](Waveform& scratch) { copyBytes(source, range, scratch); });
}

void SynthEditor::cutRange() {
    if (!leftEditable()) return;
    const ByteRange range = clampByteRange(selection(WavePane::Left));
    // Both results are worked out first, because cutBytes changes the left waveform and the
    // scratch waveform together. changeBoth then records both as one "Cut" step.
    Waveform left = *sound()->waveform(currentWaveform());
    Waveform scratch = *scratch_;
    cutBytes(left, range, scratch);
    changeBoth(
        "Cut", [&](Waveform& wave) { wave = left; }, [&](Waveform& wave) { wave = scratch; });
    // After the cut the selection collapses to where the removed range began.
    setSelection(WavePane::Left, {range.start, range.start});
}

void SynthEditor::pasteRange() {
    const Waveform scratch = *scratch_;
    // Pastes the scratch waveform into the left pane at the start of the left selection.
    const int at = selection(WavePane::Left).start;
    changePane("Paste", WavePane::Left, [&](Waveform& wave) { pasteBytes(wave, at, scratch); });
}

// ---- Drawing ----------------------------------------------------------------------

void SynthEditor::beginStroke() {
    // A new stroke number gives the next drawPixel calls a new merge key, so they do not merge
    // into the previous stroke's step.
    ++stroke_;
    strokeStarted_ = false;
}

void SynthEditor::drawPixel(int byte, int value) {
    // Bytes outside the waveform are ignored before any stroke state changes.
    if (byte < 0 || byte >= kWaveformBytes) return;
    // One stroke is one step: its changes share the stroke's merge key.
    const bool first = !strokeStarted_;
    // The stroke's previous point is read before it is overwritten with this one.
    const int fromByte = strokeByte_;
    const int fromValue = strokeValue_;
    strokeStarted_ = true;
    strokeByte_ = byte;
    strokeValue_ = value;
    changePane(
        "Draw", focus_,
        [&](Waveform& wave) {
            // The first byte of a stroke, or a byte next to the last one (distance below 2), is
            // set on its own through drawnValue with the mix mode. Example: last byte 10, now byte
            // 11, only byte 11 changes.
            if (first || std::abs(byte - fromByte) < 2) {
                std::int8_t& target = wave.data[static_cast<std::size_t>(byte)];
                target = drawnValue(target, value, mix_);
            } else {
                // After a jump, for example from byte 10 to byte 14, a line from the stroke's
                // previous point fills bytes 11 to 14. LineStart::Skipped is passed for the
                // previous point, which the stroke has already drawn.
                drawWaveLine(wave, fromByte, fromValue, byte, value, mix_, LineStart::Skipped);
            }
        },
        "Draw " + std::to_string(stroke_));
}

void SynthEditor::drawLine(int x0, int v0, int x1, int v1) {
    // A line has no merge key, so each line is its own step.
    changePane("Draw", focus_, [&](Waveform& wave) { drawWaveLine(wave, x0, v0, x1, v1, mix_); });
}

// ---- Morph -------------------------------------------------------------------------

void SynthEditor::markMorphStart() {
    // Marks nothing while the slot holds no synth sound.
    if (sound() != nullptr) morphStart_ = currentWaveform();
}

void SynthEditor::morph() {
    // Throws when no start is marked; morph steps need both end waveforms.
    if (!morphStart_) throw SX_Error_Misc(kMorphStartMissing);
    const SynthSound* synth = sound();
    if (synth == nullptr) return;
    const std::size_t lo = std::min(*morphStart_, currentWaveform());
    const std::size_t hi = std::max(*morphStart_, currentWaveform());
    // The marked start may no longer exist after deletions, so hi is checked against the count. At
    // least one waveform must lie strictly between the two ends, otherwise nothing happens.
    if (!(lo < hi && hi < synth->waveformCount()) || hi - lo < 2) return;
    std::vector<WaveformEdit::Change> changes;
    // Only the waveforms between the ends change. Start 2 and current 6 give waveforms 3, 4 and 5
    // at positions 1, 2 and 3 of 4; both ends stay as they are.
    for (std::size_t k = lo + 1; k < hi; ++k) {
        const Waveform before = *synth->waveform(k);
        Waveform after = before;
        morphWaveform(after, *synth->waveform(lo), *synth->waveform(hi), static_cast<int>(k - lo),
                      static_cast<int>(hi - lo));
        changes.push_back({k, before, after});
    }
    // All intermediate waveforms go into one WaveformEdit, so the morph is undone in one step.
    editor_.perform(std::make_unique<WaveformEdit>("Morph", slot(), std::move(changes)));
}

// ---- Programs ------------------------------------------------------------------------

void SynthEditor::changePrograms(std::string_view name,
                                 const std::function<bool(SynthPrograms&)>& change,
                                 std::string mergeKey) {
    const SynthSound* synth = sound();
    if (synth == nullptr) return;
    const SynthPrograms before = SynthPrograms::of(*synth);
    SynthPrograms after = before;
    // The change function returns false to refuse the change. A result equal to the current
    // programs also makes no step.
    if (!change(after) || after == before) return;
    editor_.perform(std::make_unique<SynthProgramEdit>(std::string(name), slot(), before, after,
                                                       std::move(mergeKey)));
}

void SynthEditor::setSpeeds(std::uint32_t volumeSpeed, std::uint32_t waveformSpeed) {
    changePrograms("Synth Speed", [&](SynthPrograms& programs) {
        programs.volumeSpeed = volumeSpeed;
        programs.waveformSpeed = waveformSpeed;
        // Always reports a change; changePrograms still drops it when both speeds are unchanged.
        return true;
    });
}

void SynthEditor::insertProgramRow(ProgramColumn column, int row) {
    changePrograms("Insert Program Row", [&](SynthPrograms& programs) {
        return sx::insertProgramRow(programs, column, row);
    });
}

void SynthEditor::deleteProgramRow(ProgramColumn column, int row) {
    changePrograms("Delete Program Row", [&](SynthPrograms& programs) {
        return sx::deleteProgramRow(programs, column, row);
    });
}

void SynthEditor::transferWaveforms(int row) {
    changePrograms("Transfer Waveforms",
                   [&](SynthPrograms& programs) { return sx::transferWaveforms(programs, row); });
}

void SynthEditor::setProgramByte(ProgramColumn column, int row, std::uint8_t value,
                                 std::string mergeKey) {
    // The caller's merge key lets a SynthProgramEdit absorb the next byte typed in the same cell.
    changePrograms(
        "Program Byte",
        [&](SynthPrograms& programs) {
            sx::setProgramByte(programs, column, row, value);
            return true;
        },
        std::move(mergeKey));
}

// ---- New synth sound --------------------------------------------------------------------

NewSynthChoice askNewSynthSound(const Module& module, int slot) {
    const SampleData* data = module.sampleData(slot);
    // An empty slot makes a plain synth without asking.
    if (data == nullptr) return NewSynthChoice::Synth;
    // A synth sound, or a sample of zero length, is replaced after an OK/Cancel question.
    if (data->isSynthSound() || data->length() == 0) {
        const MessageResult answer =
            showMessage(Message{std::string(kDiscardSynth), std::string(kMessageTitle),
                                MessageIcon::Question, MessageButtons::OkCancel});
        return answer == MessageResult::Ok ? NewSynthChoice::Synth : NewSynthChoice::Cancel;
    }
    const MessageResult answer =
        showMessage(Message{std::string(kMakeHybrid), std::string(kMessageTitle),
                            MessageIcon::Question, MessageButtons::YesNoCancel});
    // Yes makes a hybrid and No a plain synth; any other answer cancels.
    if (answer == MessageResult::Yes) return NewSynthChoice::Hybrid;
    if (answer == MessageResult::No) return NewSynthChoice::Synth;
    return NewSynthChoice::Cancel;
}

void createSynthSound(ModuleEditor& editor, int slot, NewSynthChoice choice) {
    // Slot numbers outside 0 to Module::kSlots - 1 are ignored, the same as a cancel.
    if (choice == NewSynthChoice::Cancel || slot < 0 || slot >= Module::kSlots) return;
    auto synth = std::make_unique<SynthSound>();
    synth->appendWaveform(silentWaveform());
    const SampleData* data = editor.module().sampleData(slot);
    const bool hybrid =
        choice == NewSynthChoice::Hybrid && data != nullptr && !data->isSynthSound();
    if (hybrid) {
        // The slot's data stays with the step for undo; the hybrid gets a copy.
        auto frames = data->clone();
        // The new sound takes the buffers of the clone, not of the slot's data.
        synth->takeBuffers(*frames);
    }
    // Programs that sound: full volume, and a synth plays its waveform 0 (a
    // hybrid's sample plays by itself). With the bare end marks a new sound
    // would stay silent whatever is drawn.
    SynthPrograms programs = SynthPrograms::of(*synth);
    programs.volume[0] = kFullSynthVolume;
    programs.volume[1] = SynthSound::kEndOfProgram;
    programs.volumeLength = 2;
    // A hybrid's waveform program is left as it came from the new sound.
    if (!hybrid) {
        programs.waveform[0] = 0;
        programs.waveform[1] = SynthSound::kEndOfProgram;
        programs.waveformLength = 2;
    }
    // The programs are written into the sound before the step, so the step carries a sound that is
    // ready to play.
    programs.applyTo(*synth);
    Instrument record = editor.module().instrument(slot);
    // An instrument volume of 0 is raised to Instrument::kSoundingVolume; any other volume is
    // kept.
    if (record.volume() == 0) record.setVolume(Instrument::kSoundingVolume);
    // SlotEdit receives both the new sound and the instrument record, so applying it changes the
    // slot and the instrument together.
    editor.perform(std::make_unique<SlotEdit>("New Synth Sound", slot, std::move(synth), record));
}

} // namespace sx
