#pragma once
// How closely a module written in another format plays as its source:
// both are rendered through the player the way renders are made (a song
// recorder's pass to the song's end, or to where it starts over), and the
// renders are compared by the correlation of their waveforms, their lengths
// and their loudness.

#include <cstdint>
#include <optional>
#include <vector>

namespace sx {

class Module;

struct ComparisonRender {
    std::uint32_t frequencyChoice = 0; // "Playback: Frequency": 0 is 11025 Hz
    double maxSeconds = 0;             // 0: to the song's end
};

struct SongRender {
    std::vector<float> values; // interleaved, full scale 1
    std::uint32_t channels = 1;
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;
    bool ended = false; // the song ended or started over before the limit
    std::optional<double> lufs;
};

// Renders the module's current song; a copy plays, so that what the song's
// commands change (tempo, pans, volumes) stays as it was.
[[nodiscard]] SongRender renderForComparison(const Module& module, const ComparisonRender& how);

struct RenderComparison {
    double correlation = 0;                     // of the waveforms over the shorter length
    double lengthDifference = 0;                // (b − a) / a, of the frames
    std::optional<double> loudnessDifferenceDb; // b − a
};

[[nodiscard]] RenderComparison compareRenders(const SongRender& a, const SongRender& b);

} // namespace sx
