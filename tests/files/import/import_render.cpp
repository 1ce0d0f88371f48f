/*
 * Renders the current song through a player that also records, for each line, the block read on
 * tick 0 and track 0's voice rate on the line's last tick, and collects the mixer's interleaved
 * frames until the song ends or the frame limit is reached. The measuring helpers take frame
 * windows from that render: framesOfLines and tickStart add up tick lengths in 16.16 fixed point,
 * and the level, pitch and tone functions read the middle of each window so the edges between
 * ticks stay out. The RMS, tone and pitch measures give 0 for an empty window, such as one past
 * the rendered end.
 */
#include "import_render.h"

#include "allocation_guard.h"

#include "model/module.h"
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sx::test {

namespace {

// Notes which block each line it reads comes from.
class TracingPlayer : public Player {
public:
    std::vector<std::int32_t> blocks;
    std::vector<std::int64_t> lineEndRates;

protected:
    void onTick() override {
        Player::onTick();
        if (!playing()) return;
        const HarnessAllocations tracing; // the test's record, not the player's
        // Tick 0 is the first tick of a line, so this records one block per line.
        if (tick() == 0) blocks.push_back(lastBlock());
        // The last tick of the line, so the rate recorded is the one the line ends on.
        if (tick() == song()->ticksPerLine() - 1) lineEndRates.push_back(voiceOutput(0).rate);
    }
};

} // namespace

std::vector<std::int32_t> Rendered::channel(int index, std::size_t from, std::size_t to) const {
    std::vector<std::int32_t> out;
    // Stops at the render's end, so a window reaching past it comes back short, and one starting
    // past it comes back empty.
    for (std::size_t frame = from; frame < std::min(to, frames()); ++frame)
        out.push_back(
            values[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(index)]);
    return out;
}

std::size_t Rendered::clipped() const {
    // Counts values at or beyond the 16-bit extremes, on any channel.
    return static_cast<std::size_t>(std::count_if(
        values.begin(), values.end(), [](auto v) { return v >= 32767 || v <= -32768; }));
}

Rendered renderSong(Module& module, double maxSeconds) {
    TracingPlayer player;
    player.setSettingsReader([] {
        PlayerSettings settings;
        settings.frequency = 2; // 44100 Hz
        return settings;
    });
    Rendered out;
    // The mixer interleaves this many values per frame, so every frame count below is values
    // divided by it.
    out.channels = module.currentSong().flag(songflag::Stereo) ? 2 : 1;
    const auto maxFrames = static_cast<std::size_t>(maxSeconds * kRenderRate);
    player.play({.module = &module, .render = true});
    std::vector<std::int32_t> block(4096);
    // 4096 values are 2048 frames in stereo and 4096 in mono.
    const std::size_t blockFrames = block.size() / static_cast<std::size_t>(out.channels);
    while (!out.ended && out.frames() < maxFrames) {
        player.fill(block);
        std::size_t valid = blockFrames;
        // An end offset is the frame inside this block where the song stopped; frames after it are
        // dropped and the loop ends after this block.
        if (const auto end = player.takeEndOffset()) {
            valid = std::min<std::size_t>(valid, *end);
            out.ended = true;
        } else if (player.finished() || !player.playing()) {
            out.ended = true;
        }
        // Trims the last block so the render never passes maxFrames; 10 seconds allows 441000
        // frames.
        valid = std::min(valid, maxFrames - out.frames());
        out.values.insert(out.values.end(), block.begin(),
                          block.begin() + static_cast<std::ptrdiff_t>(valid * out.channels));
    }
    player.stop();
    out.blocks = std::move(player.blocks);
    out.lineEndRates = std::move(player.lineEndRates);
    return out;
}

std::vector<std::int32_t> blocksPlayed(Module& module, double seconds, std::size_t count) {
    std::vector<std::int32_t> blocks;
    for (const std::int32_t block : renderSong(module, seconds).blocks)
        if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
    blocks.resize(std::min(blocks.size(), count));
    return blocks;
}

std::size_t framesOfLines(const Module& module, int lines) {
    const Song& song = module.currentSong();
    // Frames per tick in 16.16 fixed point: the whole part in the high bits, a fraction in the low
    // 16. With tempo times linesPerBeat at 500 this gives 57802750, which is 881 frames and
    // 65534/65536, so almost every tick lasts 882 frames.
    const std::uint32_t tick = (kRenderRate * 65536u / (song.tempo() * song.linesPerBeat())) * 10;
    std::size_t frames = 0;
    std::uint32_t accumulator = 0;
    for (int i = 0; i < lines * song.ticksPerLine(); ++i) {
        // Each tick adds the whole frames, plus one when the fraction carries past 65536. Only the
        // accumulator's low 16 bits are read, and unsigned wrapping keeps them correct.
        frames += (tick >> 16) + (((accumulator & 0xFFFF) + (tick & 0xFFFF) > 0xFFFF) ? 1 : 0);
        accumulator += tick & 0xFFFF;
    }
    return frames;
}

std::size_t tickStart(const Module& module, int tick) {
    const Song& song = module.currentSong();
    const std::uint32_t length = (kRenderRate * 65536u / (song.tempo() * song.linesPerBeat())) * 10;
    std::size_t frames = 0;
    std::uint32_t accumulator = 0;
    for (int i = 0; i < tick; ++i) {
        // The same counting as framesOfLines, but by ticks, giving the frame where tick `tick`
        // starts.
        frames += (length >> 16) + (((accumulator & 0xFFFF) + (length & 0xFFFF) > 0xFFFF) ? 1 : 0);
        accumulator += length & 0xFFFF;
    }
    return frames;
}

double tickLevel(const Rendered& rendered, const Module& module, int tick, int channel) {
    const std::size_t from = tickStart(module, tick);
    const std::size_t length = tickStart(module, tick + 1) - from;
    // Only the middle three quarters of the tick are measured, so the frames nearest each tick
    // boundary stay out.
    const std::vector<std::int32_t> values =
        rendered.channel(channel, from + length / 8, from + length * 7 / 8);
    double sum = 0;
    for (const std::int32_t value : values)
        sum += static_cast<double>(value) * value;
    return values.empty() ? 0 : std::sqrt(sum / static_cast<double>(values.size()));
}

double tickPitch(const Rendered& rendered, const Module& module, int tick, int channel) {
    const std::size_t from = tickStart(module, tick);
    return measurePitch(rendered.channel(channel, from, tickStart(module, tick + 1)));
}

double toneLevel(const Rendered& rendered, const Module& module, int tick, double hz, int channel) {
    const std::size_t from = tickStart(module, tick);
    const std::size_t length = tickStart(module, tick + 1) - from;
    const std::vector<std::int32_t> values =
        rendered.channel(channel, from + length / 8, from + length * 7 / 8);
    // Correlates the values with a cosine and a sine at `hz`; twice the magnitude over the count
    // gives the tone's amplitude, so a full-scale sine at `hz` measures about 32768.
    double re = 0, im = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kRenderRate;
        re += values[i] * std::cos(phase);
        im += values[i] * std::sin(phase);
    }
    return values.empty() ? 0 : 2 * std::hypot(re, im) / static_cast<double>(values.size());
}

