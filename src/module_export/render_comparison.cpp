/*
 * Renders a copy of a module through a Player and a SongRecorder in one pass. It keeps the
 * interleaved mixer values at full scale 1 and measures their loudness. compareRenders then sets
 * two renders side by side: the Pearson correlation of their shared frames, their relative length
 * and their loudness difference.
 */
#include "module_export/render_comparison.h"

#include "model/module.h"
#include "player/level_meter.h"
#include "player/player.h"
#include "player/song_recorder.h"

#include <algorithm>
#include <cmath>

namespace sx {

SongRender renderForComparison(const Module& source, const ComparisonRender& how) {
    const std::unique_ptr<Module> copy = source.copy();
    Module& module = *copy;
    Player player;
    // Only the frequency is set; every other player setting keeps its default.
    player.setSettingsReader([&how] {
        PlayerSettings settings;
        settings.frequency = how.frequencyChoice;
        return settings;
    });
    RecordSettings record;
    record.repeatPasses = 1;
    SongRender out;
    // The meter gets exactly the values kept, so lufs covers only the rendered part.
    LevelMeter meter({NormalizeTarget::Kind::Loudness, -23});
    SongRecorder recorder(player);
    std::uint64_t limit = 0;
    const RecordProgress progress = recorder.scan(
        module, record,
        [&](std::span<const std::int32_t> values, std::uint32_t channels, std::uint64_t first,
            const FadeOut* fade) {
            out.channels = channels;
            out.rate = player.mixer().mixingRate();
            // The frame limit is worked out on the first block, once the mixing rate is known; it
            // stays 0 when maxSeconds is 0.
            if (how.maxSeconds > 0 && limit == 0) limit = framesOfSeconds(how.maxSeconds, out.rate);
            std::size_t count = values.size();
            if (limit != 0) {
                // room counts frames and count counts values: with limit 1000, first 990 and
                // stereo, at most 20 values are kept.
                const std::uint64_t room = limit > first ? limit - first : 0;
                count = static_cast<std::size_t>(std::min<std::uint64_t>(count, room * channels));
            }
            meter.add(values.first(count), channels, out.rate, first, fade);
            for (std::size_t i = 0; i < count; ++i)
                out.values.push_back(static_cast<float>(values[i] / 32768.0));
        },
        [&](const RecordProgress& progress) { return limit == 0 || progress.frames() < limit; });
    // The max keeps a render with 0 channels from dividing by zero.
    out.frames = out.values.size() / std::max<std::uint32_t>(out.channels, 1);
    out.ended = progress.end == RecordEnd::SongStopped || progress.end == RecordEnd::SongRepeated;
    out.lufs = meter.loudness();
    return out;
}

RenderComparison compareRenders(const SongRender& a, const SongRender& b) {
    RenderComparison out;
    // lengthDifference stays 0 when a is empty; with a at 1000 frames and b at 1100, it is 0.1.
    if (a.frames > 0)
        out.lengthDifference = (static_cast<double>(b.frames) - static_cast<double>(a.frames)) /
                               static_cast<double>(a.frames);
    if (a.lufs && b.lufs) out.loudnessDifferenceDb = *b.lufs - *a.lufs;
    // Mono when the channels differ: both as the sum of their channels.
    const bool same = a.channels == b.channels;
    // When the channel counts differ, each frame is the average of its channels, so both renders
    // compare as mono.
    const auto at = [&](const SongRender& r, std::uint64_t frame, std::uint32_t channel) -> double {
        if (same) return r.values[frame * r.channels + channel];
        double sum = 0;
        for (std::uint32_t c = 0; c < r.channels; ++c)
            sum += r.values[frame * r.channels + c];
        return sum / r.channels;
    };
    const std::uint32_t channels = same ? a.channels : 1;
    const std::uint64_t frames = std::min(a.frames, b.frames);
    double ab = 0, aa = 0, bb = 0, sa = 0, sb = 0;
    const double n = static_cast<double>(frames) * channels;
    for (std::uint64_t frame = 0; frame < frames; ++frame)
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            const double x = at(a, frame, channel), y = at(b, frame, channel);
            sa += x;
            sb += y;
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
    // Without shared frames, correlation stays 0.
    if (n <= 0) return out;
    // Covariance and variances come from running sums: Σxy − ΣxΣy/n and Σx² − (Σx)²/n.
    const double cov = ab - sa * sb / n;
    const double va = aa - sa * sa / n, vb = bb - sb * sb / n;
    // With a flat render, equal variances (as for two silent renders) give 1; otherwise the result
    // is 0.
    out.correlation = va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : (va == vb ? 1.0 : 0.0);
    return out;
}

} // namespace sx
