/*
 * Renders a batch of jobs on worker threads and reports on them. Each worker takes the next job
 * index from a shared atomic counter, opens that job's module under a lock and plays it through a
 * RenderPass. With normalisation, a first pass on a copy measures the level, and a second pass on
 * the opened module writes the file scaled by the measured gain. Workers publish stage, fill and
 * seconds into a per-job JobState, and only the calling thread reads those to redraw one stderr
 * line per job. Outcomes come back in job order, with any exception kept as text plus the
 * exception itself.
 */
#include "cli/render_jobs.h"

#include "cli/cli_module.h"
#include "cli/number_arguments.h"
#include "cli/render_progress.h"

#include "app/errors.h"
#include "app/text.h"
#include "model/block.h"
#include "model/module.h"
#include "model/song.h"
#include "platform/engine_threads.h"
#include "player/player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sx::cli {

namespace {

// Opening a module swaps the message sink for a moment: one at a time.
std::mutex openLock;

// What a job's progress line shows, written by its render's thread.
struct JobState {
    std::atomic<int> stage{0}; // 0 waiting, 1 rendering, 2 done
    // The bar's fill in thousandths. A normalised job uses 0..500 for its measuring pass and
    // 500..1000 for its writing pass.
    std::atomic<std::uint32_t> permille{0};
    std::atomic<std::uint64_t> seconds{0};
};

std::string progressLine(const RenderJob& job, const JobState& state,
                         const RenderOutcome& outcome) {
    // The stage is loaded once so the three tests see one value. The worker stores 2 only after
    // filling the outcome, so the summary reads a finished outcome.
    const int stage = state.stage.load();
    if (stage == 2) return renderSummary(job.output, outcome);
    if (stage == 0) return job.output + ": waiting";
    constexpr int kWidth = 20;
    // For example, permille 500 gives 500 * 20 / 1000 = 10 '#' followed by 10 '.'.
    const int filled = static_cast<int>(state.permille.load() * kWidth / 1000);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    const std::uint64_t seconds = state.seconds.load();
    char time[32];
    // 125 seconds prints as "2:05".
    std::snprintf(time, sizeof time, "%lu:%02lu", static_cast<unsigned long>(seconds / 60),
                  static_cast<unsigned long>(seconds % 60));
    return job.output + ": [" + bar + "] " + time;
}

// The job's module, opened (and an import leveled) once for all its passes.
std::unique_ptr<Module> openJobModule(const RenderJob& job) {
    // The lock is held for the whole open, so workers open modules one at a time. Rendering itself
    // runs without the lock.
    std::lock_guard lock(openLock);
    return openModule(job.input, LoadWarnings::Print);
}

// One pass of a render: a module of its own (playing changes what commands
// set in it, so a second pass plays a copy taken before the first) and a
// player of its own, which only that module's changes reach, so renders of
// modules of their own run side by side.
struct RenderPass {
    std::unique_ptr<Module> module;
    Player player;
    RecordSettings record;

    // The pass keeps its own copy of the record settings, because chooseSongAndBlock may set
    // blockMode on it. A bad song or block choice becomes an exception, and the worker loop turns
    // that into the job's error.
    RenderPass(std::unique_ptr<Module> own, const RenderJob& job, const RenderSetup& setup)
        : module(std::move(own)), record(setup.record) {
        if (const auto error = chooseSongAndBlock(*module, setup, record))
            throw SX_Error_Misc(*error);
        // The reader holds `setup` by reference, so the setup must outlive the player.
        // runRenderJobs joins every worker before its `setup` parameter goes away.
        player.setSettingsReader([&setup] {
            PlayerSettings settings;
            settings.frequency = setup.frequency;
            settings.smoothing = setup.smoothing;
            settings.interpolation = setup.interpolation;
            return settings;
        });
        // For a stem, every track except the chosen one is disabled. Without a track choice, every
        // track keeps its default state.
        if (job.track)
            for (int track = 0; track < Player::kTracks; ++track)
                player.setTrackEnabled(track, track == *job.track);
    }