double decibels(double level, double reference) {
    return 20 * std::log10(level / reference);
}

double measurePitch(std::span<const std::int32_t> values) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double before = values[i - 1], after = values[i];
        if (before < 0 && after >= 0) {
            // The crossing falls between frames: with before at -1 and after at 3 it lies a
            // quarter of the way, at i - 1 + 0.25.
            const double at = static_cast<double>(i - 1) + before / (before - after);
            if (crossings++ == 0) first = at;
            last = at;
        }
    }
    if (crossings < 2) return 0;
    // The first and last crossing are crossings - 1 periods apart: 3 crossings 200 frames apart
    // make 2 periods, 441 Hz.
    return (crossings - 1) * static_cast<double>(kRenderRate) / (last - first);
}

double pitchOfLines(const Rendered& rendered, const Module& module, int line, int lines,
                    int channel) {
    const std::size_t start = framesOfLines(module, line);
    const std::size_t length = framesOfLines(module, line + lines) - start;
    // Leaves out the first and last tenth of the note, where its start and end would disturb the
    // crossings.
    return measurePitch(rendered.channel(channel, start + length / 10, start + length * 9 / 10));
}

double levelOfLines(const Rendered& rendered, const Module& module, int line, int lines,
                    int channel) {
    const std::size_t start = framesOfLines(module, line);
    const std::size_t length = framesOfLines(module, line + lines) - start;
    const std::vector<std::int32_t> values =
        rendered.channel(channel, start + length / 10, start + length * 9 / 10);
    double sum = 0;
    for (const std::int32_t value : values)
        sum += static_cast<double>(value) * value;
    return values.empty() ? 0 : std::sqrt(sum / static_cast<double>(values.size()));
}

double balanceOfLines(const Rendered& rendered, const Module& module, int line, int lines) {
    // Needs a stereo render; equal RMS on both channels gives 0 dB.
    return 20 * std::log10(levelOfLines(rendered, module, line, lines, 0) /
                           levelOfLines(rendered, module, line, lines, 1));
}

double semitones(double from, double to) {
    return 12 * std::log2(to / from);
}

double periodSlide(double rate, double units) {
    const double period = 14317056 / rate;
    // With rate 8363 the period is about 1712, and 4 units give 12 * log2(1712 / 1716), about
    // -0.04 semitones.
    return semitones(period + units, period); // a shorter period plays higher
}

std::vector<std::int8_t> sinePeriod(int frames) {
    std::vector<std::int8_t> out;
    for (int i = 0; i < frames; ++i)
        out.push_back(static_cast<std::int8_t>(
            std::lround(127 * std::sin(2 * std::numbers::pi * i / frames))));
    return out;
}

} // namespace sx::test
