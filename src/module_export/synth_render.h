#pragma once
// Synthsounds and hybrids as samples, for formats that play only samples.
// A note of the instrument is played through a player of its own (at the
// song's tempo, so that its programs step as they do in the song) and
// recorded until it falls silent; a sound that never does is recorded for a
// while and loops its last period. The sample is tuned so that the note it
// was recorded at plays as recorded, and scaled so that it plays as loud as
// the synthsound at the instrument's volume.

#include <cstdint>
#include <memory>
#include <optional>

namespace sx {

class Module;
class SampleData;
class Song;

struct RenderedSound {
    std::unique_ptr<SampleData> sample; // mono 16-bit
    int transpose = 0;                  // for the instrument record
    int finetune = 0;
    std::optional<std::uint32_t> loopStart; // a loop over the rest of the sample
    bool sustains = false;                  // the sound never fell silent (a loop plays it on)
    // How much softer than the synthsound it plays, where the recording
    // would pass full scale at the instrument's volume.
    double softerDb = 0;
};

struct SynthRenderSettings {
    // How long a sound that does not fall silent is recorded.
    double maxSeconds = 4.0;
    // The rate of the recording.
    std::uint32_t frequencyChoice = 2; // 44100 Hz
    // The transpose the sample must have (MOD has none); otherwise the
    // sample keeps the recording's rate and the transpose follows.
    std::optional<int> transpose;
};

// Records one note (`note`, 1..127) of the slot's synthsound or hybrid as
// `song` would play it. None when the slot holds no synthsound or the note
// is silent.
[[nodiscard]] std::optional<RenderedSound>
renderSynthNote(const Module& module, int slot, const Song& song, int note,
                const SynthRenderSettings& settings = {});

} // namespace sx
