// The worst case of the audio thread, not its mean: fills of 128-frame
// regions (2.9 ms at 44100 Hz) of a 64-track song with smoothing, filter
// sweeps on two effect groups, cross echo, tempo and speed commands and
// MIDI notes, paced as a device would ask for them, while another thread
// edits the module through the edit layer without pause: cells (notes and
// the same commands), samples replaced (each swap stops the voices that
// play the old one, under the audio lock), instrument volumes, tempo and
// pans, with undo and redo. The edits keep every track sounding, so the
// song stays as busy as it began.
//
//   nice build/default/bench/fill_latency [seconds] [--no-edits] [--edits-per-second N]
//                                          [--meters]
//
// --meters: the tracker's meters are shown: every fill measures its voices'
// levels, and another thread takes them at a display's pace (60 Hz).
//
// The editing thread makes 1000 edits a second by default (an edit each
// millisecond: far beyond what a musician's hands or a dragged slider make,
// which keeps an edit's hold of the audio lock in front of every fill); 0
// edits without pause, which measures how long a fill can wait behind a
// stream of edits more than anything a user can cause.
//
// Prints how long each fill took as a fraction of the region's duration:
// the median, the 99th and 99.9th percentiles and the maximum, with the load
// average at the time (on a shared machine the maximum is the scheduler's
// as much as ours). The goal: p99.9 at most 0.25 and the maximum at most 0.5,
// so that a 128-frame device buffer can play without gaps.

#include "busy_song.h"

#include "edit/cell_edit.h"
#include "edit/instrument_edits.h"
#include "edit/module_editor.h"
#include "edit/value_edit.h"
#include "model/module.h"
#include "platform/audio/priority.h"
#include "player/player.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRegionFrames = 128;
constexpr std::uint32_t kRate = 44100;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Edits that keep the busy song busy.
class BusyEdits {
public:
    explicit BusyEdits(sx::ModuleEditor& editor) : editor_(editor) {}

    void step() {
        const sx::Module& module = editor_.module();
        const int slot = uniform(0, 7);
        // A sample swap stops every voice that plays the old sample: one
        // edit in forty swaps one, so the song stays busy between its lines.
        int kind = uniform(0, 3);
        if (kind >= 1) ++kind;
        if (uniform(0, 39) == 0) kind = 1;
        switch (kind) {
        case 0: {
            const sx::CellRect rect{uniform(0, 55), uniform(0, 59), 8, 4, 0, 1};
            editor_.perform(sx::makeCellEdit("Cells", module, 0, 0, rect, [&](sx::CellGrid& cells) {
                for (int line = 0; line < rect.lines; ++line)
                    for (int track = 0; track < rect.tracks; ++track) {
                        cells.note(line, track) = sx::NoteCell{byte(13, 60), byte(1, 8)};
                        cells.command(line, track, 0) = busyCommand();
                    }
            }));
            break;
        }
        case 1: {
            sx::Instrument record = module.instrument(slot);
            editor_.perform(std::make_unique<sx::SlotEdit>(
                "Load Sample", slot, sx::test::loopingSample(uniform(0, 99)), record));
            break;
        }
        case 2:
            editor_.perform(sx::makeInstrumentEdit(
                "Volume", module, slot, [&](sx::Instrument& r) { r.setVolume(uniform(32, 127)); }));
            break;
        case 3:
            editor_.perform(sx::makeValueEdit<int>(
                "Tempo", [](sx::Module& m, const int& tempo) { m.currentSong().setTempo(tempo); },
                module.currentSong().tempo(), uniform(90, 200)));
            break;
        default: {
            const int track = uniform(0, 63);
            editor_.perform(sx::makeValueEdit<int>(
                "Track Pan",
                [track](sx::Module& m, const int& pan) { m.currentSong().setTrackPan(track, pan); },
                module.currentSong().trackPan(track), uniform(-16, 16)));
            break;
        }
        }
        if (++steps_ % 3 == 0) editor_.undo();
        if (steps_ % 7 == 0) editor_.redo();
    }

private:
    // The busy song's commands with values like its own: random values would
    // slide volumes to silence, or reach the speed command's forms that end
    // the song, and leave the fills nothing to mix.
    sx::CommandCell busyCommand() {
        switch (uniform(0, 4)) {
        case 0:
            return {sx::cmd::FilterSweep, byte(0x10, 0xF0), byte(0x10, 0x40), 0};
        case 1:
            return {sx::cmd::FilterCutoff, byte(1, 64), 0x40, 0};
        case 2:
            return {sx::cmd::PlayingSpeed, byte(90, 160), 0, 0};
        case 3:
            return {sx::cmd::TrackPan, static_cast<std::uint8_t>(uniform(-16, 16)), 0, 0};
        default:
            return {sx::cmd::VolumeSlide, 0x01, 0, 0};
        }
    }
    int uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
    std::uint8_t byte(int low, int high) { return static_cast<std::uint8_t>(uniform(low, high)); }

