/*
 * Carries out the sample editor's commands on the module's current instrument slot, and makes each
 * change one undo step through ModuleEditor::perform. Commands that transform frames become
 * SampleTask objects. A prepare method checks the preconditions and clones the slot's sample.
 * run() computes on that clone alone. finish() checks that the slot still holds the same data
 * (same generation and length), adjusts the instrument record and performs a SlotEdit. The plain
 * commands call runNow, which shows the busy text during run() and then finishes. The selection,
 * copy buffer, loop snapshot and outcome/notice fields are state shared across all commands.
 */
#include "sample_editing/sample_editor.h"
#include "sample_editing/plugin_effect.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "model/command_numbers.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "sample_editing/sample_edits.h"
#include "sample_editing/sample_limits.h"
#include "sample_editing/sample_recorder.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace sx {

namespace {

constexpr std::string_view kNoChordNotes = "No chord notes.";
constexpr std::string_view kCopyBufferDiscarded = "Copy buffer discarded.";
// Used only to print the megabyte figures in the refusal text of fits().
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// Ends the busy text however the operation ends.
class BusyText {
public:
    // An empty text shows nothing and leaves the object inactive. An operation with no busy text
    // (pasteOverwrite, clear) therefore never sends the empty text that clears the display.
    BusyText(const std::function<void(std::string_view)>& show, std::string_view text)
        : show_(show) {
        if (show_ && !text.empty()) show_(text);
        active_ = !text.empty();
    }
    // Also runs during stack unwinding, so a throwing operation still clears its busy text.
    ~BusyText() {
        if (show_ && active_) show_({});
    }
    BusyText(const BusyText&) = delete;
    BusyText& operator=(const BusyText&) = delete;

private:
    // A reference to the caller's function, not a copy. The BusyText must not outlive it; every
    // use here passes the editor's busy_ member.
    const std::function<void(std::string_view)>& show_;
    bool active_;
};

// New sample frames in the shape of the slot's data: a hybrid keeps its
// waveforms and programs around the new frames.
std::unique_ptr<SampleData> inShapeOf(const SampleData& original,
                                      std::unique_ptr<SampleData> frames) {
    // A null result or a plain sample passes through as it is. For a synth sound (a hybrid), a
    // clone of the original keeps the synth part and takes over the new frames' buffers.
    if (!frames || !original.isSynthSound()) return frames;
    auto synth = original.clone();
    synth->takeBuffers(*frames);
    return synth;
}

} // namespace

// The copy buffer starts as an empty SampleData rather than null, so copyBuffer() and the length
// checks can always dereference it.
SampleEditor::SampleEditor(ModuleEditor& editor)
    : editor_(editor), copyBuffer_(std::make_unique<SampleData>()), tuningTone_(makeTuningTone()) {}

SampleEditor::~SampleEditor() = default;

// Read afresh on every call, so it follows the module's current instrument. Tasks store their own
// slot_ so that they stay with the slot they were prepared for.
int SampleEditor::slot() const {
    return editor_.module().currentInstrument();
}

const SampleData* SampleEditor::sample() const {
    const SampleData* data = editor_.module().sampleData(slot());
    // Data of zero length counts as no sample. Every command guarded by sample() treats such a
    // slot as empty, and callers may rely on length() >= 1.
    return data != nullptr && data->length() > 0 ? data : nullptr;
}

void SampleEditor::showBusy(std::string_view text) const {
    if (busy_) busy_(text);
}

void SampleEditor::forgetOutcome() {
    outcome_ = EditOutcome::None;
    notice_.clear();
}

// The notice goes to the main status line and also to the window's display when one is set.
void SampleEditor::tell(EditOutcome outcome, std::string notice) {
    outcome_ = outcome;
    notice_ = std::move(notice);
    showStatus(notice_);
    if (noticeShown_) noticeShown_(notice_);
}

void SampleEditor::refuse(std::string_view why) {
    tell(EditOutcome::Refused, std::string(why));
}

void SampleEditor::unchanged(std::string_view name) {
    tell(EditOutcome::Unchanged, std::string(name) + " left the sample unchanged.");
}

