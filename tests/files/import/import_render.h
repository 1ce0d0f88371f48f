#pragma once
// Playing imported modules in tests: a render through the player and mixer
// (as `sonorix-cli render` makes one), the blocks it played line by line,
// and measurements of the sound: the pitch of a steady tone, clipping.

#include <cstdint>
#include <span>
#include <vector>

namespace sx {
class Module;
}

namespace sx::test {

inline constexpr std::uint32_t kRenderRate = 44100;

struct Rendered {
    std::vector<std::int32_t> values; // interleaved frames, as the mixer made them
    int channels = 1;
    bool ended = false;               // the song stopped by itself
    std::vector<std::int32_t> blocks; // the block of every line read, in order
    // The rate track 0's voice got on the last tick of every line, in order.
    std::vector<std::int64_t> lineEndRates;

    [[nodiscard]] std::size_t frames() const { return values.size() / channels; }
    // One channel's values of frames [from, to).
    [[nodiscard]] std::vector<std::int32_t> channel(int index, std::size_t from,
                                                    std::size_t to) const;
    // Values at or beyond full scale (what the file writer clips).
    [[nodiscard]] std::size_t clipped() const;
};

// Renders the current song at 44100 Hz until it ends or `maxSeconds` pass.
Rendered renderSong(Module& module, double maxSeconds);

// The blocks the current song plays in its first `seconds`, one entry per
// block started, at most `count` of them.
[[nodiscard]] std::vector<std::int32_t> blocksPlayed(Module& module, double seconds,
                                                     std::size_t count);

// The frames the first `lines` lines of the current song last at 44100 Hz
// (BPM mode, no tempo changes), the ticks' fractions added up as the mixer
// does.
[[nodiscard]] std::size_t framesOfLines(const Module& module, int lines);

// The frequency of a steady tone, from the rising zero crossings of the
// values (linear interpolation between frames); 0 without two crossings.
[[nodiscard]] double measurePitch(std::span<const std::int32_t> values);

// The pitch heard in the middle of a note that starts on `line` and lasts
// `lines` lines (the first and last tenth are left out), on one channel.
[[nodiscard]] double pitchOfLines(const Rendered& rendered, const Module& module, int line,
                                  int lines, int channel = 0);

// The RMS level of a note that starts on `line` and lasts `lines` lines
// (the first and last tenth left out), on one channel; full scale 32768.
[[nodiscard]] double levelOfLines(const Rendered& rendered, const Module& module, int line,
                                  int lines, int channel);
// Left over right of that note, in dB.
[[nodiscard]] double balanceOfLines(const Rendered& rendered, const Module& module, int line,
                                    int lines);

// Where tick `tick` starts, counted as the mixer counts (BPM mode, no
// tempo changes).
[[nodiscard]] std::size_t tickStart(const Module& module, int tick);
// The root mean square of a channel over the middle of a tick.
[[nodiscard]] double tickLevel(const Rendered& rendered, const Module& module, int tick,
                               int channel = 0);
// The pitch of a steady tone over a tick, on one channel.
[[nodiscard]] double tickPitch(const Rendered& rendered, const Module& module, int tick,
                               int channel = 0);
// The amplitude of the sine at `hz` in a channel over the middle of a tick
// (full scale 32768): the level of one tone among others.
[[nodiscard]] double toneLevel(const Rendered& rendered, const Module& module, int tick, double hz,
                               int channel = 0);
[[nodiscard]] double decibels(double level, double reference);

// The interval between two rates in semitones.
[[nodiscard]] double semitones(double from, double to);

// The interval an Amiga-mode slide by `units` makes from `rate`: S3M and IT
// count periods of 14317056 / rate and move them by 4 per unit of E and F
// (by 1 per unit of extra fine slides).
[[nodiscard]] double periodSlide(double rate, double units);

// One period of a sine as signed 8-bit values, `frames` long.
[[nodiscard]] std::vector<std::int8_t> sinePeriod(int frames);

} // namespace sx::test
