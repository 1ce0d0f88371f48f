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

#include "model/block.h"
#include "model/plugin_settings.h"
#include "sample_editing/progress.h"
#include "sample_editing/resample.h"
#include "sample_editing/sample_filter.h"
#include "sample_editing/sample_loop.h"
#include "sample_editing/sample_processing.h"
#include "sample_editing/sample_range.h"
#include "sample_editing/time_stretch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sx {

class Instrument;
class Module;
class ModuleEditor;
class SampleData;
struct RecordRequest;

namespace platform::audio {
class CaptureSystem;
}

// The "Change DC Level by:" field counts in steps of this many values.
inline constexpr std::int32_t kDcLevelStep = 256;

// What finish() says when the slot's sample changed while a task ran.
inline constexpr std::string_view kSampleChangedText =
    "The sample was changed while it was being processed, so the result was not applied.";

// Why a command was not carried out (said on the status line).
inline constexpr std::string_view kNoSampleText = "There is no sample to edit.";
inline constexpr std::string_view kKeepTooShortText =
    "Keeping the selection needs at least three frames.";
inline constexpr std::string_view kDeleteTooMuchText = "At least two frames must remain.";
inline constexpr std::string_view kEmptyCopyBufferText = "The copy buffer is empty.";
inline constexpr std::string_view kNoSilenceText = "There is no silence to add.";

// What became of the last command.
enum class EditOutcome {
    None,      // nothing was asked of the sample (or nothing is known)
    Made,      // one undo step
    Unchanged, // it ran and left the sample as it was: no step, a notice
    Refused,   // it could not be made: no step, a notice saying why
};

// A command of the editor split so that its work can run off the main
// thread: SampleEditor::prepare...() (main thread) copies what the command
// reads; run() (any thread) computes on that copy alone, reporting progress
// when the command has any; SampleEditor::finish() (main thread) puts the
// result into the slot as one undo step, with the instrument's loop
// adjusted to the new length.
class SampleTask {
public:
    ~SampleTask();
    SampleTask(const SampleTask&) = delete;
    SampleTask& operator=(const SampleTask&) = delete;

    // The undo step's name ("Reverse") and the text shown while it runs
    // ("Reversing...").
    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] std::string_view busyText() const { return busyText_; }
    // Whether run() reports progress (and so can be aborted).
    [[nodiscard]] bool reportsProgress() const { return reportsProgress_; }
    // The slot it was prepared for.
    [[nodiscard]] int slot() const { return slot_; }

    // Computes the result. An abort keeps what the command keeps then: the
    // filter the frames filtered so far, the others nothing.
    void run(const Progress& progress = {});
    [[nodiscard]] bool aborted() const { return aborted_; }