// Returns false without a notice when there is no sample. Otherwise both limits must hold: the
// frame count, and the byte size that sampleBytes gives for the current sample's channels and bit
// depth. The 64-bit frame count lets callers pass sums such as length plus the copy buffer's
// length without wrapping.
bool SampleEditor::fits(std::string_view name, std::uint64_t frames) {
    const SampleData* data = sample();
    if (data == nullptr) return false;
    const std::uint64_t bytes = sampleBytes(frames, data->stereo(), data->sixteenBit());
    if (frames <= kMaxSampleFrames && bytes <= kMaxSampleBytes) return true;
    // snprintf truncates to the buffer, so a very long name shortens the notice instead of
    // overflowing.
    char text[160];
    std::snprintf(text, sizeof text,
                  "%.*s would make a sample of %llu frames (%.0f MB), more than a sample can "
                  "hold (%.0f MB).",
                  static_cast<int>(name.size()), name.data(),
                  static_cast<unsigned long long>(frames),
                  static_cast<double>(bytes) / kBytesPerMegabyte,
                  static_cast<double>(kMaxSampleBytes) / kBytesPerMegabyte);
    refuse(text);
    return false;
}

// `data` must be non-null. When both the data and the record equal what the slot holds, the result
// is an Unchanged notice instead of an empty undo step.
void SampleEditor::perform(int slot, std::string_view name, std::unique_ptr<SampleData> data,
                           Instrument record) {
    const Module& module = editor_.module();
    const SampleData* current = module.sampleData(slot);
    if (current != nullptr && data->equals(*current) && record.equals(module.instrument(slot))) {
        unchanged(name);
        return;
    }
    editor_.perform(
        std::make_unique<SlotEdit>(std::string(name), slot, std::move(data), std::move(record)));
    // A made step carries no notice, so any notice from an earlier command is cleared.
    outcome_ = EditOutcome::Made;
    notice_.clear();
}

// Resolves the selection against the current sample without any notice. It is used by queries and
// by commands that fail quietly.
bool SampleEditor::range(SampleRange& out) const {
    const SampleData* data = sample();
    return data != nullptr && resolveRange(selection_, *data, out);
}

// Any failure of range(), including a selection that resolveRange rejects, shows kNoSampleText.
bool SampleEditor::editRange(SampleRange& out) {
    if (range(out)) return true;
    refuse(kNoSampleText);
    return false;
}

void SampleEditor::selectAll() {
    const SampleData* data = sample();
    if (data == nullptr) return;
    // sample() guarantees length >= 1, so length() - 1 cannot underflow.
    selection_ = {0, data->length() - 1, kLeftChannel, kRightChannel};
}

void SampleEditor::selectLoop() {
    const Instrument& record = editor_.module().instrument(slot());
    // Loops shorter than 3 frames are not selected. For example, loopStart 100 and loopLength 50
    // select frames 100..149.
    if (sample() == nullptr || record.loopLength() < 3) return;
    selection_ = {record.loopStart(), record.loopStart() + record.loopLength() - 1, kLeftChannel,
                  kRightChannel};
}

// Null data does nothing. The hybrid's synth part is kept whenever the slot still holds data.
void SampleEditor::commit(std::string_view name, std::unique_ptr<SampleData> data,
                          const Instrument& record) {
    if (!data) return;
    const SampleData* original = editor_.module().sampleData(slot());
    if (original != nullptr) data = inShapeOf(*original, std::move(data));
    perform(slot(), name, std::move(data), record);
}

// Refuses without a sample. The generation and length recorded here are what finish() compares to
// detect that the slot was replaced or resized while the task ran.
std::unique_ptr<SampleTask> SampleEditor::makeTask(std::string_view name, std::string_view busyText,
                                                   bool reportsProgress, SampleTask::Work work,
                                                   SampleTask::Adjust adjust) {
    const SampleData* data = sample();
    if (data == nullptr) {
        refuse(kNoSampleText);
        return nullptr;
    }
    // Uses new, not make_unique, because SampleTask's constructor is private and only SampleEditor
    // is a friend.
    std::unique_ptr<SampleTask> task(new SampleTask);
    task->name_ = name;
    task->busyText_ = busyText;
    task->reportsProgress_ = reportsProgress;
    task->slot_ = slot();
    task->originalGeneration_ = data->generation();
    task->originalLength_ = data->length();
    task->source_ = data->clone();
    task->work_ = std::move(work);
    task->adjust_ = std::move(adjust);
    return task;
}

