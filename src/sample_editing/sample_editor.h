#pragma once
// The sample editor's logic, without its window: the selection, the copy
// buffer, the loop snapshot and the tuning tone (editor state, which lives
// for the whole run), and every command of the editor as one operation of
// the edit layer (one undo step). New sample data is built outside every
// lock and swapped into the slot under the audio lock; the data it replaces
// is kept for undo and freed outside the lock.
//
// The editor works on the module's current instrument. Every command does
// nothing while that slot holds no sample (a hybrid's sample counts; a
// pure synth sound has none).

#include "sample_editing/progress.h"
#include "sample_editing/resample.h"
#include "sample_editing/sample_filter.h"
#include "sample_editing/sample_loop.h"
#include "sample_editing/sample_processing.h"
#include "sample_editing/sample_range.h"
#include "sample_editing/time_stretch.h"
#include "model/block.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace sx {

class ModuleEditor;
class SampleData;
struct RecordRequest;

namespace platform::audio {
class CaptureSystem;
}

// The "Change DC Level by:" field counts in steps of this many values.
inline constexpr std::int32_t kDcLevelStep = 256;

class SampleEditor {
public:
    explicit SampleEditor(ModuleEditor& editor);
    ~SampleEditor();
    SampleEditor(const SampleEditor&) = delete;
    SampleEditor& operator=(const SampleEditor&) = delete;

    // The slot being edited (the module's current instrument) and its sample,
    // null when it has none.
    [[nodiscard]] int slot() const;
    [[nodiscard]] const SampleData* sample() const;

    // Shows an operation's progress text ("Reversing...") while it runs, and
    // an empty text when it is done; status notices ("Copy buffer
    // discarded.") go to the main window's status line.
    void setBusyDisplay(std::function<void(std::string_view)> show) { busy_ = std::move(show); }

    // ---- Selection --------------------------------------------------------
    [[nodiscard]] const SampleSelection& selection() const { return selection_; }
    void setSelection(const SampleSelection& selection) { selection_ = selection; }
    [[nodiscard]] std::uint32_t cursor() const { return selection_.start; }
    void selectAll();
    // The looped frames on all channels (loops of at least 3 frames).
    void selectLoop();

    // ---- Value operations (on the selection, or the whole sample) ---------
    void reverse();
    void invert();
    void flipSign();
    void adjustDc(std::int32_t amount); // added to every value
    // The proposal of "Calculate Average Deviation", in steps of kDcLevelStep.
    [[nodiscard]] std::int32_t averageDeviation() const;
    void changeVolume(const VolumeChange& change);
    // The percentages of a preset of the volume dialog for the selection.
    [[nodiscard]] VolumePercentages volumePreset(VolumePreset preset) const;
    void mixCopyBuffer(const MixLevels& levels);
    void addNoise(int level);
    void addNoise(int level, NoiseGenerator& generator);
    void addEchoes(const EchoSettings& echo);
    void compand(int level);
    // Refuses an unusable width with SX_Error_Misc before anything changes;
    // an abort keeps the frames already filtered (and is one undo step).
    void filter(const FilterRequest& request, const Progress& progress = {});

    // ---- Whole-sample operations -----------------------------------------
    // The estimated period (0 when none); nullopt when aborted.
    [[nodiscard]] std::optional<std::uint32_t> estimatePeriod(const Progress& progress = {}) const;
    void timeStretch(const TimeStretchRequest& request, const Progress& progress = {});
    void changePitch(std::uint32_t sourceHz, std::uint32_t destinationHz,
                     const Progress& progress = {});
    // A root alone is no chord: nothing happens and the status line says
    // "No chord notes.".
    void createChord(const ChordRequest& request, const Progress& progress = {});
    // Records into a new sample of the requested shape that takes the
    // slot's place; the instrument's rate becomes the recording rate.
    void record(platform::audio::CaptureSystem& system, const RecordRequest& request,
                const Progress& progress = {});

    // ---- Editing ----------------------------------------------------------
    void cut();
    void copy();
    void copyEntireSample();
    void paste();
    void pasteOverwrite();
    void deleteSelection();
    void deleteToStart();
    void deleteToEnd();
    void clear();
    void chop();
    void removeSilence();
    // "Add Workspace": frames of silence at the end, or at the start.
    void addSilence(std::uint64_t frames, bool atStart);

    // ---- Copy buffer ------------------------------------------------------
    [[nodiscard]] const SampleData& copyBuffer() const { return *copyBuffer_; }
    void setCopyBuffer(std::unique_ptr<SampleData> buffer);
    void swapWithCopyBuffer();
    void discardCopyBuffer();
    // The 8-frame sine that "Play Tuning Tone" loops.
    [[nodiscard]] const SampleData& tuningTone() const { return *tuningTone_; }
    // The one-cell block (command 19 at the selection start) that Copy
    // Selection as Command 19 puts into the tracker's selection clipboard.
    [[nodiscard]] Block command19Block() const;

    // ---- Loop -------------------------------------------------------------
    void snapshotLoop();
    void recallLoop();
    [[nodiscard]] bool hasLoopSnapshot() const { return snapshot_.has_value(); }
    void markSelection();
    void markEntireSample();
    // Mark Display: the displayed frames.
    void markLoop(std::uint32_t start, std::uint32_t length);
    void findZeros(ZeroSearch direction);
    void eraseBeforeLoop();
    void eraseAfterLoop();

private:
    struct LoopSnapshot {
        std::uint32_t start;
        std::uint32_t length;
    };

    [[nodiscard]] bool range(SampleRange& out) const;
    // Runs `change` on a copy of the sample over the selection and puts the
    // copy into the slot as one step.
    void processCopy(std::string_view name, std::string_view busyText,
                     const std::function<void(SampleData&, const SampleRange&)>& change);
    // Puts new data (null: nothing happens) and a record into the slot. A
    // hybrid keeps its synth part: only the sample frames are new.
    void commit(std::string_view name, std::unique_ptr<SampleData> data, const Instrument& record);
    void commitLoop(std::string_view name, const std::function<void(Instrument&)>& change);
    void deleteRange(std::string_view name, const SampleRange& range);
    void showBusy(std::string_view text) const;

    ModuleEditor& editor_;
    SampleSelection selection_;
    std::unique_ptr<SampleData> copyBuffer_;
    std::unique_ptr<SampleData> tuningTone_;
    std::optional<LoopSnapshot> snapshot_;
    std::function<void(std::string_view)> busy_;
};

} // namespace sx