private:
    friend class SampleEditor;
    // Returns the new data (null: nothing changes); `source` is the task's
    // own copy of the sample, which the work may change and move out as the
    // result (what it leaves is freed with the task, on the main thread).
    using Work = std::function<std::unique_ptr<SampleData>(
        std::unique_ptr<SampleData>& source, const Progress& progress, bool& aborted)>;
    // Adjusts the instrument record to data of `after` frames (from `before`).
    using Adjust = std::function<void(Instrument&, std::uint32_t before, std::uint32_t after)>;
    SampleTask() = default;

    std::string name_;
    std::string busyText_;
    bool reportsProgress_ = false;
    int slot_ = 0;
    // The slot's data it was prepared from: its generation (addresses can
    // belong to data made after two opens freed the original) and length.
    std::uint64_t originalGeneration_ = 0;
    std::uint32_t originalLength_ = 0;
    std::unique_ptr<SampleData> source_;
    Work work_;
    Adjust adjust_;
    std::unique_ptr<SampleData> result_;
    bool ran_ = false;
    bool aborted_ = false;
};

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
    // Where an unchanged or refused command's notice is shown too (the
    // window's own status line), besides the main window's.
    void setNoticeDisplay(std::function<void(std::string_view)> show) {
        noticeShown_ = std::move(show);
    }

    // What became of the commands since forgetOutcome(), and the notice it
    // gave (empty unless Unchanged or Refused). An operation that leaves
    // the sample as it was says "<name> left the sample unchanged." and
    // records no step.
    [[nodiscard]] EditOutcome lastOutcome() const { return outcome_; }
    [[nodiscard]] const std::string& lastNotice() const { return notice_; }
    void forgetOutcome();

    // ---- Selection --------------------------------------------------------
    [[nodiscard]] const SampleSelection& selection() const { return selection_; }
    void setSelection(const SampleSelection& selection) { selection_ = selection; }
    [[nodiscard]] std::uint32_t cursor() const { return selection_.start; }
    void selectAll();
    // The looped frames on all channels (loops of at least 3 frames).
    void selectLoop();

    // A copy of the slot's sample (null without one), for work that only
    // reads it off the main thread (the period estimate).
    [[nodiscard]] std::unique_ptr<SampleData> snapshot() const;

    // ---- Tasks: the commands below as prepare / run / finish --------------
    // Each is null when the command would do nothing (no sample, a
    // parameter that changes nothing).
    [[nodiscard]] std::unique_ptr<SampleTask> prepareReverse();
    [[nodiscard]] std::unique_ptr<SampleTask> prepareInvert();
    [[nodiscard]] std::unique_ptr<SampleTask> prepareFlipSign();
    [[nodiscard]] std::unique_ptr<SampleTask> prepareAdjustDc(std::int32_t amount);
    [[nodiscard]] std::unique_ptr<SampleTask> prepareChangeVolume(const VolumeChange& change);
    [[nodiscard]] std::unique_ptr<SampleTask> prepareMixCopyBuffer(const MixLevels& levels);
    [[nodiscard]] std::unique_ptr<SampleTask> prepareAddNoise(int level);
    [[nodiscard]] std::unique_ptr<SampleTask> prepareAddEchoes(const EchoSettings& echo);
    [[nodiscard]] std::unique_ptr<SampleTask> prepareCompand(int level);
    // Refuses an unusable width with SX_Error_Misc.
    [[nodiscard]] std::unique_ptr<SampleTask> prepareFilter(const FilterRequest& request);
    [[nodiscard]] std::unique_ptr<SampleTask> prepareTimeStretch(const TimeStretchRequest& request);
    // An LV2 effect over the selection (plugin_effect.h); refuses a plugin
    // that is not installed or is no effect with SX_Error_Misc.
    [[nodiscard]] std::unique_ptr<SampleTask> preparePluginEffect(const PluginSettings& effect);
    // With `cancelFinetune` the instrument's finetune becomes 0 in the same
    // step (the pitches then make up for it).
    [[nodiscard]] std::unique_ptr<SampleTask> prepareChangePitch(std::uint32_t sourceHz,
                                                                 std::uint32_t destinationHz,
                                                                 bool cancelFinetune = false);
    // A root alone shows "No chord notes." and gives no task.
    [[nodiscard]] std::unique_ptr<SampleTask> prepareCreateChord(const ChordRequest& request);
    // Puts a task's result into the slot (nothing when it had none). Throws
    // SX_Error_Misc (kSampleChangedText) when the slot no longer holds the
    // sample the task was prepared from.
    void finish(SampleTask& task);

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
    // An abort keeps the frames already processed (one undo step).
    void pluginEffect(const PluginSettings& effect, const Progress& progress = {});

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
    // The second half of record() for a recording made elsewhere (off the
    // main thread): the sample takes the slot's place at its rate.
    void commitRecording(std::unique_ptr<SampleData> recorded, std::uint32_t rate);
    // "Sample Editor New": a silent sample of that shape in place of
    // whatever the slot held (its loop cleared, its name kept).
    void createSample(std::uint64_t frames, bool stereo, bool sixteenBit);
    // Freehand drawing: the values of one stroke, drawn into a copy of the
    // sample by the window, become the slot's sample as one step.
    void commitDrawing(std::unique_ptr<SampleData> drawn);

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
    // The range a command changes; false (and refused, saying why) without
    // a sample.
    [[nodiscard]] bool editRange(SampleRange& out);
    // Sets the outcome and shows its notice.
    void tell(EditOutcome outcome, std::string notice);
    // No step; the status line says why.
    void refuse(std::string_view why);
    // Refused when a result of that many frames is more than a sample holds.
    [[nodiscard]] bool fits(std::string_view name, std::uint64_t frames);
    // Says `name` left the sample as it was (no step).
    void unchanged(std::string_view name);
    // Records data and record as one step of the slot, or says they change
    // nothing.
    void perform(int slot, std::string_view name, std::unique_ptr<SampleData> data,
                 Instrument record);
    // A task over a copy of the slot's sample; null without a sample.
    [[nodiscard]] std::unique_ptr<SampleTask> makeTask(std::string_view name,
                                                       std::string_view busyText,
                                                       bool reportsProgress, SampleTask::Work work,
                                                       SampleTask::Adjust adjust = {});
    // A task that runs `change` on the copy over the selection.
    using Change = std::function<void(SampleData&, const SampleRange&)>;
    [[nodiscard]] std::unique_ptr<SampleTask> processTask(std::string_view name,
                                                          std::string_view busyText, Change change);
    // Prepares, runs and finishes a task here and now.
    void runNow(std::unique_ptr<SampleTask> task, const Progress& progress = {});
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
    std::function<void(std::string_view)> noticeShown_;
    EditOutcome outcome_ = EditOutcome::None;
    std::string notice_;
};

} // namespace sx