// The range is resolved now and captured by value, so later selection changes do not affect the
// task. The work changes the task's copy in place and returns that copy as the result.
std::unique_ptr<SampleTask> SampleEditor::processTask(std::string_view name,
                                                      std::string_view busyText, Change change) {
    SampleRange r;
    if (!editRange(r)) return nullptr;
    return makeTask(
        name, busyText, false,
        [r, change = std::move(change)](std::unique_ptr<SampleData>& copy, const Progress&, bool&) {
            change(*copy, r);
            return std::move(copy);
        });
}

void SampleTask::run(const Progress& progress) {
    // run() computes at most once; a second call, or the call inside finish(), returns at once.
    if (ran_) return;
    ran_ = true;
    // The copy stays the task's (or becomes the result): it is freed where
    // the task is, never on the work's thread, which would take the audio lock.
    result_ = work_(source_, progress, aborted_);
}

SampleTask::~SampleTask() = default;

// A task that was never run is run here with no progress. A null result gives an Unchanged notice
// unless it came from an abort, which stays silent.
void SampleEditor::finish(SampleTask& task) {
    if (!task.ran_) task.run();
    if (!task.result_) {
        if (!task.aborted_) unchanged(task.name_);
        return;
    }
    const SampleData* original = editor_.module().sampleData(task.slot_);
    // Comparing the generation as well as the slot's data address catches new data of equal
    // length.
    if (original == nullptr || original->generation() != task.originalGeneration_ ||
        original->length() != task.originalLength_)
        throw SX_Error_Misc(std::string(kSampleChangedText));
    // The record is read at finish time, not at prepare time, so `adjust` works on the instrument
    // as it is now. It receives the original and the new frame counts.
    Instrument record = editor_.module().instrument(task.slot_);
    if (task.adjust_) task.adjust_(record, task.originalLength_, task.result_->length());
    auto data = inShapeOf(*original, std::move(task.result_));
    perform(task.slot_, task.name_, std::move(data), std::move(record));
}

// A null task does nothing, because its prepare method has already shown why.
void SampleEditor::runNow(std::unique_ptr<SampleTask> task, const Progress& progress) {
    if (!task) return;
    {
        // The inner block ends the busy text before finish(), so a notice that finish() shows is
        // not overwritten by clearing the busy text.
        BusyText busy(busy_, task->busyText());
        task->run(progress);
    }
    // After the busy text has gone: finishing may leave a notice.
    finish(*task);
}

std::unique_ptr<SampleData> SampleEditor::snapshot() const {
    const SampleData* data = sample();
    return data != nullptr ? data->clone() : nullptr;
}

// `change` is applied to a copy first, to detect a change that does nothing. It then goes to
// makeInstrumentEdit, which gets the same function. So `change` must give the same result on each
// call.
void SampleEditor::commitLoop(std::string_view name,
                              const std::function<void(Instrument&)>& change) {
    if (sample() == nullptr) {
        refuse(kNoSampleText);
        return;
    }
    Instrument after = editor_.module().instrument(slot());
    change(after);
    if (after.equals(editor_.module().instrument(slot()))) {
        tell(EditOutcome::Unchanged, std::string(name) + " left the loop as it was.");
        return;
    }
    editor_.perform(makeInstrumentEdit(std::string(name), editor_.module(), slot(), change));
    outcome_ = EditOutcome::Made;
    notice_.clear();
}

// ---- Value operations ------------------------------------------------------

std::unique_ptr<SampleTask> SampleEditor::prepareReverse() {
    // The operation's free function serves directly as the Change.
    return processTask("Reverse", "Reversing...", reverseFrames);
}

std::unique_ptr<SampleTask> SampleEditor::prepareInvert() {
    return processTask("Invert", "Inverting...", invertValues);
}

std::unique_ptr<SampleTask> SampleEditor::prepareFlipSign() {
    return processTask("Sign Flip", "Converting signed<->unsigned...", flipSigns);
}

std::unique_ptr<SampleTask> SampleEditor::prepareAdjustDc(std::int32_t amount) {
    // A zero offset changes nothing, so it reports Unchanged and makes no task.
    if (amount == 0) {
        unchanged("Adjust DC");
        return nullptr;
    }
    return processTask(
        "Adjust DC", "Adjusting DC...",
        [amount](SampleData& data, const SampleRange& r) { sx::adjustDc(data, r, amount); });
}

