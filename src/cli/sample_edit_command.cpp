// sonorix-cli sample edit: one operation of the sample editor's library on
// a sample file, so that samples can be processed in batches and every
// operation can be checked from a shell.

#include "cli/commands.h"
#include "cli/number_arguments.h"
#include "cli/output_file.h"
#include "cli/sample_formats.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "plugins/plugin_presets.h"
#include "sample_editing/plugin_effect.h"
#include "sample_editing/sample_editor.h"
#include "samples/sample_file.h"
#include "synth_editing/synth_file.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sx::cli {

namespace {

// Instrument slot 0 holds the sample being edited, and loadOther also uses slot 0 for the sample
// it mixes in. Each of the two loads into its own Module, so they never share a slot.
constexpr int kSlot = 0;

// Prints the problem, if there is one, and then the full synopsis to stderr. It returns 2, the
// exit status of every argument error of this command; failures after the arguments are accepted
// return 1.
int usage(std::string_view problem = {}) {
    if (!problem.empty()) std::cerr << "sonorix-cli sample edit: " << problem << '\n';
    std::cerr
        << "usage: sonorix-cli sample edit IN OUT OPERATION [ARGS...] [--range START:END]\n"
           "         [--channels left|right|both] [--format "
        << kSampleFormatNames
        << "] [--force]\n"
           "operations:\n"
           "  reverse | invert | sign-flip | clear\n"
           "  dc AMOUNT|auto                 add AMOUNT to every value (auto: remove the DC)\n"
           "  volume START% END% [--check-clipping] [--max-clip N]\n"
           "  noise LEVEL | echo MS PERCENT [--cross] | compand LEVEL\n"
           "  filter lowpass|highpass|bandpass|bandstop F1 F2 GAIN_DB\n"
           "  timestretch PERCENT BLOCK | change-pitch FROM_HZ TO_HZ\n"
           "  chord ROOT NOTE [NOTE [NOTE]] [--erase-trailing] [--full-volume]\n"
           "  delete | crop | remove-silence | add-silence FRAMES [--at-start]\n"
           "  mix OTHER_FILE SRC% DST%\n"
           "  plugin URI [SYMBOL=VALUE...]   an LV2 effect (sonorix-cli plugins lists them)\n";
    return 2;
}

// Thrown while parsing and by an operation's prepare step, and also by loadOther while an
// operation runs. runSampleEdit catches it and prints its text as a usage message with status 2.
struct UsageError {
    std::string text;
};

// The word goes through withoutPercent before wholeArgument checks it against range, so "50%" and
// "50" are read alike. `what` names the argument in the error text.
std::int64_t whole(std::string_view word, NumberRange<std::int64_t> range, std::string_view what) {
    return wholeArgument(withoutPercent(word), range, what);
}

double decimal(std::string_view word, NumberRange<double> range, std::string_view what) {
    return decimalArgument(withoutPercent(word), range, what);
}

// The ranges of the editor's dialogs. DC counts in values here (the
// dialog's -128..127 steps of 256 lie inside); a change of pitch needs two
// rates above 0.
constexpr NumberRange<std::int64_t> kFrameIndex{0, 0xFFFFFFFF};
constexpr NumberRange<std::int64_t> kMaxClip{0, 500};
constexpr NumberRange<std::int64_t> kDcAmount{-32768, 32767};
constexpr NumberRange<double> kVolumePercent{0, 1000};
constexpr NumberRange<std::int64_t> kNoiseLevel{0, 128};
constexpr NumberRange<std::int64_t> kEchoMilliseconds{1, 10000};
constexpr NumberRange<std::int64_t> kEchoPercent{1, 1000};
constexpr NumberRange<std::int64_t> kCompandLevel{-1000, 1000};
constexpr NumberRange<double> kFilterHz{20, 60000};
constexpr NumberRange<double> kUnusedFilterHz{0, 60000}; // F2 of low-pass and high-pass
constexpr NumberRange<double> kFilterGainDb{-100, 100};
constexpr NumberRange<std::int64_t> kStretchPercent{100, 200};
constexpr NumberRange<std::int64_t> kStretchBlock{2, 2048};
constexpr NumberRange<std::int64_t> kPitchHz{1, 65535};
constexpr NumberRange<std::int64_t> kChordNote{1, kLastChordNote};
constexpr NumberRange<std::int64_t> kSilenceFrames{1, 0x7FFFFFFF};
constexpr NumberRange<std::int64_t> kMixPercent{1, 500};

// Holds everything the command line gives, gathered by parse before any file is touched. The flags
// checkClipping, maxClip, cross, atStart, eraseTrailing and fullVolume are accepted with every
// operation, and operations that do not read them ignore them.
struct Request {
    std::string input;
    std::string output;
    std::string operation;
    // These are views into the words of args, not copies, unlike input, output and operation,
    // which are std::string.
    std::vector<std::string_view> values; // the operation's own arguments
    // Empty when --range is absent; runSampleEdit then selects a default-constructed
    // SampleSelection and only sets its channels.
    std::optional<SampleSelection> range;
    // The span covers both channels by default, and --channels narrows one end of it. For example,
    // "left" sets lastChannel to kLeftChannel, which gives a span of left..left.
    int firstChannel = kLeftChannel;
    int lastChannel = kRightChannel;
    std::optional<SampleSaveFormat> format;
    bool checkClipping = false;
    // Stays 0 unless --max-clip is given. It reaches the library only through VolumeChange,
    // together with checkClipping.
    int maxClip = 0;
    bool cross = false;
    bool atStart = false;
    bool eraseTrailing = false;
    bool fullVolume = false;
    bool force = false;
};

// Splits the word at the first colon. Both parts must be whole numbers in 0..0xFFFFFFFF, and END
// must be greater than START, so "100:100" and "200:100" are refused. That range makes the casts
// to uint32 lossless. END is checked against the sample's length later, once IN is loaded.
SampleSelection parseRange(std::string_view word) {
    const auto colon = word.find(':');
    if (colon == std::string_view::npos) throw UsageError{"--range is START:END"};
    const std::int64_t start = whole(word.substr(0, colon), kFrameIndex, "START");
    const std::int64_t end = whole(word.substr(colon + 1), kFrameIndex, "END");
    if (end <= start) throw UsageError{"--range needs START < END"};
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

// Makes a single pass over args. Each recognised option consumes itself and, through value(), the
// word after it; every other word is positional. Options may therefore stand anywhere, even among
// an operation's arguments: "in.wav out.wav volume --check-clipping 50 100" gives the values 50
// and 100.
Request parse(Arguments args) {
    Request request;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // Moves i onto the option's value, so the loop's ++i then steps to the next word. It
        // throws when the option is the last word.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError{std::string(word) + " needs a value"};
            return args[++i];
        };
        // When an option is repeated, the later value overwrites the earlier one.
        if (word == "--range") {
            request.range = parseRange(value());
        } else if (word == "--channels") {
            const std::string_view which = value();
            if (which == "left") {
                request.lastChannel = kLeftChannel;
            } else if (which == "right") {
                request.firstChannel = kRightChannel;
            } else if (which != "both") {
                throw UsageError{"--channels is left, right or both"};
            }
        } else if (word == "--format") {
            request.format = sampleFormatByName(value());
            if (!request.format) throw UsageError{"unknown format"};
        } else if (word == "--check-clipping") {
            request.checkClipping = true;
        } else if (word == "--max-clip") {
            request.maxClip = static_cast<int>(whole(value(), kMaxClip, "--max-clip"));
        } else if (word == "--cross") {
            request.cross = true;
        } else if (word == "--at-start") {
            request.atStart = true;
        } else if (word == "--erase-trailing") {
            request.eraseTrailing = true;
        } else if (word == "--full-volume") {
            request.fullVolume = true;
        } else if (word == "--force") {
            request.force = true;
        } else if (word.size() > 2 && word.substr(0, 2) == "--") {
            throw UsageError{"unknown option " + std::string(word)};
        } else {
            positional.push_back(word);
        }
    }
    // Only the count is checked here. runSampleEdit decides from the table whether the operation
    // exists and takes this many values.
    if (positional.size() < 3) throw UsageError{"IN, OUT and an OPERATION are needed"};
    request.input = positional[0];
    request.output = positional[1];
    request.operation = positional[2];
    request.values.assign(positional.begin() + 3, positional.end());
    // --format takes precedence; otherwise OUT's extension decides, so "out.AIF" gives Aiff.
    if (!request.format) request.format = sampleFormatForPath(request.output);
    if (!request.format) throw UsageError{"OUT has no known extension; give --format"};
    return request;
}

