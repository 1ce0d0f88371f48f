/*
 * Renders one note of a synthsound or hybrid slot into a plain mono sample. renderSynthNote first
 * calls referenceLevel to learn what level a constant sample reaches in the player's mix at the
 * instrument's volume. It then builds a one-note song with oneNoteModule and plays it through
 * record until the note falls silent or the time limit passes. The recording is scaled against
 * that reference and resampled from the mixing rate to the pitch-table rate that tuningNearRate
 * picks. A sound that never falls silent gets a loop start from tailPeriod. Each recording runs a
 * Player of its own on a scratch module, and the slot's sample data is cloned into it.
 */
#include "module_export/synth_render.h"

#include "module_export/resampling.h"

#include "files/note_rates.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace sx {

namespace {

// The constant sample value used to measure the mix. The gain is kReferenceValue / reference, so
// if a voice playing 16384 mixes to 8192, every recorded value is doubled.
constexpr std::int32_t kReferenceValue = 16384;
constexpr double kSilenceSeconds = 0.25; // this long below the threshold ends a note
// A value counts as loud only when its magnitude is above this.
constexpr std::int32_t kSilence = 2;     // of 32768
constexpr std::size_t kBlockFrames = 4096;
// The shortest loop, in frames at the play rate. Loops are a whole number of tail periods at least
// this long.
constexpr std::uint32_t kMinLoop = 512;

// A song of one track that plays `note` of slot 0 once, at the timing of
// `timing`, for `lines` lines.
std::unique_ptr<Module> oneNoteModule(const Song& timing, int note, int lines) {
    auto module = std::make_unique<Module>(false);
    auto song = std::make_unique<Song>(Song::Empty{});
    song->setTempo(timing.tempo());
    song->setTicksPerLine(timing.ticksPerLine());
    song->setLinesPerBeat(timing.linesPerBeat());
    song->setBpmMode(timing.bpmMode());
    song->setChannels(1);
    auto block = std::make_unique<Block>(lines, 1, 1);
    block->note(0, 0) = NoteCell{static_cast<std::uint8_t>(note), 1};
    song->appendBlock(std::move(block));
    // The sequence plays block 0 once and then stops, so the player finishes after `lines` lines.
    song->appendPlayingSequence(std::make_unique<PlayingSequence>(
        std::vector{SequenceEntry::block(0), SequenceEntry::stop()}));
    song->appendSection(0);
    module->appendSong(std::move(song));
    module->setCurrentSong(0);
    return module;
}

// Plays the module's song into mono values until it falls silent, ends, or
// `maxFrames` pass. Returns the values and whether it fell silent.
std::pair<std::vector<std::int32_t>, bool> record(Module& module, std::uint32_t frequencyChoice,
                                                  std::uint64_t maxFrames, std::uint32_t& rate) {
    Player player;
    player.setSettingsReader([frequencyChoice] {
        PlayerSettings settings;
        settings.frequency = frequencyChoice;
        return settings;
    });
    player.play({.module = &module, .render = true});
    // The mixing rate is read from the mixer after play has started and is handed back through
    // `rate`.
    rate = player.mixer().mixingRate();
    // The frames of quiet that end a recording. For example, 0.25 s at 44100 Hz is 11025 frames.
    const auto quiet = static_cast<std::uint64_t>(kSilenceSeconds * rate);
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> block(kBlockFrames);
    // The count of values up to and including the last loud one. The values after it form the
    // quiet tail.
    std::uint64_t lastLoud = 0;
    bool silent = false;
    while (values.size() < maxFrames) {
        player.fill(block);
        std::size_t valid = block.size();
        bool ended = false;
        // When the song ended inside this block, values past the end offset are not kept.
        if (const auto end = player.takeEndOffset()) {
            valid = std::min<std::size_t>(valid, *end);
            ended = true;
        }
        for (std::size_t i = 0; i < valid; ++i) {
            values.push_back(block[i]);
            if (std::abs(block[i]) > kSilence) lastLoud = values.size();
        }
        // Stops once more than `quiet` frames have passed since the last loud value.
        if (values.size() > lastLoud + quiet) {
            silent = true;
            break;
        }
        // The end of the song also counts as falling silent.
        if (ended || player.finished()) {
            silent = true;
            break;
        }
    }
    player.stop();
    // The last block can overshoot `maxFrames` by up to kBlockFrames - 1 values.
    if (values.size() > maxFrames) values.resize(static_cast<std::size_t>(maxFrames));
    // A silent recording loses its quiet tail. A note that was never loud leaves no values at all.
    if (silent) values.resize(std::min<std::size_t>(values.size(), lastLoud));
    return {std::move(values), silent};
}

// The level a voice at the instrument's volume gives a value of
// kReferenceValue, as the same player mixes it.
double referenceLevel(const Song& timing, const Instrument& instrument,
                      std::uint32_t frequencyChoice) {
    auto module = oneNoteModule(timing, 37, 16);
    Instrument& voice = module->instrument(0);
    // The voice keeps the instrument's volume and other settings. Hold, decay, envelopes and flags
    // other than Loop are removed so that it plays one steady level.
    voice.copyFrom(instrument);
    voice.setHold(0);
    voice.setDecay(0);
    voice.setEnvelopes({});
    voice.setFlags(instflag::Loop);
    // 1024 frames of kReferenceValue, looped over their whole length.
    auto dc = std::make_unique<SampleData>(1024, false, true);
    for (std::uint32_t frame = 0; frame < dc->length(); ++frame)
        dc->setValue(frame, 0, static_cast<std::int16_t>(kReferenceValue));
    voice.setLoopStartRaw(0);
    voice.setLoopLengthRaw(dc->length());
    module->setSampleData(0, std::move(dc));
    std::uint32_t rate = 0;
    const auto values = record(*module, frequencyChoice, 8192, rate).first;
    // The steady part, past the start.
    if (values.size() < 4096) return 0;
    double sum = 0;
    for (std::size_t i = 2048; i < 4096; ++i)
        sum += values[i];
    return sum / 2048;
}

// The period of the recording's end: the lag (in frames) over which its
// last stretch repeats best; 0 when nothing repeats.
std::uint32_t tailPeriod(const std::vector<double>& v) {
    constexpr std::size_t kWindow = 2048;
    constexpr std::size_t kMaxLag = 4096;
    // The last 2048 values are compared with those `lag` frames earlier, for lags 16 to 4096, so
    // at least 6144 values are needed.
    if (v.size() < kWindow + kMaxLag) return 0;
    const std::size_t end = v.size();
    double bestScore = 0;
    std::uint32_t best = 0;
    for (std::size_t lag = 16; lag <= kMaxLag; ++lag) {
        double product = 0, a = 0, b = 0;
        for (std::size_t i = end - kWindow; i < end; ++i) {
            product += v[i] * v[i - lag];
            a += v[i] * v[i];
            b += v[i - lag] * v[i - lag];
        }
        // A window of all zeros has no correlation score.
        if (a <= 0 || b <= 0) continue;
        // Normalised correlation, in -1..1. It reaches 1 when the window repeats exactly at this
        // lag.
        const double score = product / std::sqrt(a * b);
        // Only a clear gain replaces the best lag, so among equal scores the smallest lag stays.
        if (score > bestScore + 1e-6) {
            bestScore = score;
            best = static_cast<std::uint32_t>(lag);
        }
        if (score > 0.999) break; // the first lag that repeats this well is the period
    }
    // A best score of 0.9 or less means nothing repeats.
    return bestScore > 0.9 ? best : 0;
}

} // namespace