std::unique_ptr<SampleTask> SampleEditor::prepareChangeVolume(const VolumeChange& change) {
    return processTask(
        "Change Volume", "Changing volume...",
        [change](SampleData& data, const SampleRange& r) { sx::changeVolume(data, r, change); });
}

std::unique_ptr<SampleTask> SampleEditor::prepareMixCopyBuffer(const MixLevels& levels) {
    // An empty copy buffer is refused before any task exists.
    if (copyBuffer_->length() == 0) {
        refuse(kEmptyCopyBufferText);
        return nullptr;
    }
    // The task's own copy: the buffer may change before the task runs.
    std::shared_ptr<const SampleData> buffer = copyBuffer_->clone();
    return processTask("Mix", "Mixing samples...",
                       [buffer, levels](SampleData& data, const SampleRange& r) {
                           mixInto(data, r, *buffer, levels);
                       });
}

std::unique_ptr<SampleTask> SampleEditor::prepareAddNoise(int level) {
    // A shared generator keeps the lambda copyable, as std::function requires. Every copy of the
    // lambda draws from the same generator.
    auto generator = std::make_shared<NoiseGenerator>();
    return processTask("Create Noise", "Creating noise...",
                       [generator, level](SampleData& data, const SampleRange& r) {
                           sx::addNoise(data, r, level, *generator);
                       });
}

std::unique_ptr<SampleTask> SampleEditor::prepareAddEchoes(const EchoSettings& echo) {
    // The rate is read at prepare time and captured, so run() never reads the module.
    const std::uint32_t rate = editor_.module().instrument(slot()).effectiveRate();
    return processTask("Create Echoes", "Creating echoes...",
                       [echo, rate](SampleData& data, const SampleRange& r) {
                           sx::addEchoes(data, r, echo, rate);
                       });
}

std::unique_ptr<SampleTask> SampleEditor::prepareCompand(int level) {
    // A zero level changes nothing. A positive level compresses and a negative one expands, which
    // also picks the busy text.
    if (level == 0) {
        unchanged("Compand");
        return nullptr;
    }
    return processTask(
        "Compand", level > 0 ? "Compressing..." : "Expanding...",
        [level](SampleData& data, const SampleRange& r) { sx::compand(data, r, level); });
}

std::unique_ptr<SampleTask> SampleEditor::prepareFilter(const FilterRequest& request) {
    SampleRange r;
    if (!editRange(r)) return nullptr;
    // Designed here, so that an unusable width is refused before anything runs.
    auto kernel = std::make_shared<const std::vector<float>>(
        designFilter(request, editor_.module().instrument(slot()).effectiveRate()));
    return makeTask(
        "Filter", "Filtering...", true,
        [r, kernel](std::unique_ptr<SampleData>& copy, const Progress& progress, bool& aborted) {
            // An abort keeps what is done so far.
            aborted = !applyFilter(*copy, r, *kernel, progress);
            return std::move(copy);
        });
}

std::unique_ptr<SampleTask> SampleEditor::preparePluginEffect(const PluginSettings& effect) {
    // Checked before the range, so an unusable plugin throws even without a sample.
    checkPluginEffect(effect);
    SampleRange r;
    // Uses range(), not editRange(): without a sample this returns null and shows no notice.
    if (!range(r)) return nullptr;
    const std::uint32_t rate = editor_.module().instrument(slot()).effectiveRate();
    return makeTask("Plugin Effect", "Processing...", true,
                    [r, effect, rate](std::unique_ptr<SampleData>& copy, const Progress& progress,
                                      bool& aborted) {
                        aborted = !applyPluginEffect(*copy, r, effect, rate, progress);
                        return std::move(copy);
                    });
}

void SampleEditor::pluginEffect(const PluginSettings& effect, const Progress& progress) {
    runNow(preparePluginEffect(effect), progress);
}

void SampleEditor::reverse() {
    runNow(prepareReverse());
}

void SampleEditor::invert() {
    runNow(prepareInvert());
}

void SampleEditor::flipSign() {
    runNow(prepareFlipSign());
}

void SampleEditor::adjustDc(std::int32_t amount) {
    runNow(prepareAdjustDc(amount));
}

std::int32_t SampleEditor::averageDeviation() const {
    SampleRange r;
    // sample() is non-null whenever range() succeeds. Without a range the result is 0.
    return range(r) ? sx::averageDeviation(*sample(), r) : 0;
}

void SampleEditor::changeVolume(const VolumeChange& change) {
    runNow(prepareChangeVolume(change));
}