// An operation's arguments are read before any file is: `prepare` checks
// them and returns what runs on the sample. Long operations report to
// `progress`.
using Run = std::function<void(SampleEditor&, const Progress& progress)>;

// One row of the table. runSampleEdit checks minValues and maxValues before calling prepare, so
// prepare can index values[0] through values[minValues-1] without checking.
struct Operation {
    std::string_view name;
    std::size_t minValues;
    std::size_t maxValues;
    bool needsRange; // delete and crop work on a given range only
    std::function<Run(const Request&)> prepare;
};

// Reads the first argument of filter; any other word becomes a usage error during prepare.
SampleFilterType filterType(std::string_view name) {
    if (name == "lowpass") return SampleFilterType::Lowpass;
    if (name == "highpass") return SampleFilterType::Highpass;
    if (name == "bandpass") return SampleFilterType::Bandpass;
    if (name == "bandstop") return SampleFilterType::Bandstop;
    throw UsageError{"filter types are lowpass, highpass, bandpass and bandstop"};
}

// Loads OTHER_FILE into a temporary Module with the same loader as IN. It returns a clone because
// data points into `other`, which is destroyed on return. This runs inside run, after IN is
// loaded, and its UsageError is still caught by runSampleEdit and exits with status 2.
std::unique_ptr<SampleData> loadOther(const std::string& path) {
    Module other;
    loadSampleFile(other, kSlot, path, false, &loadSynthSoundFile);
    const SampleData* data = other.sampleData(kSlot);
    if (data == nullptr || data->length() == 0) throw UsageError{"the other file holds no sample"};
    return data->clone();
}

