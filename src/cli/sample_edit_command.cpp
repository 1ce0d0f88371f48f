// sonorix-cli sample edit: one operation of the sample editor's library on
// a sample file, so that samples can be processed in batches and every
// operation can be checked from a shell.

#include "cli/commands.h"
#include "cli/sample_formats.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "sample_editing/sample_editor.h"
#include "samples/sample_file.h"
#include "synth_editing/synth_file.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace sx::cli {

namespace {

constexpr int kSlot = 0;

int usage(std::string_view problem = {}) {
    if (!problem.empty()) std::cerr << "sonorix-cli sample edit: " << problem << '\n';
    std::cerr
        << "usage: sonorix-cli sample edit IN OUT OPERATION [ARGS...] [--range START:END]\n"
           "         [--channels left|right|both] [--format "
        << kSampleFormatNames
        << "]\n"
           "operations:\n"
           "  reverse | invert | sign-flip | clear\n"
           "  dc AMOUNT|auto                 add AMOUNT to every value (auto: remove the DC)\n"
           "  volume START% END% [--check-clipping] [--max-clip N]\n"
           "  noise LEVEL | echo MS PERCENT [--cross] | compand LEVEL\n"
           "  filter lowpass|highpass|bandpass|bandstop F1 F2 GAIN_DB\n"
           "  timestretch PERCENT BLOCK | change-pitch FROM_HZ TO_HZ\n"
           "  chord ROOT NOTE [NOTE [NOTE]] [--erase-trailing] [--full-volume]\n"
           "  delete | crop | remove-silence | add-silence FRAMES [--at-start]\n"
           "  mix OTHER_FILE SRC% DST%\n";
    return 2;
}

struct UsageError {
    std::string text;
};

std::int64_t integer(std::string_view word) {
    if (!word.empty() && word.back() == '%') word.remove_suffix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size())
        throw UsageError{"not a whole number: " + std::string(word)};
    return value;
}

double decimal(std::string_view word) {
    if (!word.empty() && word.back() == '%') word.remove_suffix(1);
    const std::string text(word);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        throw UsageError{"not a number: " + text};
    return value;
}

std::int64_t inRange(std::int64_t value, std::int64_t low, std::int64_t high, const char* what) {
    if (value < low || value > high)
        throw UsageError{std::string(what) + " must be " + std::to_string(low) + ".." +
                         std::to_string(high)};
    return value;
}

struct Request {
    std::string input;
    std::string output;
    std::string operation;
    std::vector<std::string_view> values; // the operation's own arguments
    std::optional<SampleSelection> range;
    int firstChannel = kLeftChannel;
    int lastChannel = kRightChannel;
    std::optional<SampleSaveFormat> format;
    bool checkClipping = false;
    int maxClip = 0;
    bool cross = false;
    bool atStart = false;
    bool eraseTrailing = false;
    bool fullVolume = false;
};

SampleSelection parseRange(std::string_view word) {
    const auto colon = word.find(':');
    if (colon == std::string_view::npos) throw UsageError{"--range is START:END"};
    const std::int64_t start = integer(word.substr(0, colon));
    const std::int64_t end = integer(word.substr(colon + 1));
    if (start < 0 || end <= start || end > 0xFFFFFFFF)
        throw UsageError{"--range needs 0 <= START < END"};
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

Request parse(Arguments args) {
    Request request;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError{std::string(word) + " needs a value"};
            return args[++i];
        };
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
            request.maxClip = static_cast<int>(inRange(integer(value()), 0, 500, "--max-clip"));
        } else if (word == "--cross") {
            request.cross = true;
        } else if (word == "--at-start") {
            request.atStart = true;
        } else if (word == "--erase-trailing") {
            request.eraseTrailing = true;
        } else if (word == "--full-volume") {
            request.fullVolume = true;
        } else if (word.size() > 2 && word.substr(0, 2) == "--") {
            throw UsageError{"unknown option " + std::string(word)};
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() < 3) throw UsageError{"IN, OUT and an OPERATION are needed"};
    request.input = positional[0];
    request.output = positional[1];
    request.operation = positional[2];
    request.values.assign(positional.begin() + 3, positional.end());
    if (!request.format) request.format = sampleFormatForPath(request.output);
    if (!request.format) throw UsageError{"OUT has no known extension; give --format"};
    return request;
}

using Run = std::function<void(SampleEditor&, const Request&)>;

struct Operation {
    std::string_view name;
    std::size_t minValues;
    std::size_t maxValues;
    bool needsRange; // delete and crop work on a given range only
    Run run;
};

SampleFilterType filterType(std::string_view name) {
    if (name == "lowpass") return SampleFilterType::Lowpass;
    if (name == "highpass") return SampleFilterType::Highpass;
    if (name == "bandpass") return SampleFilterType::Bandpass;
    if (name == "bandstop") return SampleFilterType::Bandstop;
    throw UsageError{"filter types are lowpass, highpass, bandpass and bandstop"};
}

std::uint32_t rate(std::string_view word, const char* what) {
    return static_cast<std::uint32_t>(inRange(integer(word), 1, 0xFFFFFFFF, what));
}

int note(std::string_view word) {
    return static_cast<int>(inRange(integer(word), 1, kLastChordNote, "a chord note"));
}