    // Reports each block's progress as the part of the job's bar from
    // `from` to `to` thousandths.
    std::function<bool(const RecordProgress&)> progressTo(JobState& state, std::uint32_t from,
                                                          std::uint32_t to) {
        // The meter lives in a shared_ptr, so every copy of the returned function updates the same
        // meter. Its wrap count and high-water mark therefore carry across calls.
        auto meter = std::make_shared<RenderProgressMeter>(record);
        // `this` is captured, so the function must not be called after this RenderPass is gone.
        return [this, &state, meter, from, to](const RecordProgress& progress) {
            const Song& song = module->currentSong();
            const PositionSnapshot at = player.playPosition();
            const PlayingSequence* sequence = song.playingSequence(at.sequence);
            RenderStep step;
            step.position = at.position;
            // When the playing sequence cannot be found, 1 is used as the entry count.
            step.entries = sequence != nullptr ? static_cast<std::uint32_t>(sequence->count()) : 1;
            step.frames = progress.frames();
            step.end = progress.end;
            // Maps the meter's 0..1000 into this pass's span. For from 500 and to 1000, a meter
            // value of 400 gives 500 + 400 * 500 / 1000 = 700.
            state.permille = from + meter->update(step) * (to - from) / 1000;
            state.seconds = progress.seconds();
            return true;
        };
    }
};

void renderJob(const RenderJob& job, const RenderSetup& setup, JobState& state,
               RenderOutcome& outcome) {
    // Without normalisation the gain stays 1.0 and the single pass fills the whole bar from 0 to
    // 1000.
    double gain = 1.0;
    std::uint32_t halfway = 0;
    std::unique_ptr<Module> secondPass;
    if (setup.normalize) {
        // The first pass measures what the second will write.
        std::unique_ptr<Module> opened = openJobModule(job);
        // The measuring pass plays a copy, because playing changes the module. The untouched
        // original is kept for the writing pass, so both passes start from the same state.
        RenderPass measure(opened->copy(), job, setup);
        secondPass = std::move(opened);
        LevelMeter level(*setup.normalize);
        SongRecorder scanner(measure.player);
        // Each block of samples the scan produces goes to the level meter. The meter also gets the
        // mixing rate, the block's first frame and any fade, so it measures what the second pass
        // will write.
        scanner.scan(
            *measure.module, measure.record,
            [&](std::span<const std::int32_t> values, std::uint32_t channels, std::uint64_t first,
                const FadeOut* fade) {
                level.add(values, channels, measure.player.mixer().mixingRate(), first, fade);
            },
            measure.progressTo(state, 0, 500));
        // The gain is also stored in the outcome so the summary can report it in dB.
        gain = level.gain();
        outcome.gain = gain;
        halfway = 500;
    }
    // Either the module kept from the measuring pass or, without normalisation, a fresh open.
    RenderPass pass(secondPass ? std::move(secondPass) : openJobModule(job), job, setup);
    // Set after construction, because RenderPass copies setup.record and the gain belongs to this
    // pass only.
    pass.record.gain = gain;
    SongRecorder recorder(pass.player);
    outcome.progress = recorder.record(*pass.module, job.output, pass.record,
                                       pass.progressTo(state, halfway, 1000));
}

} // namespace

// "peak" returns the default target and "loudness" keeps the default LUFS. "loudness=-14" parses
// -14 within kQuietestLufs..0, while "loud" or "loudnessX" return nothing.
std::optional<NormalizeTarget> normalizeArgument(std::string_view word) {
    NormalizeTarget target;
    if (word == "peak") return target;
    constexpr std::string_view kLoudness = "loudness";
    if (!word.starts_with(kLoudness)) return std::nullopt;
    target.kind = NormalizeTarget::Kind::Loudness;
    word.remove_prefix(kLoudness.size());
    if (word.empty()) return target;
    if (word.front() != '=') return std::nullopt;
    target.lufs = decimalArgument(word.substr(1), {kQuietestLufs, 0}, "--normalize loudness");
    return target;
}

std::optional<std::string> chooseSongAndBlock(Module& module, const RenderSetup& setup,
                                              RecordSettings& record) {
    if (setup.song) {
        // A negative long cast to size_t becomes huge, so negative choices fail this check as
        // well.
        if (static_cast<std::size_t>(*setup.song) >= module.songCount()) return "no such song";
        module.setCurrentSong(static_cast<std::size_t>(*setup.song));
    }
    Song& song = module.currentSong();
    if (setup.block) {
        if (static_cast<std::size_t>(*setup.block) >= song.blockCount()) return "no such block";
        // The block starts from its first line, and blockMode has the recorder play that block
        // alone.
        song.position().setBlockAndLine(static_cast<std::uint32_t>(*setup.block), 0);
        record.blockMode = true;
    }
    // The inserts go after the chain's existing effects. This runs once on each pass's own module,
    // so no module gets them twice.
    song.masterChain().insert(song.masterChain().end(), setup.inserts.begin(), setup.inserts.end());
    return std::nullopt;
}