// An operation without arguments.
template <void (SampleEditor::*method)()> Operation plain(std::string_view name, bool needsRange) {
    // Builds a row that takes no values. The member pointer is a template argument, so neither
    // returned lambda captures anything.
    return {name, 0, 0, needsRange, [](const Request&) -> Run {
                return [](SampleEditor& e, const Progress&) { (e.*method)(); };
            }};
}

// Built once, on the first call, as a function-local static and returned by reference.
// runSampleEdit searches it by name with a loop that does not stop early, so if two rows shared a
// name, the later one would be used.
const std::vector<Operation>& operations() {
    using E = SampleEditor;
    using R = Request;
    using P = Progress;
    static const std::vector<Operation> table = {
        plain<&E::reverse>("reverse", false),
        plain<&E::invert>("invert", false),
        plain<&E::flipSign>("sign-flip", false),
        plain<&E::clear>("clear", false),
        {"dc", 1, 1, false,
         [](const R& r) -> Run {
             // "auto" is tested before any number is parsed, so it never reaches whole(). The
             // amount is computed only when the operation runs, from the loaded sample's
             // averageDeviation times kDcLevelStep.
             if (r.values[0] == "auto")
                 return [](E& e, const P&) { e.adjustDc(e.averageDeviation() * kDcLevelStep); };
             // The int32 cast is lossless inside kDcAmount's -32768..32767.
             const auto amount = static_cast<std::int32_t>(whole(r.values[0], kDcAmount, "AMOUNT"));
             return [amount](E& e, const P&) { e.adjustDc(amount); };
         }},
        {"volume", 2, 2, false,
         [](const R& r) -> Run {
             // Both percentages may have decimals, such as "75.5%". The clipping settings come
             // from the options, so --check-clipping given with any other operation has no effect.
             const VolumeChange change{decimal(r.values[0], kVolumePercent, "START%"),
                                       decimal(r.values[1], kVolumePercent, "END%"),
                                       r.checkClipping, r.maxClip};
             return [change](E& e, const P&) { e.changeVolume(change); };
         }},
        {"noise", 1, 1, false,
         [](const R& r) -> Run {
             const auto level = static_cast<int>(whole(r.values[0], kNoiseLevel, "LEVEL"));
             return [level](E& e, const P&) { e.addNoise(level); };
         }},
        {"echo", 2, 2, false,
         [](const R& r) -> Run {
             // The delay in milliseconds must be 1..10000 and the percentage 1..1000; the --cross
             // flag is carried along with them.
             const EchoSettings echo{
                 static_cast<std::uint32_t>(whole(r.values[0], kEchoMilliseconds, "MS")),
                 static_cast<int>(whole(r.values[1], kEchoPercent, "PERCENT")), r.cross};
             return [echo](E& e, const P&) { e.addEchoes(echo); };
         }},
        {"compand", 1, 1, false,
         [](const R& r) -> Run {
             const auto level = static_cast<int>(whole(r.values[0], kCompandLevel, "LEVEL"));
             return [level](E& e, const P&) { e.compand(level); };
         }},
        {"filter", 4, 4, false,
         [](const R& r) -> Run {
             const SampleFilterType type = filterType(r.values[0]);
             const bool band =
                 type == SampleFilterType::Bandpass || type == SampleFilterType::Bandstop;
             // F1, and F2 of a band filter, must lie within 20..60000 Hz. For lowpass and
             // highpass, F2 may also be 0, because kUnusedFilterHz starts there.
             const FilterRequest filter{
                 type, decimal(r.values[1], kFilterHz, "F1"),
                 decimal(r.values[2], band ? kFilterHz : kUnusedFilterHz, "F2"),
                 decimal(r.values[3], kFilterGainDb, "GAIN_DB")};
             // A band of no width is the library's error, before any file is read.
             if (!filterUsable(filter)) throw UsageError{std::string(kFilterWidthText)};
             return [filter](E& e, const P& progress) { e.filter(filter, progress); };
         }},
        {"timestretch", 2, 2, false,
         [](const R& r) -> Run {
             // PERCENT is limited to 100..200 and BLOCK to 2..2048 before the file is read.
             const TimeStretchRequest stretch{
                 static_cast<int>(whole(r.values[0], kStretchPercent, "PERCENT")),
                 static_cast<std::uint32_t>(whole(r.values[1], kStretchBlock, "BLOCK"))};
             return [stretch](E& e, const P& progress) { e.timeStretch(stretch, progress); };
         }},
        {"change-pitch", 2, 2, false,
         [](const R& r) -> Run {
             const auto from = static_cast<std::uint32_t>(whole(r.values[0], kPitchHz, "FROM_HZ"));
             const auto to = static_cast<std::uint32_t>(whole(r.values[1], kPitchHz, "TO_HZ"));
             return [from, to](E& e, const P& progress) { e.changePitch(from, to, progress); };
         }},
        {"chord", 2, 4, false,
         [](const R& r) -> Run {
             // notes starts as {} and is filled from values[1] onward. With 2 to 4 values, that
             // gives one to three notes; entries that are not filled keep their {} value.
             ChordRequest chord{static_cast<int>(whole(r.values[0], kChordNote, "ROOT")),
                                {},
                                r.eraseTrailing,
                                r.fullVolume};
             for (std::size_t i = 1; i < r.values.size(); ++i)
                 chord.notes[i - 1] = static_cast<int>(whole(r.values[i], kChordNote, "NOTE"));
             return [chord](E& e, const P& progress) { e.createChord(chord, progress); };
         }},
        plain<&E::deleteSelection>("delete", true),
        plain<&E::chop>("crop", true),
        plain<&E::removeSilence>("remove-silence", false),
        {"add-silence", 1, 1, false,
         [](const R& r) -> Run {
             // FRAMES is 1..0x7FFFFFFF. atStart is captured by value, like every other argument,
             // so the Run refers to no part of the Request.
             const auto frames =
                 static_cast<std::uint64_t>(whole(r.values[0], kSilenceFrames, "FRAMES"));
             return
                 [frames, atStart = r.atStart](E& e, const P&) { e.addSilence(frames, atStart); };
         }},
        {"plugin", 1, PluginSettings::kMaxControls, false,
         [](const R& r) -> Run {
             // An unknown plugin or control is refused before any file is read.
             std::string text(r.values[0]);
             // Rebuilds the comma-joined text that effectFromText reads: the words URI, gain=2 and
             // mix=0.5 become "URI,gain=2,mix=0.5".
             for (std::size_t i = 1; i < r.values.size(); ++i)
                 (text += ',') += r.values[i];
             PluginSettings effect;
             // Any SX_Error from reading or checking the effect becomes a UsageError, so an
             // unknown plugin or control ends in a usage message with status 2 before IN is
             // opened.
             try {
                 effect = plugins::effectFromText(text);
                 checkPluginEffect(effect);
             } catch (const SX_Error& error) {
                 throw UsageError{error.text()};
             }
             return [effect](E& e, const P& progress) { e.pluginEffect(effect, progress); };
         }},
        {"mix", 3, 3, false,
         [](const R& r) -> Run {
             // Only the two levels are parsed here. values[0] is copied into the capture as a path
             // and is read only when run is called, after IN.
             const MixLevels levels{static_cast<int>(whole(r.values[1], kMixPercent, "SRC%")),
                                    static_cast<int>(whole(r.values[2], kMixPercent, "DST%"))};
             return [levels, other = std::string(r.values[0])](E& e, const P&) {
                 // The copy buffer is filled first, and then mixCopyBuffer is called with the
                 // levels.
                 e.setCopyBuffer(loadOther(other));
                 e.mixCopyBuffer(levels);
             };
         }},
    };
    return table;
}

