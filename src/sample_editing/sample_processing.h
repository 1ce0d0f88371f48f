#pragma once
// The sample editor's value operations: each reads and writes the values of
// a range of frames and channels in place, limiting every write to
// -32768..32767. Divisions truncate toward zero.

#include "sample_editing/sample_range.h"

#include <cstdint>

namespace sx {

class SampleData;

// Swaps the values at the two ends of the range, moving inwards.
void reverseFrames(SampleData& data, const SampleRange& range);
// value = -value - 1 (the bitwise complement).
void invertValues(SampleData& data, const SampleRange& range);
// value = value XOR 0x8000 (signed <-> unsigned).
void flipSigns(SampleData& data, const SampleRange& range);
// value = value + amount.
void adjustDc(SampleData& data, const SampleRange& range, std::int32_t amount);
// The DC change that would centre the range, in steps of 256: -(sum / 256 /
// frames), the sum taken over the average of left and right for a stereo
// sample.
[[nodiscard]] std::int32_t averageDeviation(const SampleData& data, const SampleRange& range);

struct VolumeChange {
    double startPercent = 100;
    double endPercent = 100;
    // Scale down so that the loudest point lands at maxClip + 100 per cent of
    // full scale (when it would be above full scale).
    bool checkClipping = false;
    int maxClip = 0; // "Sample Editor: Volume / Max Clip", 0..500
};
// A volume ramp from start to end per cent across the range.
void changeVolume(SampleData& data, const SampleRange& range, const VolumeChange& change);

// The presets of the volume dialog set the two percentages; "Max" brings
// the range's loudest value (`peak`, see peakValue) to full scale.
enum class VolumePreset { FadeIn, FadeOut, Halve, Double, Max };
struct VolumePercentages {
    double start = 100;
    double end = 100;
};
[[nodiscard]] VolumePercentages volumePreset(VolumePreset preset, std::int32_t peak);
// The largest magnitude of a value in the range.
[[nodiscard]] std::int32_t peakValue(const SampleData& data, const SampleRange& range);

struct MixLevels {
    int sourcePercent = 100;
    int destinationPercent = 100;
};
// Mixes `source` (frames from 0) into the range until either runs out. A
// stereo source mixed into both channels of a stereo sample goes left to
// left and right to right; into one channel (or a mono sample) its two
// channels are averaged.
void mixInto(SampleData& data, const SampleRange& range, const SampleData& source,
             const MixLevels& levels);

// The noise generator: a 32-bit state stepped by a multiply-and-add, so that
// its low bits never get stuck.
class NoiseGenerator {
public:
    // Seeded from the high-resolution clock.
    NoiseGenerator();
    explicit NoiseGenerator(std::uint32_t seed) : state_(seed) {}
    [[nodiscard]] std::uint32_t state() const { return state_; }
    void step() { state_ = state_ * 1664525u + 1013904223u; }

private:
    std::uint32_t state_;
};
// value += (r × level) / 128 with r the generator's low 16 bits as a signed
// number, negated when the generator is even.
void addNoise(SampleData& data, const SampleRange& range, int level, NoiseGenerator& generator);

struct EchoSettings {
    std::uint32_t milliseconds = 0; // time between echoes
    int percent = 0;                // each echo's level, of the previous one
    bool cross = false;             // each channel echoes the other (stereo)
};
// Adds echoes D = rate × ms / 1000 frames apart; nothing happens for a range
// of fewer than 2 frames or a delay of 0.
void addEchoes(SampleData& data, const SampleRange& range, const EchoSettings& echo,
               std::uint32_t rate);

// Compresses (level > 0) or expands (level < 0) with the mu-law curve of
// mu = |level|; level 0 does nothing.
void compand(SampleData& data, const SampleRange& range, int level);

} // namespace sx