VolumePercentages SampleEditor::volumePreset(VolumePreset preset) const {
    SampleRange r;
    // With no range the peak passed to the preset is 0.
    return sx::volumePreset(preset, range(r) ? peakValue(*sample(), r) : 0);
}

void SampleEditor::mixCopyBuffer(const MixLevels& levels) {
    runNow(prepareMixCopyBuffer(levels));
}

void SampleEditor::addNoise(int level) {
    runNow(prepareAddNoise(level));
}

// The lambda captures `level` and the caller's generator by reference. This works only because
// runNow runs and finishes the task before this call returns; a lambda like this must not go into
// a prepared task.
void SampleEditor::addNoise(int level, NoiseGenerator& generator) {
    runNow(processTask(
        "Create Noise", "Creating noise...",
        [&](SampleData& data, const SampleRange& r) { sx::addNoise(data, r, level, generator); }));
}

void SampleEditor::addEchoes(const EchoSettings& echo) {
    runNow(prepareAddEchoes(echo));
}

void SampleEditor::compand(int level) {
    runNow(prepareCompand(level));
}

void SampleEditor::filter(const FilterRequest& request, const Progress& progress) {
    runNow(prepareFilter(request), progress);
}

// ---- Whole-sample operations ------------------------------------------------

std::optional<std::uint32_t> SampleEditor::estimatePeriod(const Progress& progress) const {
    const SampleData* data = sample();
    // No sample gives 0 (no period), not nullopt, which means an abort.
    if (data == nullptr) return 0;
    BusyText busy(busy_, "Estimating period...");
    return sx::estimatePeriod(*data, progress);
}

std::unique_ptr<SampleTask> SampleEditor::prepareTimeStretch(const TimeStretchRequest& request) {
    // Checked only when there is a sample; without one, makeTask shows the refusal.
    // timeStretchFrames gives the result's frame count before any work.
    if (const SampleData* data = sample();
        data != nullptr && !fits("Time Stretch", timeStretchFrames(data->length(), request)))
        return nullptr;
    return makeTask(
        "Time Stretch", "Time-stretching...", true,
        [request](std::unique_ptr<SampleData>& source, const Progress& progress, bool& aborted) {
            // `go` keeps the answer of the last progress report. A false answer stops the stretch
            // and marks the task aborted.
            bool go = true;
            auto stretched = sx::timeStretch(*source, request, [&](const ProgressStep& step) {
                go = reportProgress(progress, step);
                return go;
            });
            aborted = !go;
            return stretched;
        },
        scaleLoop);
}

std::unique_ptr<SampleTask> SampleEditor::prepareChangePitch(std::uint32_t sourceHz,
                                                             std::uint32_t destinationHz,
                                                             bool cancelFinetune) {
    // A zero frequency returns null with no notice.
    if (sourceHz == 0 || destinationHz == 0) return nullptr;
    if (const SampleData* data = sample();
        data != nullptr &&
        !fits("Change Pitch", changePitchFrames(data->length(), sourceHz, destinationHz)))
        return nullptr;
    return makeTask(
        "Change Pitch", "Changing sample frequency...", true,
        [sourceHz, destinationHz](std::unique_ptr<SampleData>& source, const Progress& progress,
                                  bool& aborted) {
            bool go = true;
            auto changed =
                sx::changePitch(*source, sourceHz, destinationHz, [&](const ProgressStep& step) {
                    go = reportProgress(progress, step);
                    return go;
                });
            aborted = !go;
            return changed;
        },
        [cancelFinetune](Instrument& record, std::uint32_t before, std::uint32_t after) {
            scaleLoop(record, before, after);
            if (cancelFinetune) record.setFinetune(0);
        });
}

std::unique_ptr<SampleTask> SampleEditor::prepareCreateChord(const ChordRequest& request) {
    if (sample() == nullptr) {
        refuse(kNoSampleText);
        return nullptr;
    }
    // A root outside 1..kLastChordNote returns null silently. Notes outside that range are ignored
    // by the check below.
    if (request.root < 1 || request.root > kLastChordNote) return nullptr;
    const bool anyNote = std::any_of(request.notes.begin(), request.notes.end(),
                                     [](int note) { return note >= 1 && note <= kLastChordNote; });
    if (!anyNote) {
        refuse(kNoChordNotes);
        return nullptr;
    }
    // A chord of a low note on a long sample is long: refused before it runs.
    if (!fits("Create Chord", chordFrames(sample()->length(), request))) return nullptr;
    return makeTask(
        "Create Chord", "Creating chord...", true,
        [request](std::unique_ptr<SampleData>& source, const Progress& progress, bool& aborted) {
            bool go = true;
            auto chord = sx::createChord(*source, request, [&](const ProgressStep& step) {
                go = reportProgress(progress, step);
                return go;
            });
            aborted = !go;
            return chord;
        },
        [](Instrument& record, std::uint32_t, std::uint32_t after) { fitLoop(record, after); });
}