// On a terminal, one line that follows a long operation: its busy text and
// the per cent done.
class ProgressLine {
public:
    // Progress is drawn only when stderr is a terminal, so redirected stderr receives no
    // carriage-return lines.
    ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    // Ends a progress line that was drawn with a newline, so later messages start on a line of
    // their own. Nothing is printed if no step was ever shown.
    ~ProgressLine() {
        if (shown_) std::fputc('\n', stderr);
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // An empty text keeps the previous one, so the line reads "Working..." until the editor
    // supplies a text.
    void busy(std::string_view text) {
        if (!text.empty()) text_ = text;
    }
    // The operation is done: a line shown ends at 100 %.
    void finish() {
        // Only a line that was already shown is rewritten, so an operation that never reported a
        // step prints nothing here.
        if (shown_) std::fprintf(stderr, "\r%s 100 %%", text_.c_str());
    }
    // The callback captures this, so it must not be called after the ProgressLine is gone. It
    // redraws only when the percent changes, so steps 3, 3, 4 draw twice. It returns true for
    // every step.
    Progress progress() {
        return [this](const ProgressStep& step) {
            if (terminal_ && step.percent != percent_) {
                percent_ = step.percent;
                shown_ = true;
                std::fprintf(stderr, "\r%s %3d %%", text_.c_str(), step.percent);
                std::fflush(stderr);
            }
            return true;
        };
    }

private:
    bool terminal_;
    bool shown_ = false;
    // Starts at -1 so that the first step, even one at 0 %, is drawn.
    int percent_ = -1;
    std::string text_ = "Working...";
};

} // namespace

