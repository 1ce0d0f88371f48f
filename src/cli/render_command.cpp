// sonorix-cli render: renders a song (or a block) into a sample file.

#include "audio/playback_settings.h"
#include "cli/cli_module.h"
#include "cli/commands.h"
#include "cli/output_file.h"

#include "app/errors.h"
#include "model/module.h"
#include "model/song.h"
#include "player/player.h"
#include "player/song_recorder.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace sx::cli {

namespace {

constexpr std::string_view kRenderUsage =
    "usage: sonorix-cli render FILE|--demo -o OUT [--format wav|aiff|maud|raw]\n"
    "       [--rate 11025|22050|44100] [--bits 8|16] [--song N] [--block N]\n"
    "       [--max-seconds S] [--speed P] [--force]\n";

std::optional<long> number(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int usageError(std::string_view why) {
    std::cerr << "sonorix-cli render: " << why << '\n' << kRenderUsage;
    return 2;
}

// "[#####.....] 0:12" on one line of a terminal.
void drawProgress(double fraction, std::uint64_t seconds) {
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %lu:%02lu", bar.c_str(), static_cast<unsigned long>(seconds / 60),
                 static_cast<unsigned long>(seconds % 60));
    std::fflush(stderr);
}

} // namespace

int runRender(Arguments args) {
    std::string_view input;
    std::string_view output;
    RecordSettings settings;
    settings.askBeforeOverwriting = false;
    std::uint32_t frequency = 2;
    std::optional<long> songIndex;
    std::optional<long> blockIndex;
    // A song that loops forever must still end: without --max-seconds a
    // render stops after this long.
    constexpr double kDefaultMaxSeconds = 1200;
    double maxSeconds = kDefaultMaxSeconds;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "--force") {
            force = true;
        } else if (word == "--demo" && input.empty()) {
            input = word;
        } else if (!word.starts_with("-") && input.empty()) {
            input = word;
        } else if (!hasValue) {
            return usageError(std::string("missing value or unknown option ") + std::string(word));
        } else if (word == "-o") {
            output = args[++i];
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
            else
                return usageError("unknown format");
        } else if (word == "--rate") {
            const auto value = number(args[++i]);
            if (value == 11025)
                frequency = 0;
            else if (value == 22050)
                frequency = 1;
            else if (value == 44100)
                frequency = 2;
            else
                return usageError("the rate is 11025, 22050 or 44100");
        } else if (word == "--bits") {
            const auto value = number(args[++i]);
            if (value != 8 && value != 16) return usageError("bits are 8 or 16");
            settings.bits = static_cast<std::uint32_t>(*value);
        } else if (word == "--song") {
            songIndex = number(args[++i]);
            if (!songIndex || *songIndex < 0) return usageError("bad song number");
        } else if (word == "--block") {
            blockIndex = number(args[++i]);
            if (!blockIndex || *blockIndex < 0) return usageError("bad block number");
        } else if (word == "--max-seconds") {
            maxSeconds = std::atof(std::string(args[++i]).c_str());
            if (maxSeconds <= 0) return usageError("bad --max-seconds");
        } else if (word == "--speed") {
            const auto value = number(args[++i]);
            if (!value || *value < 10 || *value > 1000) return usageError("speed is 10..1000");
            settings.speedPercent = static_cast<std::uint32_t>(*value);
        } else {
            return usageError(std::string("unknown option ") + std::string(word));
        }
    }
    if (input.empty() || output.empty()) return usageError("FILE and -o OUT are needed");
    if (!mayWriteOutput(output, force)) return 1;

    std::unique_ptr<Module> module = openModule(input);
    if (songIndex) {
        if (static_cast<std::size_t>(*songIndex) >= module->songCount())
            return usageError("no such song");
        module->setCurrentSong(static_cast<std::size_t>(*songIndex));
    }
    Song& song = module->currentSong();
    if (blockIndex) {
        if (static_cast<std::size_t>(*blockIndex) >= song.blockCount())
            return usageError("no such block");
        song.position().setBlockAndLine(static_cast<std::uint32_t>(*blockIndex), 0);
        settings.blockMode = true;
    }

    Player player;
    player.setSettingsReader([frequency] {
        PlayerSettings playerSettings;
        playerSettings.frequency = frequency;
        return playerSettings;
    });
    const std::uint32_t rate = outputRateOfChoice(frequency).value_or(44100);
    if (maxSeconds > 0) settings.maxFrames = static_cast<std::uint64_t>(maxSeconds * rate);

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const std::size_t entries = song.playingSequence(0) != nullptr
                                    ? std::max<std::size_t>(song.playingSequence(0)->count(), 1)
                                    : 1;
    int blocksSinceDraw = 0;
    SongRecorder recorder(player);
    std::optional<StopRemovesUnfinishedOutput> stop(std::in_place, output);
    const RecordProgress result =
        recorder.record(*module, output, settings, [&](const RecordProgress& progress) {
            if (terminal && ++blocksSinceDraw >= 16) {
                blocksSinceDraw = 0;
                const double fraction =
                    settings.maxFrames != 0
                        ? static_cast<double>(progress.frames()) / settings.maxFrames
                        : static_cast<double>(player.playPosition().position) / entries;
                drawProgress(fraction, progress.seconds());
            }
            return true;
        });
    stop.reset(); // the file is complete
    if (terminal) {
        drawProgress(1.0, result.seconds());
        std::fputc('\n', stderr);
    }
    std::fprintf(stderr, "%s: %llu frames, %u Hz, %u-bit, %s, %s\n", std::string(output).c_str(),
                 static_cast<unsigned long long>(result.frames()), result.rate, result.bits,
                 result.channels == 2 ? "stereo" : "mono",
                 result.songEnded ? "song ended" : "stopped at the time limit");
    return 0;
}

} // namespace sx::cli