void SampleEditor::timeStretch(const TimeStretchRequest& request, const Progress& progress) {
    runNow(prepareTimeStretch(request), progress);
}

void SampleEditor::changePitch(std::uint32_t sourceHz, std::uint32_t destinationHz,
                               const Progress& progress) {
    // This path always keeps the finetune (cancelFinetune defaults to false).
    runNow(prepareChangePitch(sourceHz, destinationHz), progress);
}

void SampleEditor::createChord(const ChordRequest& request, const Progress& progress) {
    runNow(prepareCreateChord(request), progress);
}

void SampleEditor::record(platform::audio::CaptureSystem& system, const RecordRequest& request,
                          const Progress& progress) {
    // The lambda is invoked at once, so the busy text is cleared as soon as recording ends, before
    // the commit.
    auto recorded = [&] {
        BusyText busy(busy_, "Recording...");
        return recordSample(system, request, progress);
    }();
    commitRecording(std::move(recorded), request.rate);
}

// A null recording does nothing. This goes straight to editor_.perform: it makes no equality
// check, keeps no hybrid shape and leaves outcome_ untouched. The loop is cleared and the rate
// becomes the default frequency.
void SampleEditor::commitRecording(std::unique_ptr<SampleData> recorded, std::uint32_t rate) {
    if (!recorded) return;
    Instrument record = editor_.module().instrument(slot());
    record.clearLoop();
    record.setDefaultFrequency(rate);
    // A recording replaces whatever the slot held, a synth sound too.
    editor_.perform(
        std::make_unique<SlotEdit>("Record", slot(), std::move(recorded), std::move(record)));
    // The old selection may lie past the end of the new sample, so it is reset.
    selection_ = {};
}

void SampleEditor::createSample(std::uint64_t frames, bool stereo, bool sixteenBit) {
    // Zero frames does nothing and shows no notice. Otherwise the slot's data is replaced outright
    // and the loop cleared, as with a recording.
    if (frames == 0) return;
    auto data = makeSample(frames, stereo, sixteenBit);
    Instrument record = editor_.module().instrument(slot());
    record.clearLoop();
    editor_.perform(
        std::make_unique<SlotEdit>("New Sample", slot(), std::move(data), std::move(record)));
    selection_ = {};
}

void SampleEditor::commitDrawing(std::unique_ptr<SampleData> drawn) {
    const SampleData* data = sample();
    // A drawing whose length, channel count or bit depth differs from the current sample is
    // dropped silently.
    if (data == nullptr || !drawn || drawn->length() != data->length() ||
        drawn->stereo() != data->stereo() || drawn->sixteenBit() != data->sixteenBit())
        return;
    commit("Freehand Drawing", std::move(drawn), editor_.module().instrument(slot()));
}

// ---- Editing -----------------------------------------------------------------

void SampleEditor::copy() {
    SampleRange r;
    // Without a resolvable range nothing is copied and the buffer keeps its contents.
    if (!range(r)) return;
    copyBuffer_ = copySelection(*sample(), r);
}

void SampleEditor::copyEntireSample() {
    SampleRange r;
    if (sample() == nullptr || !wholeRange(*sample(), r)) return;
    copyBuffer_ = copySelection(*sample(), r);
}

void SampleEditor::cut() {
    SampleRange r;
    if (!editRange(r)) return;
    // The selection is copied before deleting, because the delete replaces the data that sample()
    // points to. The buffer takes the copy even when deleteRange refuses.
    auto copied = copySelection(*sample(), r);
    deleteRange("Cut", r);
    copyBuffer_ = std::move(copied);
}