// Order matters here. The operation is found, its value count and range need are checked, and
// prepare runs, all before OUT is checked or IN is read. A bad argument therefore reads no file
// and never touches OUT. After that, IN is loaded, the range is checked against its length, the
// selection is set, and the operation runs. Its outcome decides whether OUT is written.
int runSampleEdit(Arguments args) {
    StderrSink sink(false);
    ScopedMessageSink quiet(sink);
    try {
        const Request request = parse(args);
        const Operation* operation = nullptr;
        // Compares every row with the requested name and keeps the last match.
        for (const Operation& candidate : operations())
            if (candidate.name == request.operation) operation = &candidate;
        if (operation == nullptr) return usage("unknown operation " + request.operation);
        if (request.values.size() < operation->minValues ||
            request.values.size() > operation->maxValues)
            return usage("wrong number of arguments for " + request.operation);
        if (operation->needsRange && !request.range)
            return usage(request.operation + " needs --range");
        const Run run = operation->prepare(request);

        // Returns 1 when mayWriteOutput refuses OUT, with --force passed along to it.
        if (!mayWriteOutput(request.output, request.force)) return 1;
        // Ctrl-C while the sample is processed or written leaves OUT as it was.
        const StopRemovesUnfinishedOutput stop(request.output);
        auto module = std::make_unique<Module>();
        loadSampleFile(*module, kSlot, request.input, false, &loadSynthSoundFile);
        ModuleEditor editor(std::move(module));
        editor.liveModule().selectInstrument(kSlot);
        SampleEditor samples(editor);
        const SampleData* data = editor.module().sampleData(kSlot);
        // A slot without sample data counts as 0 frames, so any --range is then refused.
        const std::uint32_t length = data != nullptr ? data->length() : 0;
        // END must be below the length, so on a 1000-frame sample "0:999" passes and "0:1000" is
        // refused.
        if (request.range && request.range->end >= length) {
            std::cerr << "sonorix-cli sample edit: --range " << request.range->start << ':'
                      << request.range->end << " lies outside the sample's " << length
                      << " frames\n";
            return 1;
        }
        // Without --range the selection is a default SampleSelection; only the channel span comes
        // from the options.
        SampleSelection selection = request.range.value_or(SampleSelection{});
        selection.firstChannel = request.firstChannel;
        selection.lastChannel = request.lastChannel;
        samples.setSelection(selection);
        // Clears any earlier outcome, so lastOutcome below reports only this run.
        samples.forgetOutcome();
        {
            // The block destroys the ProgressLine, which ends its line, before any outcome message
            // is printed.
            ProgressLine line;
            samples.setBusyDisplay([&line](std::string_view text) { line.busy(text); });
            run(samples, line.progress());
            line.finish();
        }
        // An edit that could not be made writes nothing and fails; one that
        // left the sample as it was writes it as it is, and says so.
        switch (samples.lastOutcome()) {
        case EditOutcome::Made:
            break;
        case EditOutcome::Unchanged:
            std::cerr << "sonorix-cli sample edit: " << samples.lastNotice() << '\n';
            break;
        case EditOutcome::Refused:
        // None is reported the same way as Refused. "nothing was changed" is printed when the
        // editor left no notice.
        case EditOutcome::None:
            std::cerr << "sonorix-cli sample edit: " << request.operation << ": "
                      << (samples.lastNotice().empty() ? std::string("nothing was changed")
                                                       : samples.lastNotice())
                      << '\n';
            return 1;
        }
        // Reached only after Made or Unchanged. The format is the one parse settled on, from
        // --format or OUT's extension.
        saveSampleFile(editor.module(), kSlot, request.output, *request.format,
                       OpenForWriting{false, true});
        return 0;
    } catch (const UsageError& error) {
        // Errors other than UsageError and BadNumber, such as a failure to load IN, are not caught
        // here and leave runSampleEdit.
        return usage(error.text);
    } catch (const BadNumber& error) {
        // A BadNumber that escapes from argument parsing becomes a usage message with status 2,
        // just like a UsageError.
        return usage(error.what());
    }
}

} // namespace sx::cli
