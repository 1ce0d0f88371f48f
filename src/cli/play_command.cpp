// sonorix-cli play: plays a song through the audio device and shows the
// position being heard. Ctrl-C stops cleanly.

#include "cli/cli_module.h"
#include "cli/commands.h"
#include "cli/number_arguments.h"

#include "app/errors.h"
#include "app/options/options.h"
#include "midi/output/midi_options.h"
#include "midi/output/midi_output.h"
#include "model/module.h"
#include "platform/audio/audio_device.h"
#include "platform/midi/midi_port.h"
#include "player/device_glue.h"
#include "player/player.h"
#include "player/player_midi.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace sx::cli {

namespace {

constexpr std::string_view kPlayUsage = "usage: sonorix-cli play FILE|--demo [--seconds S]\n";
constexpr NumberRange<double> kSeconds{0, 1e6, false};

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// Keeps the last position heard, whether the song ended and how often the
// device played stale sound (told on the main thread, by deliverNotices).
class PlayWatcher : public PlayerListener {
public:
    void playStateChanged(PlayState state) override {
        if (state == PlayState::Stopped) stopped_ = true;
    }
    void stopRequested() override { stopped_ = true; }
    void positionHeard(const PositionSnapshot& position) override {
        std::lock_guard lock(mutex_);
        heard_ = position;
    }
    void soundSkipped(std::uint32_t skips) override { skips_ = skips; }
    [[nodiscard]] std::uint32_t skips() const { return skips_; }
    std::optional<PositionSnapshot> heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    [[nodiscard]] bool stopped() const { return stopped_; }

private:
    std::mutex mutex_;
    std::optional<PositionSnapshot> heard_;
    std::atomic<bool> stopped_{false};
    std::atomic<std::uint32_t> skips_{0};
};

// Warns when the device has skipped since the last warning, at most once a
// second while it goes on (the count is the total), and always at the end.
class SkipWarnings {
public:
    explicit SkipWarnings(bool terminal) : terminal_(terminal) {}
    // True when a line was written (on a terminal it ended the position line).
    bool check(std::uint32_t skips, bool atEnd) {
        const auto now = std::chrono::steady_clock::now();
        if (skips == warned_ || (!atEnd && now - last_ < std::chrono::seconds(1))) return false;
        warned_ = skips;
        last_ = now;
        std::fprintf(stderr, "%ssonorix-cli play: warning: %s\n", terminal_ ? "\n" : "",
                     soundSkippedText(skips).c_str());
        return true;
    }

private:
    bool terminal_;
    std::uint32_t warned_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace

int runPlay(Arguments args) {
    std::string_view input;
    double seconds = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size()) {
            try {
                seconds = decimalArgument(args[++i], kSeconds, "--seconds");
            } catch (const BadNumber& refused) {
                std::cerr << "sonorix-cli play: " << refused.what() << '\n' << kPlayUsage;
                return 2;
            }
        } else if (input.empty() && (!args[i].starts_with("-") || args[i] == "--demo")) {
            input = args[i];
        } else {
            std::cerr << kPlayUsage;
            return 2;
        }
    }
    if (input.empty()) {
        std::cerr << kPlayUsage;
        return 2;
    }
    if (!audioDevicePresent()) {
        std::cerr << "sonorix-cli play: no audio output device\n";
        return 3;
    }
    std::unique_ptr<Module> module = openModule(input);

    Player player;
    PlayWatcher watcher;
    player.setListener(&watcher);
    useDeviceOutput(player);
    player.setCurrentModule(module.get());

    // MIDI instruments play on the MIDI output ports (see `devices`).
    MidiOutput midiOutput(platform::midi::midiSystem(), platform::audio::audioSystem().timers());
    PlayerMidiOutput playerMidi(player, midiOutput);
    player.setMidi(&playerMidi);
    connectMidiOptions(options(), midiOutput);
    if (!midiOutput.moduleLoaded(*module))
        std::cerr << "sonorix-cli play: " << MidiOutput::kOpenFailedText << "\n";

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGINT, &action, &previous);

    player.play({.module = module.get()});
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> endedAt;
    std::string lastText;
    // On a terminal the position line is redrawn in place; elsewhere a new
    // line is written for each new block.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    std::optional<std::uint32_t> lastBlock;
    SkipWarnings skipWarnings(terminal);
    while (!interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        player.deliverNotices(); // what the audio thread noticed reaches the watcher
        if (skipWarnings.check(watcher.skips(), false)) lastText.clear();
        const PositionSnapshot position = watcher.heard().value_or(player.playPosition());
        char text[96];
        std::snprintf(text, sizeof text, "Section %02u  Sequence %02u  Block %03u  Line %03d",
                      position.section, position.sequence, position.block, position.line);
        if (terminal && text != lastText) {
            std::fprintf(stderr, "\r%s", text);
            std::fflush(stderr);
            lastText = text;
        } else if (!terminal && lastBlock != position.block) {
            std::fprintf(stderr, "%s\n", text);
            lastBlock = position.block;
        }
        const auto now = std::chrono::steady_clock::now();
        if (seconds > 0 && now - start >= std::chrono::duration<double>(seconds)) break;
        // After the end, let what is buffered be heard.
        if (!endedAt && (player.finished() || !player.playing())) endedAt = now;
        if (endedAt && now - *endedAt >= std::chrono::milliseconds(1000)) break;
    }
    player.stop();
    skipWarnings.check(watcher.skips(), true);
    player.setListener(nullptr);
    midiOutput.setMidiActive(false, nullptr);
    disconnectMidiOptions(options());
    player.setMidi(nullptr);
    ::sigaction(SIGINT, &previous, nullptr);
    std::fprintf(stderr, "\n%s\n", interrupted ? "Stopped." : "Done.");
    return 0;
}

} // namespace sx::cli