void SampleEditor::deleteRange(std::string_view name, const SampleRange& r) {
    Instrument record = editor_.module().instrument(slot());
    std::uint32_t cursor = r.first;
    // deleteFrames adjusts `record` (its loop) and moves `cursor`. A null result means too few
    // frames would remain.
    auto result = deleteFrames(*sample(), record, r, cursor);
    if (!result) {
        refuse(kDeleteTooMuchText);
        return;
    }
    commit(name, std::move(result), record);
    // The selection collapses to the cursor that deleteFrames computed.
    selection_.start = selection_.end = cursor;
}

void SampleEditor::deleteSelection() {
    SampleRange r;
    if (editRange(r)) deleteRange("Delete", r);
}

void SampleEditor::deleteToStart() {
    SampleRange r;
    if (!editRange(r)) return;
    r.first = 0;
    // The clamp keeps a cursor past the end inside the sample. For example, length 1000 and cursor
    // 1200 give last = 999. deleteFrames then decides whether enough frames remain.
    r.last = std::min(cursor(), sample()->length() - 1);
    deleteRange("Delete to Start", r);
}

void SampleEditor::deleteToEnd() {
    SampleRange r;
    if (!editRange(r)) return;
    // For example, length 1000 and cursor 400 delete frames 400..999.
    r.first = std::min(cursor(), sample()->length() - 1);
    r.last = sample()->length() - 1;
    deleteRange("Delete to End", r);
}

void SampleEditor::paste() {
    const SampleData* data = sample();
    if (data == nullptr) return refuse(kNoSampleText);
    if (copyBuffer_->length() == 0) return refuse(kEmptyCopyBufferText);
    // Widened to 64 bits so the sum cannot wrap before fits() checks it.
    if (!fits("Paste", std::uint64_t{data->length()} + copyBuffer_->length())) return;
    Instrument record = editor_.module().instrument(slot());
    // insertFrames inserts the buffer at the cursor and adjusts `record` to the longer sample.
    commit("Paste", insertFrames(*data, record, *copyBuffer_, cursor()), record);
}

void SampleEditor::pasteOverwrite() {
    SampleRange r;
    if (!editRange(r)) return;
    if (copyBuffer_->length() == 0) return refuse(kEmptyCopyBufferText);
    // With no selection, the paste overwrites from the cursor to the end. The lambda uses this `r`
    // (captured by reference) and ignores the range that processTask passes.
    if (selection_.empty()) {
        r.first = std::min(cursor(), sample()->length() - 1);
        r.last = sample()->length() - 1;
    }
    // An empty busy text shows no busy display. The by-reference capture works only because runNow
    // finishes before this method returns.
    runNow(processTask("Paste (overwrite)", {}, [&](SampleData& data, const SampleRange&) {
        overwriteFrames(data, r, *copyBuffer_);
    }));
}

void SampleEditor::clear() {
    runNow(processTask("Clear", {}, clearFrames));
}

void SampleEditor::chop() {
    SampleRange r;
    if (!editRange(r)) return;
    Instrument record = editor_.module().instrument(slot());
    // Keeps frames r.first..r.last with the record adjusted to match. A null result means the kept
    // part would be too short.
    auto kept = keepFrames(*sample(), record, r.first, r.last);
    if (!kept) return refuse(kKeepTooShortText);
    commit("Chop", std::move(kept), record);
    // The kept part starts at frame 0, so the cursor moves there.
    selection_.start = selection_.end = 0;
}

void SampleEditor::removeSilence() {
    const SampleData* data = sample();
    if (data == nullptr) return refuse(kNoSampleText);
    Instrument record = editor_.module().instrument(slot());
    auto trimmed = sx::removeSilence(*data, record);
    // A null result means there was nothing to trim, which is reported as Unchanged.
    if (!trimmed) return unchanged("Remove Silence");
    commit("Remove Silence", std::move(trimmed), record);
}

void SampleEditor::addSilence(std::uint64_t frames, bool atStart) {
    const SampleData* data = sample();
    if (data == nullptr) return refuse(kNoSampleText);
    // Zero frames is refused rather than treated as unchanged. The sum below is computed in 64
    // bits because `frames` is 64-bit.
    if (frames == 0) return refuse(kNoSilenceText);
    if (!fits("Add Workspace", data->length() + frames)) return;
    Instrument record = editor_.module().instrument(slot());
    commit("Add Workspace", sx::addSilence(*data, record, frames, atStart), record);
}

// ---- Copy buffer ---------------------------------------------------------------

