// sonorix-cli render: renders a song (or a block) into a sample file; several
// modules into a folder; or one module's tracks into stems.

#include "audio/playback_settings.h"
#include "cli/cli_module.h"
#include "cli/commands.h"
#include "cli/number_arguments.h"
#include "cli/output_file.h"
#include "cli/render_jobs.h"
#include "plugins/plugin_presets.h"

#include "app/errors.h"
#include "model/module.h"
#include "player/song_recorder.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sx::cli {

namespace {

// Printed after every usage error, which ends the command with exit code 2.
constexpr std::string_view kRenderUsage =
    "usage: sonorix-cli render FILE|--demo -o OUT [options]\n"
    "       sonorix-cli render FILE... -d DIR [-j N] [options]\n"
    "       sonorix-cli render FILE|--demo --stems DIR [-j N] [options]\n"
    "options: [--format wav|aiff|maud|raw|flac] [--rate 11025|22050|44100|48000|96000]\n"
    "       [--bits 8|16|24|32f] [--interpolation classic|smooth|sinc] [--song N]\n"
    "       [--block N] [--loops N] [--fade S] [--max-seconds S] [--speed P]\n"
    "       [--normalize peak|loudness[=LUFS]] [--clipping normal|soft] [--force]\n"
    "       [--insert URI[,SYMBOL=VALUE...]]...   an LV2 effect after the song\n";

// Limits of the numbers a render takes.
constexpr NumberRange<std::int64_t> kThreads{1, 256};
// The upper end is the largest signed 32-bit value, 2147483647.
constexpr NumberRange<std::int64_t> kIndex{0, 0x7FFFFFFF}; // --song, --block
constexpr NumberRange<std::int64_t> kLoops{0, 1000};
constexpr NumberRange<std::int64_t> kSpeed{10, 1000};
constexpr NumberRange<double> kFadeSeconds{0, 600};
// Above 0 (0 would mean no limit at all), at most about eleven days.
constexpr NumberRange<double> kMaxSeconds{0, 1e6, false};

// Prints the reason and then the usage on stderr and returns 2, the exit code of every
// command-line mistake in this command.
int usageError(std::string_view why) {
    std::cerr << "sonorix-cli render: " << why << '\n' << kRenderUsage;
    return 2;
}

// Wave breaks out of the switch to the shared ".wav" return, which also serves any value outside
// the listed cases.
std::string_view extensionOf(RecordFormat format) {
    switch (format) {
    case RecordFormat::Aiff:
        return ".aiff";
    case RecordFormat::Maud:
        return ".maud";
    case RecordFormat::Raw:
        return ".raw";
    case RecordFormat::Flac:
        return ".flac";
    case RecordFormat::Wave:
        break;
    }
    return ".wav";
}

// Every output in DIR with a name of its own: a second "a" becomes "a-2".
std::string uniquePath(const std::filesystem::path& folder, const std::string& stem,
                       std::string_view extension, std::set<std::string>& taken) {
    // taken holds only the names made in this run; files already in the folder are left to
    // mayWriteOutput. With "a.wav" taken, n starts at 2 and gives "a-2.wav", then "a-3.wav" if
    // that is taken too.
    std::string name = stem + std::string(extension);
    for (int n = 2; taken.count(name) != 0; ++n)
        name = stem + "-" + std::to_string(n) + std::string(extension);
    taken.insert(name);
    return (folder / name).string();
}

// Reads the words in one pass, checks that they fit together, builds one RenderJob per output file
// and checks each output may be written. It then runs the jobs while a StopRemovesUnfinishedOutput
// is alive. The result is 0 when every job went well, 1 when a job or the folder failed, and 2 for
// usage errors. A BadNumber from a number option leaves this function and is turned into a usage
// error by runRender.
int render(Arguments args) {
    std::vector<std::string> inputs;
    std::string output;
    std::string folder;
    std::string stemsFolder;
    RenderSetup setup;
    RecordSettings& settings = setup.record;
    // Replacing a file is decided by mayWriteOutput and --force before the jobs run, so the
    // recorder does not ask.
    settings.askBeforeOverwriting = false;
    // A render ends where the song comes back to what it already played;
    // --loops 0 plays on until the song stops by itself or the time limit.
    settings.repeatPasses = 1;
    // A song that never repeats nor stops must still end: without
    // --max-seconds a render stops after this long.
    constexpr double kDefaultMaxSeconds = 1200;
    double maxSeconds = kDefaultMaxSeconds;
    // hardware_concurrency may return 0, so at least one thread is used.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool force = false;
    // Any word not starting with '-' is an input wherever it stands. An option's value is consumed
    // with ++i, so a value is never read as an input.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "--force") {
            force = true;
        } else if (word == "--demo" || !word.starts_with("-")) {
            inputs.emplace_back(word);
        } else if (!hasValue) {
            return usageError(std::string("missing value or unknown option ") + std::string(word));
        } else if (word == "-o") {
            output = args[++i];
        } else if (word == "-d") {
            folder = args[++i];
        } else if (word == "--stems") {
            stemsFolder = args[++i];
        } else if (word == "-j") {
            threads = static_cast<unsigned>(wholeArgument(args[++i], kThreads, "-j"));
        } else if (word == "--format") {
            const std::string_view value = args[++i];
            if (value == "wav")
                settings.format = RecordFormat::Wave;
            else if (value == "aiff")
                settings.format = RecordFormat::Aiff;
            else if (value == "maud")
                settings.format = RecordFormat::Maud;
            else if (value == "raw")
                settings.format = RecordFormat::Raw;
            else if (value == "flac")
                settings.format = RecordFormat::Flac;
            else
                return usageError("unknown format");
        } else if (word == "--rate") {
            const std::string_view value = args[++i];
            std::optional<std::uint32_t> choice;
            for (const std::uint32_t rate : {11025u, 22050u, 44100u, 48000u, 96000u})
                if (value == std::to_string(rate)) choice = choiceOfOutputRate(rate);
            if (!choice) return usageError("the rate is 11025, 22050, 44100, 48000 or 96000");
            setup.frequency = *choice;
        } else if (word == "--bits") {
            const std::string_view value = args[++i];
            if (value == "8" || value == "16" || value == "24")
                settings.bits = value == "8" ? 8 : value == "16" ? 16 : 24;
            else if (value == "32f")
                settings.bits = 32;
            else
                return usageError("bits are 8, 16, 24 or 32f");
        } else if (word == "--interpolation") {
            const std::string_view value = args[++i];
            // smoothing is turned on only for "smooth". "sinc" also sets interpolation to 1 and
            // leaves smoothing off.
            setup.smoothing = value == "smooth";
            if (value == "sinc")
                setup.interpolation = 1;
            else if (value != "classic" && value != "smooth")
                return usageError("interpolation is classic, smooth or sinc");
        } else if (word == "--song") {
            setup.song = wholeArgument(args[++i], kIndex, "--song");
        } else if (word == "--block") {
            setup.block = wholeArgument(args[++i], kIndex, "--block");
        } else if (word == "--loops") {
            settings.repeatPasses =
                static_cast<std::uint32_t>(wholeArgument(args[++i], kLoops, "--loops"));
        } else if (word == "--fade") {
            settings.fadeSeconds = decimalArgument(args[++i], kFadeSeconds, "--fade");
        } else if (word == "--max-seconds") {
            maxSeconds = decimalArgument(args[++i], kMaxSeconds, "--max-seconds");
        } else if (word == "--normalize") {
            setup.normalize = normalizeArgument(args[++i]);
            if (!setup.normalize)
                return usageError("--normalize is peak, loudness or loudness=LUFS (-70..0)");
        } else if (word == "--clipping") {
            const std::string_view value = args[++i];
            if (value == "normal")
                settings.clipping = RecordClipping::Normal;
            else if (value == "soft")
                settings.clipping = RecordClipping::Soft;
            else
                return usageError("clipping is normal or soft");
        } else if (word == "--insert") {
            try {
                // Each --insert adds one effect, kept in the order given. The SX_Error text from
                // effectFromText becomes the usage reason.
                setup.inserts.push_back(plugins::effectFromText(args[++i]));
            } catch (const SX_Error& refused) {
                return usageError(refused.text());
            }
        } else if (word == "--speed") {
            settings.speedPercent =
                static_cast<std::uint32_t>(wholeArgument(args[++i], kSpeed, "--speed"));
        } else {
            return usageError(std::string("unknown option ") + std::string(word));
        }
    }
    // Each non-empty destination adds 1 through the bool-to-int conversion, so exactly one of -o,
    // -d and --stems must be given.
    const int destinations = !output.empty() + !folder.empty() + !stemsFolder.empty();
    if (inputs.empty() || destinations != 1)
        return usageError("FILE and one of -o OUT, -d DIR or --stems DIR are needed");
    // -o and --stems take one module only; several inputs need -d.
    if (inputs.size() > 1 && folder.empty())
        return usageError("several modules are rendered into a folder (-d DIR)");
    if (!recordFormatTakes(settings.format, settings.bits))
        return usageError("this format cannot hold samples of that width");
    // A fade needs a song end to fade toward. With --loops 0 the render runs until the song stops
    // by itself or maxFrames is reached.
    if (settings.fadeSeconds > 0 && settings.repeatPasses == 0)
        return usageError("--fade needs a song end (--loops 1 or more)");
    // The limit is checked at the rate that will be used, or at 44100 when the choice gives no
    // rate. At 44100 Hz, --max-seconds 0.00001 gives 0.441 frames and is refused, while 0.0001
    // gives 4.41 frames and is taken.
    const std::uint32_t rate = outputRateOfChoice(setup.frequency).value_or(44100);
    // A time shorter than one frame would round to 0, which means no limit.
    if (maxSeconds * rate < 1)
        return usageError("--max-seconds must be at least one frame at " + std::to_string(rate) +
                          " Hz");
    // With the default of 1200 seconds at 44100 Hz, the limit is 52,920,000 frames.
    settings.maxFrames = framesOfSeconds(maxSeconds, rate);

    std::vector<RenderJob> jobs;
    if (!output.empty()) {
        // The third field is empty for -o and -d jobs, which render the whole song, and holds the
        // track number for stems.
        jobs.push_back({inputs[0], output, std::nullopt});
    } else {
        const std::string& into = folder.empty() ? stemsFolder : folder;
        std::error_code error;
        // The error_code keeps create_directories from throwing. Success is judged afterwards by
        // is_directory, so an existing folder passes and a path that names a file fails.
        std::filesystem::create_directories(into, error);
        if (!std::filesystem::is_directory(into)) {
            std::cerr << "sonorix-cli render: cannot make the folder \"" << into << "\"\n";
            return 1;
        }
        std::set<std::string> taken;
        const std::string_view extension = extensionOf(settings.format);
        if (!folder.empty()) {
            for (const std::string& input : inputs) {
                const std::string stem =
                    input == "--demo" ? "demo" : std::filesystem::path(input).stem().string();
                jobs.push_back({input, uniquePath(into, stem, extension, taken), std::nullopt});
            }
        } else {
            // The tracks that can sound, from the module as it will play.
            std::unique_ptr<Module> module = openModule(inputs[0]);
            RecordSettings unused;
            if (const auto why = chooseSongAndBlock(*module, setup, unused))
                return usageError(*why);
            for (const int track : tracksWithNotes(*module))
                jobs.push_back({inputs[0],
                                uniquePath(into, stemName(*module, track), extension, taken),
                                track});
            if (jobs.empty()) {
                std::cerr << "sonorix-cli render: no track of the song has notes\n";
                return 1;
            }
        }
    }
    // Every output is checked before any render starts, so one refused file stops the command with
    // 1 and nothing is written.
    for (const RenderJob& job : jobs)
        if (!mayWriteOutput(job.output, force)) return 1;
    if (jobs.size() == 1) {
        // The usage errors of one module come before any render.
        std::unique_ptr<Module> module = openModule(jobs[0].input);
        // For a single job the module is opened once more, only to check --song and --block; with
        // several jobs this check is not made here.
        RecordSettings unused;
        if (const auto why = chooseSongAndBlock(*module, setup, unused)) return usageError(*why);
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // The stop line names the single output file, or the folder when there are several outputs.
    std::optional<StopRemovesUnfinishedOutput> stop(
        std::in_place, jobs.size() == 1 ? jobs[0].output : (folder.empty() ? stemsFolder : folder));
    const std::vector<RenderOutcome> outcomes = runRenderJobs(jobs, setup, threads, terminal);
    // The previous signal handlers are restored before any failure is rethrown or any summary is
    // printed.
    stop.reset(); // every file is complete
    // A single job's failure is rethrown as the exception itself, so the caller reports it like
    // any other command's error. With several jobs, any outcome with error text makes the status
    // 1.
    if (jobs.size() == 1 && outcomes[0].failure) std::rethrow_exception(outcomes[0].failure);
    int status = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!outcomes[i].error.empty()) status = 1;
        // A terminal shows the summaries in the progress lines already.
        if (!terminal) std::cerr << renderSummary(jobs[i].output, outcomes[i]) << '\n';
    }
    return status;
}

} // namespace

// A BadNumber from any number option becomes a usage error with exit code 2; all other exceptions
// pass on to the caller.
int runRender(Arguments args) {
    try {
        return render(args);
    } catch (const BadNumber& refused) {
        return usageError(refused.what());
    }
}

} // namespace sx::cli