std::vector<RenderOutcome> runRenderJobs(const std::vector<RenderJob>& jobs,
                                         const RenderSetup& setup, unsigned threads,
                                         bool progressLines) {
    // Sized up front so each worker writes only its own index, with no lock.
    std::vector<RenderOutcome> outcomes(jobs.size());
    // JobState holds atomics and cannot be moved, hence a fixed array rather than a vector.
    const std::unique_ptr<JobState[]> states = std::make_unique<JobState[]>(jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    const auto work = [&] {
        platform::nameThisThread("sx-render");
        // The atomic post-increment hands each index to exactly one worker. A worker stops once
        // its index reaches the job count.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            states[i].stage = 1;
            try {
                renderJob(jobs[i], setup, states[i], outcomes[i]);
            } catch (const SX_Error& error) {
                outcomes[i].error = error.text();
                // The exception object is kept alongside its text for the caller.
                outcomes[i].failure = std::current_exception();
            } catch (const std::exception& error) {
                outcomes[i].error = error.what();
                outcomes[i].failure = std::current_exception();
            }
            states[i].stage = 2;
            // Counted after stage 2 is stored, so the drawing loop ends only after every job has
            // finished.
            ++finished;
        }
    };
    // The thread count is kept between 1 and the job count: 8 threads for 3 jobs start 3, and 0
    // threads start 1. With no jobs, one worker starts and finds nothing to do.
    threads = std::clamp<unsigned>(threads, 1,
                                   static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1)));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work);

    // The progress lines are drawn here only, so they never mix.
    if (progressLines) {
        const auto draw = [&](bool again) {
            // "\x1b[NA" moves the cursor up N lines to the top of the previous block of lines, and
            // "\x1b[2K" clears each line before it is rewritten.
            if (again) std::fprintf(stderr, "\x1b[%zuA", jobs.size());
            for (std::size_t i = 0; i < jobs.size(); ++i)
                std::fprintf(stderr, "\r\x1b[2K%s\n",
                             progressLine(jobs[i], states[i], outcomes[i]).c_str());
            std::fflush(stderr);
        };
        draw(false);
        // Redraws every 200 ms until the finished count reaches the job count.
        while (finished.load() < jobs.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            draw(true);
        }
    }
    // Without progress lines, the caller simply waits here for every worker.
    for (std::thread& worker : workers)
        worker.join();
    return outcomes;
}

std::string renderSummary(const std::string& output, const RenderOutcome& outcome) {
    // A failed render shows only its error.
    if (!outcome.error.empty()) return output + ": " + outcome.error;
    const RecordProgress& result = outcome.progress;
    // This default text stands for RecordEnd::FrameLimit.
    const char* end = "stopped at the time limit";
    switch (result.end) {
    case RecordEnd::SongStopped:
        end = "song ended";
        break;
    case RecordEnd::SongRepeated:
        end = "song repeated";
        break;
    case RecordEnd::Requested:
        end = "stopped";
        break;
    case RecordEnd::FrameLimit:
        break;
    }
    char text[160];
    // For example: "out.wav: 88200 frames, 44100 Hz, 16-bit, stereo, song ended". Only 32-bit
    // output is labelled float.
    std::snprintf(text, sizeof text, ": %llu frames, %u Hz, %u-bit%s, %s, %s",
                  static_cast<unsigned long long>(result.frames()), result.rate, result.bits,
                  result.bits == 32 ? " float" : "", result.channels == 2 ? "stereo" : "mono", end);
    std::string summary = output + text;
    // A gain is present only for normalised renders.
    if (outcome.gain) {
        std::snprintf(text, sizeof text, ", scaled by %+.1f dB",
                      *outcome.gain > 0 ? 20 * std::log10(*outcome.gain) : -999.0);
        summary += text;
    }
    return summary;
}

std::vector<int> tracksWithNotes(const Module& module) {
    const Song& song = module.currentSong();
    // Indexed by track number. Any block tracks beyond kTracks are left out by the min below.
    std::vector<bool> used(Player::kTracks, false);
    for (std::size_t b = 0; b < song.blockCount(); ++b) {
        const Block* block = song.block(b);
        if (block == nullptr) continue;
        // A missing block is skipped, and a track counts as used on any nonzero note value.
        const int tracks = std::min(block->tracks(), Player::kTracks);
        for (std::int32_t line = 0; line < block->lines(); ++line)
            for (int track = 0; track < tracks; ++track)
                if (block->note(line, track).note != 0)
                    used[static_cast<std::size_t>(track)] = true;
    }
    // Collected in ascending track order.
    std::vector<int> tracks;
    for (int track = 0; track < Player::kTracks; ++track)
        if (used[static_cast<std::size_t>(track)]) tracks.push_back(track);
    return tracks;
}

std::string stemName(const Module& module, int track) {
    char number[16];
    // Numbers count from 1, zero-padded: track 2 becomes "03".
    std::snprintf(number, sizeof number, "%02d", track + 1);
    std::string name = number;
    const std::string& trackName = module.currentSong().trackName(track);
    // An empty or all-space name leaves just the number.
    if (trackName.find_first_not_of(' ') != std::string::npos) {
        name += ' ';
        for (const char c : trackName)
            name += (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) ? '_' : c;
        // Trailing spaces are trimmed. The loop cannot empty the name, since it starts with
        // digits.
        while (name.back() == ' ')
            name.pop_back();
    }
    return name;
}

} // namespace sx::cli