void SampleEditor::setCopyBuffer(std::unique_ptr<SampleData> buffer) {
    // A null argument becomes an empty buffer, so copyBuffer_ is never null.
    copyBuffer_ = buffer ? std::move(buffer) : std::make_unique<SampleData>();
}

void SampleEditor::swapWithCopyBuffer() {
    const SampleData* data = sample();
    if (data == nullptr) return refuse(kNoSampleText);
    if (copyBuffer_->length() == 0) return refuse(kEmptyCopyBufferText);
    SampleRange whole;
    wholeRange(*data, whole);
    // The whole current sample is copied before the commit replaces it.
    auto former = copySelection(*data, whole);
    Instrument record = editor_.module().instrument(slot());
    fitLoop(record, copyBuffer_->length());
    // A clone is committed so the buffer stays intact until it takes the former sample. The swap
    // of the buffer happens even when the commit reports Unchanged.
    commit("Swap with Copy Buffer", copyBuffer_->clone(), record);
    copyBuffer_ = std::move(former);
}

void SampleEditor::discardCopyBuffer() {
    copyBuffer_ = std::make_unique<SampleData>();
    showStatus(kCopyBufferDiscarded);
}

Block SampleEditor::command19Block() const {
    // A block of one cell. Its argument is the cursor divided by 256, clamped to 0xFFFF. For
    // example, cursor 70000 gives 273, and cursor 20000000 gives 78125, which is clamped to 65535.
    Block block(1, 1, 1);
    CommandCell& cell = block.command(0, 0, 0);
    cell.command = cmd::InitialSampleOffset;
    cell.setArgument(static_cast<std::uint16_t>(std::min<std::uint32_t>(cursor() / 256, 0xFFFF)));
    return block;
}

// ---- Loop -----------------------------------------------------------------------

void SampleEditor::snapshotLoop() {
    const Instrument& record = editor_.module().instrument(slot());
    // A loop shorter than kShortestLoop leaves any earlier snapshot in place.
    if (record.loopLength() >= kShortestLoop)
        snapshot_ = LoopSnapshot{record.loopStart(), record.loopLength()};
}

void SampleEditor::recallLoop() {
    if (!snapshot_) return;
    // Goes through markLoop, so the recalled loop is set against the current sample's length and
    // becomes an undo step.
    markLoop(snapshot_->start, snapshot_->length);
}

void SampleEditor::markSelection() {
    SampleRange r;
    // Selections of fewer than 3 frames are ignored. For example, first 10 with last 11 is ignored
    // (11 < 12), while last 12 marks 3 frames.
    if (!range(r) || r.last < r.first + 2) return;
    markLoop(r.first, r.frames());
}

void SampleEditor::markEntireSample() {
    if (const SampleData* data = sample()) markLoop(0, data->length());
}

void SampleEditor::markLoop(std::uint32_t start, std::uint32_t length) {
    const SampleData* data = sample();
    if (data == nullptr) return;
    const std::uint32_t total = data->length();
    // The lambda captures by reference; commitLoop calls it twice, and both calls happen during
    // this call.
    commitLoop("Mark Loop", [&](Instrument& record) { setLoop(record, total, start, length); });
}

void SampleEditor::findZeros(ZeroSearch direction) {
    const SampleData* data = sample();
    if (data == nullptr) return;
    commitLoop("Find Zeros", [&](Instrument& record) { sx::findZeros(record, *data, direction); });
}

void SampleEditor::eraseBeforeLoop() {
    const SampleData* data = sample();
    if (data == nullptr) return;
    // No area before the loop (for example, a loop starting at 0) does nothing. A mono sample gets
    // channel 0 as both the first and last channel.
    const auto span = areaBeforeLoop(editor_.module().instrument(slot()));
    if (!span) return;
    deleteRange("Erase Area Before Loop",
                {span->first, span->last, kLeftChannel, data->stereo() ? kRightChannel : 0});
}

void SampleEditor::eraseAfterLoop() {
    const SampleData* data = sample();
    if (data == nullptr) return;
    // Takes the sample length to locate the frames after the loop's end. No such area does
    // nothing.
    const auto span = areaAfterLoop(editor_.module().instrument(slot()), data->length());
    if (!span) return;
    deleteRange("Erase Area After Loop",
                {span->first, span->last, kLeftChannel, data->stereo() ? kRightChannel : 0});
}

} // namespace sx