    sx::ModuleEditor& editor_;
    std::mt19937 random_{2024};
    long steps_ = 0;
};

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    bool edits = true;
    bool meters = false;
    double editsPerSecond = 1000;
    // A mistyped option must not quietly become a run of 0 seconds.
    const auto number = [&](const char* text, double& out) {
        char* end = nullptr;
        out = std::strtod(text, &end);
        if (end != text && *end == '\0' && out >= 0) return true;
        std::fputs("usage: fill_latency [seconds] [--no-edits] [--edits-per-second N] [--meters]\n",
                   stderr);
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-edits") == 0) {
            edits = false;
        } else if (std::strcmp(argv[i], "--meters") == 0) {
            meters = true;
        } else if (std::strcmp(argv[i], "--edits-per-second") == 0 && i + 1 < argc) {
            if (!number(argv[++i], editsPerSecond)) return 2;
        } else if (!number(argv[i], seconds)) {
            return 2;
        }
    }

    sx::ModuleEditor editor;
    sx::Module& module = editor.liveModule();
    sx::test::buildBusySong(module);
    sx::Player player;
    player.setSettingsReader([] {
        sx::PlayerSettings settings;
        settings.frequency = 2; // 44100 Hz
        settings.smoothing = true;
        settings.bufferSize = kRegionFrames;
        return settings;
    });
    player.play({.module = &module, .render = true});

    std::atomic<bool> done{false};
    std::atomic<long> editsMade{0};
    player.setMetersWanted(meters);
    std::thread display;
    if (meters) {
        display = std::thread([&] {
            std::array<float, sx::Player::kTracks> levels{};
            while (!done.load()) {
                player.takeTrackLevels(levels);
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
            }
        });
    }
    std::thread editing;
    if (edits) {
        editing = std::thread([&] {
            BusyEdits busy(editor);
            const auto pause = editsPerSecond > 0
                                   ? std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(1.0 / editsPerSecond))
                                   : Clock::duration::zero();
            auto next = Clock::now();
            while (!done.load()) {
                busy.step();
                editsMade.fetch_add(1);
                if (pause == Clock::duration::zero()) continue;
                next += pause;
                std::this_thread::sleep_until(next);
                if (Clock::now() > next + 10 * pause) next = Clock::now(); // late: no burst
            }
        });
    }

    const bool realtime = sx::platform::audio::requestRealtimeThread();
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * kRegionFrames / kRate);
    std::vector<std::int32_t> region(kRegionFrames * 2);
    const auto fills = static_cast<std::size_t>(seconds * kRate / kRegionFrames);
    std::vector<double> fractions;
    fractions.reserve(fills);
    auto due = Clock::now();
    for (std::size_t i = 0; i < fills; ++i) {
        const auto start = Clock::now();
        player.fill(region);
        const auto took = Clock::now() - start;
        fractions.push_back(std::chrono::duration<double>(took) / period);
        due += period;
        std::this_thread::sleep_until(due);
        if (Clock::now() > due + 10 * period) due = Clock::now(); // late: no burst
    }
    done = true;
    if (editing.joinable()) editing.join();
    if (display.joinable()) display.join();
    player.stop();

    std::sort(fractions.begin(), fractions.end());
    std::printf("fill_latency: %zu fills of %u frames at %u Hz (%.2f ms each), 64 tracks, "
                "smoothing, sweeps, echo%s; %s; %s scheduling\n",
                fractions.size(), kRegionFrames, kRate,
                std::chrono::duration<double, std::milli>(period).count(), meters ? ", meters" : "",
                edits ? (std::to_string(editsMade.load()) + " edits meanwhile").c_str()
                      : "no edits",
                realtime ? "real-time" : "normal");
    std::printf("fraction of the period: p50 %.4f  p99 %.4f  p99.9 %.4f  max %.4f\n",
                percentile(fractions, 0.5), percentile(fractions, 0.99),
                percentile(fractions, 0.999), fractions.empty() ? 0.0 : fractions.back());
    std::printf("load average: %s\n", loadAverage().c_str());
    return 0;
}