std::optional<RenderedSound> renderSynthNote(const Module& module, int slot, const Song& song,
                                             int note, const SynthRenderSettings& settings) {
    const SampleData* data = module.sampleData(slot);
    if (data == nullptr || !data->isSynthSound()) return std::nullopt;
    const Instrument& source = module.instrument(slot);
    if (source.volume() == 0) return std::nullopt;
    // Notes are held to the 1..127 range.
    note = std::clamp(note, 1, 127);

    const double reference = referenceLevel(song, source, settings.frequencyChoice);
    if (reference <= 0) return std::nullopt;

    // Enough lines for the longest recording.
    const double lineSeconds =
        song.bpmMode()
            ? 10.0 * song.ticksPerLine() /
                  (std::max<int>(song.tempo(), 1) * std::max<int>(song.linesPerBeat(), 1))
            : 474326.0 / 715909.0 * song.ticksPerLine() / std::max<int>(song.tempo(), 1);
    // Two lines are added on top of maxSeconds / lineSeconds. For example, 4 s at 0.125 s per line
    // gives 34 lines, clamped to the block limit.
    const int lines =
        std::clamp(static_cast<int>(settings.maxSeconds / lineSeconds) + 2, 2, Block::kMaxLines);
    auto scratch = oneNoteModule(song, note, lines);
    scratch->instrument(0).copyFrom(source);
    scratch->setSampleData(0, data->clone());
    std::uint32_t rate = 0;
    // The frame cap given to record is twice maxSeconds at 44100 Hz. The trim just below then cuts
    // the recording to maxSeconds at the actual mixing rate.
    auto [values, silent] =
        record(*scratch, settings.frequencyChoice,
               static_cast<std::uint64_t>(settings.maxSeconds * 44100 * 2), rate);
    if (values.empty()) return std::nullopt;
    const auto maxFrames = static_cast<std::size_t>(settings.maxSeconds * rate);
    if (values.size() > maxFrames) values.resize(maxFrames);

    // The note as the synthsound played it: pitch index i0. The sample plays
    // at the pitch table's rate nearest the recording's at that index.
    int i0 = note - 1 + source.transpose();
    // Wraps by octaves into 0..126. For example, note 120 with transpose 12 gives 131, which
    // becomes 119.
    while (i0 > 126)
        i0 -= 12;
    while (i0 < 0)
        i0 += 12;
    // With a transpose given, the note must play at its own index.
    std::optional<int> index;
    // The tuning must then sit at the index the note reaches with the requested transpose instead
    // of the source's.
    if (settings.transpose) index = i0 + *settings.transpose - source.transpose();
    const std::optional<TableTuning> tuning = tuningNearRate(rate, index);
    if (!tuning) return std::nullopt;
    const int bestIndex = tuning->index, bestFinetune = tuning->finetune;
    const double playRate = pitchTableRate(bestIndex, bestFinetune);

    std::vector<double> scaled(values.size());
    // Scales the mixed level back to sample units, relative to the reference voice.
    const double gain = kReferenceValue / reference;
    double peak = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        scaled[i] = values[i] * gain;
        peak = std::max(peak, std::abs(scaled[i]));
    }
    RenderedSound out;
    if (peak > 32767) {
        // For example, a peak of 65534 gives about 6.02 dB, and every value is halved.
        out.softerDb = 20 * std::log10(peak / 32767);
        for (double& value : scaled)
            value *= 32767 / peak;
    }
    // Resampled from the recording's rate to the rate it plays at.
    const double step = static_cast<double>(rate) / playRate;
    // At least one frame, even when the recording is shorter than one step.
    const auto frames = static_cast<std::uint32_t>(std::max(1.0, std::floor(scaled.size() / step)));
    std::vector<double> resampled(frames);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        resampled[frame] = interpolateAt(scaled, frame * step);
    auto sample = std::make_unique<SampleData>(frames, false, true);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        sample->setValueClamped(frame, 0, static_cast<std::int32_t>(std::lround(resampled[frame])));
    out.sample = std::move(sample);
    // Adds the shift from the note's own index i0 to the chosen tuning's index.
    out.transpose = source.transpose() + (bestIndex - i0);
    out.finetune = bestFinetune;
    out.sustains = !silent;
    if (!silent) {
        if (const std::uint32_t period = tailPeriod(resampled)) {
            // Rounds kMinLoop up to whole periods. A period of 300 gives 600, and a period of 1000
            // gives 1000.
            const std::uint32_t loop = ((kMinLoop + period - 1) / period) * period;
            if (loop < frames) out.loopStart = frames - loop;
        }
        // Without a usable period, the last kMinLoop frames loop. A sample of kMinLoop frames or
        // fewer gets no loop.
        if (!out.loopStart && frames > kMinLoop) out.loopStart = frames - kMinLoop;
    }
    return out;
}

} // namespace sx
