// sonorix-cli sample record and sample devices: recording a sample from a
// capture device, and the list of capture devices.

#include "cli/commands.h"
#include "cli/number_arguments.h"
#include "cli/output_file.h"
#include "cli/sample_formats.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "edit/module_editor.h"
#include "model/module.h"
#include "platform/audio/capture_device.h"
#include "sample_editing/sample_editor.h"
#include "sample_editing/sample_recorder.h"
#include "samples/sample_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace sx::cli {

namespace {

namespace audio = platform::audio;

// The text of the SX_Error_WaveIn thrown by runSampleDevices when the capture system lists no
// device.
constexpr std::string_view kNoInput = "No sound input device is available.";

int usage(std::string_view problem = {}) {
    if (!problem.empty()) std::cerr << "sonorix-cli sample record: " << problem << '\n';
    std::cerr << "usage: sonorix-cli sample record OUT --seconds S [--rate R] [--stereo] "
                 "[--bits 8|16] [--device N] [--format "
              << kSampleFormatNames << "] [--force]\n";
    return 2;
}

constexpr NumberRange<double> kSeconds{0, 1e6, false};
constexpr NumberRange<std::int64_t> kRate{1000, 192000};
constexpr NumberRange<std::int64_t> kDevice{0, 0xFFFF};

int record(Arguments args);

} // namespace

// A BadNumber from a number argument becomes a usage message with status 2. Other errors pass out
// of runSampleRecord unchanged.
int runSampleRecord(Arguments args) {
    try {
        return record(args);
    } catch (const BadNumber& refused) {
        return usage(refused.what());
    }
}

namespace {

// Unlike sample edit, an option that needs a value but is the last word is not consumed. hasValue
// is false, so the word falls to the final branch, and a trailing "--rate" gives "unexpected
// --rate". Only the first word not starting with '-' becomes OUT; a second such word is refused.
int record(Arguments args) {
    StderrSink sink(false);
    ScopedMessageSink quiet(sink);
    std::string output;
    double seconds = 0;
    bool force = false;
    RecordRequest request;
    // Defaults to 22050 Hz unless --rate is given.
    request.rate = 22050;
    std::optional<SampleSaveFormat> format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "--seconds" && hasValue) {
            seconds = decimalArgument(args[++i], kSeconds, "--seconds");
        } else if (word == "--rate" && hasValue) {
            request.rate = static_cast<std::uint32_t>(wholeArgument(args[++i], kRate, "--rate"));
        } else if (word == "--stereo") {
            request.stereo = true;
        } else if (word == "--force") {
            force = true;
        } else if (word == "--bits" && hasValue) {
            const std::string_view bits = args[++i];
            if (bits != "8" && bits != "16") return usage("bits are 8 or 16");
            request.sixteenBit = bits == "16";
        } else if (word == "--device" && hasValue) {
            request.device =
                static_cast<std::size_t>(wholeArgument(args[++i], kDevice, "--device"));
        } else if (word == "--format" && hasValue) {
            format = sampleFormatByName(args[++i]);
            if (!format) return usage("unknown format");
        } else if (!word.empty() && word[0] != '-' && output.empty()) {
            output = word;
        } else {
            return usage("unexpected " + std::string(word));
        }
    }
    // seconds stays 0 when --seconds is absent, so this one test catches both a missing --seconds
    // and a value of zero.
    if (output.empty() || seconds <= 0) return usage("OUT and --seconds are needed");
    if (!format) format = sampleFormatForPath(output);
    if (!format) return usage("OUT has no known extension; give --format");
    // The frame count is seconds times rate, rounded to the nearest whole number and at least 1.
    // For example, 2.5 s at 22050 Hz gives 55125 frames, and 0.00001 s gives 1.
    request.frames = std::max<std::uint64_t>(std::llround(seconds * request.rate), 1);
    // OUT is checked only after every argument is accepted, and before any recording starts.
    if (!mayWriteOutput(output, force)) return 1;
    const StopRemovesUnfinishedOutput stop(output);

    // Instrument 0 of a fresh editor receives the recording, and slot 0 is the one saved below.
    ModuleEditor editor;
    editor.liveModule().selectInstrument(0);
    SampleEditor samples(editor);
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int shown = -1;
    // The callback redraws only on a terminal and only when the percent changes, and it returns
    // true for every step.
    samples.record(audio::captureSystem(), request, [&](const ProgressStep& step) {
        if (terminal && step.percent != shown) {
            shown = step.percent;
            std::fprintf(stderr, "\rRecording... %3d %% Completed", step.percent);
        }
        return true;
    });
    if (terminal) std::fputc('\n', stderr);
    saveSampleFile(editor.module(), 0, output, *format, OpenForWriting{false, true});
    // The summary prints the requested frame count and settings; it does not read them back from
    // the saved file.
    std::fprintf(stderr, "%s: %llu frames, %u Hz, %d-bit, %s\n", output.c_str(),
                 static_cast<unsigned long long>(request.frames), request.rate,
                 request.sixteenBit ? 16 : 8, request.stereo ? "stereo" : "mono");
    return 0;
}

} // namespace

int runSampleDevices(Arguments args) {
    // Any argument is a usage error with status 2.
    if (!args.empty()) {
        std::cerr << "usage: sonorix-cli sample devices\n";
        return 2;
    }
    const auto devices = audio::captureSystem().devices();
    // With no devices this throws rather than printing an empty list.
    if (devices.empty()) throw SX_Error_WaveIn(audio::capture::NoDriver, std::string(kNoInput));
    // Each line shows the device's position in the list, then " *" for the default device or two
    // spaces for the others, then its description.
    for (std::size_t i = 0; i < devices.size(); ++i)
        std::printf("%zu%s %s\n", i, devices[i].isDefault ? " *" : "  ",
                    devices[i].description.c_str());
    return 0;
}

} // namespace sx::cli