std::unique_ptr<SampleData> loadOther(const std::string& path) {
    Module other;
    loadSampleFile(other, kSlot, path, false, &loadSynthSoundFile);
    const SampleData* data = other.sampleData(kSlot);
    if (data == nullptr || data->length() == 0) throw UsageError{"the other file holds no sample"};
    return data->clone();
}

const std::vector<Operation>& operations() {
    using E = SampleEditor;
    using R = Request;
    static const std::vector<Operation> table = {
        {"reverse", 0, 0, false, [](E& e, const R&) { e.reverse(); }},
        {"invert", 0, 0, false, [](E& e, const R&) { e.invert(); }},
        {"sign-flip", 0, 0, false, [](E& e, const R&) { e.flipSign(); }},
        {"clear", 0, 0, false, [](E& e, const R&) { e.clear(); }},
        {"dc", 1, 1, false,
         [](E& e, const R& r) {
             e.adjustDc(r.values[0] == "auto"
                            ? e.averageDeviation() * kDcLevelStep
                            : static_cast<std::int32_t>(
                                  inRange(integer(r.values[0]), -65535, 65535, "AMOUNT")));
         }},
        {"volume", 2, 2, false,
         [](E& e, const R& r) {
             e.changeVolume(
                 {decimal(r.values[0]), decimal(r.values[1]), r.checkClipping, r.maxClip});
         }},
        {"noise", 1, 1, false,
         [](E& e, const R& r) {
             e.addNoise(static_cast<int>(inRange(integer(r.values[0]), 0, 32767, "LEVEL")));
         }},
        {"echo", 2, 2, false,
         [](E& e, const R& r) {
             e.addEchoes({static_cast<std::uint32_t>(inRange(integer(r.values[0]), 0, 60000, "MS")),
                          static_cast<int>(inRange(integer(r.values[1]), 0, 1000, "PERCENT")),
                          r.cross});
         }},
        {"compand", 1, 1, false,
         [](E& e, const R& r) {
             e.compand(static_cast<int>(inRange(integer(r.values[0]), -1000, 1000, "LEVEL")));
         }},
        {"filter", 4, 4, false,
         [](E& e, const R& r) {
             e.filter({filterType(r.values[0]), decimal(r.values[1]), decimal(r.values[2]),
                       decimal(r.values[3])});
         }},
        {"timestretch", 2, 2, false,
         [](E& e, const R& r) {
             e.timeStretch(
                 {static_cast<int>(inRange(integer(r.values[0]), 100, 200, "PERCENT")),
                  static_cast<std::uint32_t>(inRange(integer(r.values[1]), 2, 2048, "BLOCK"))});
         }},
        {"change-pitch", 2, 2, false,
         [](E& e, const R& r) {
             e.changePitch(rate(r.values[0], "FROM_HZ"), rate(r.values[1], "TO_HZ"));
         }},
        {"chord", 2, 4, false,
         [](E& e, const R& r) {
             ChordRequest chord{note(r.values[0]), {}, r.eraseTrailing, r.fullVolume};
             for (std::size_t i = 1; i < r.values.size(); ++i)
                 chord.notes[i - 1] = note(r.values[i]);
             e.createChord(chord);
         }},
        {"delete", 0, 0, true, [](E& e, const R&) { e.deleteSelection(); }},
        {"crop", 0, 0, true, [](E& e, const R&) { e.chop(); }},
        {"remove-silence", 0, 0, false, [](E& e, const R&) { e.removeSilence(); }},
        {"add-silence", 1, 1, false,
         [](E& e, const R& r) {
             e.addSilence(
                 static_cast<std::uint64_t>(inRange(integer(r.values[0]), 0, 0x7FFFFFFF, "FRAMES")),
                 r.atStart);
         }},
        {"mix", 3, 3, false,
         [](E& e, const R& r) {
             const MixLevels levels{
                 static_cast<int>(inRange(integer(r.values[1]), 0, 1000, "SRC%")),
                 static_cast<int>(inRange(integer(r.values[2]), 0, 1000, "DST%"))};
             e.setCopyBuffer(loadOther(std::string(r.values[0])));
             e.mixCopyBuffer(levels);
         }},
    };
    return table;
}

} // namespace

int runSampleEdit(Arguments args) {
    StderrSink sink(false);
    ScopedMessageSink quiet(sink);
    try {
        const Request request = parse(args);
        const Operation* operation = nullptr;
        for (const Operation& candidate : operations())
            if (candidate.name == request.operation) operation = &candidate;
        if (operation == nullptr) return usage("unknown operation " + request.operation);
        if (request.values.size() < operation->minValues ||
            request.values.size() > operation->maxValues)
            return usage("wrong number of arguments for " + request.operation);
        if (operation->needsRange && !request.range)
            return usage(request.operation + " needs --range");

        auto module = std::make_unique<Module>();
        loadSampleFile(*module, kSlot, request.input, false, &loadSynthSoundFile);
        ModuleEditor editor(std::move(module));
        editor.module().selectInstrument(kSlot);
        SampleEditor samples(editor);
        SampleSelection selection = request.range.value_or(SampleSelection{});
        selection.firstChannel = request.firstChannel;
        selection.lastChannel = request.lastChannel;
        samples.setSelection(selection);
        operation->run(samples, request);
        saveSampleFile(editor.module(), kSlot, request.output, *request.format);
        return 0;
    } catch (const UsageError& error) {
        return usage(error.text);
    }
}

} // namespace sx::cli
