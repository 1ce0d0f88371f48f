#pragma once
// The renders of `sonorix-cli render`: one module into one file, several
// modules into a folder, or one module's tracks into stems. Each render has
// a module and a player of its own, so several run at once, one per
// thread; a terminal shows one progress line per file.

#include "model/plugin_settings.h"
#include "player/level_meter.h"
#include "player/song_recorder.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {
class Module;
}

namespace sx::cli {

// How every render of one command line plays and writes.
struct RenderSetup {
    RecordSettings record;           // format, bits, passes, fade, frame limit
    std::uint32_t frequency = 2;     // "Playback: Frequency" choice
    bool smoothing = false;          // classic routines with smoothing
    std::uint32_t interpolation = 0; // 0 classic, 1 windowed sinc
    std::optional<long> song;        // the module's current song otherwise
    std::optional<long> block;       // a block alone instead of the song
    // A second pass scaled to this level, after a first that measures it.
    std::optional<NormalizeTarget> normalize;
    // Effects appended to the song's master chain for this render (--insert).
    std::vector<PluginSettings> inserts;
};

struct RenderJob {
    std::string input;  // a module file, or "--demo"
    std::string output; // the file written
    // A stem: only this track plays (through its own effect group, as in
    // the full mix); every track otherwise.
    std::optional<int> track;
};

struct RenderOutcome {
    RecordProgress progress;
    std::optional<double> gain; // what a normalised render was scaled by
    std::string error;          // the message when the render failed
    std::exception_ptr failure; // and the failure itself
};

// --normalize's value: peak, loudness or loudness=LUFS (-70..0); none for
// another word. The LUFS go through the checked number parser, which throws
// BadNumber for a number it refuses.
std::optional<NormalizeTarget> normalizeArgument(std::string_view word);

// Applies the song and block choices to a module; returns the usage error
// ("no such song", "no such block") or nothing.
std::optional<std::string> chooseSongAndBlock(Module& module, const RenderSetup& setup,
                                              RecordSettings& record);

// Renders every job, `threads` at a time, and returns their outcomes in
// the jobs' order. With `progressLines` each job has a line on stderr
// (a terminal) that shows its progress and, at the end, its summary.
std::vector<RenderOutcome> runRenderJobs(const std::vector<RenderJob>& jobs,
                                         const RenderSetup& setup, unsigned threads,
                                         bool progressLines);

// "OUT: 123 frames, 44100 Hz, 16-bit, stereo, the song repeated twice".
std::string renderSummary(const std::string& output, const RenderOutcome& outcome);

// The tracks that have a note somewhere in the song's blocks (those that
// can sound), in order.
std::vector<int> tracksWithNotes(const Module& module);

// "03 Bass Line" for track 2 named "Bass Line" ("03" when it has no name);
// characters a file name cannot hold become '_'.
std::string stemName(const Module& module, int track);

} // namespace sx::cli
