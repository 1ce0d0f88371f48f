#include "synth_runtime.h"

#include "player.h"
#include "track_state.h"

#include "model/synth_sound.h"

namespace sx {

void synthStart(Player&, int, TrackState& state, const SynthSound& sound, int note) {
    SynthState& synth = state.synth;
    const std::uint32_t waveformPosition =
        (state.flags & trackflag::KeepWaveform) ? synth.waveformPosition : 0;
    const std::int32_t volume = synth.synthVolume;
    const bool envelopeLoop = synth.envelopeLoop;
    const std::uint16_t envelopePosition = synth.envelopePosition;
    synth = SynthState{};
    synth.note = static_cast<std::uint8_t>(note);
    synth.waveformPosition = waveformPosition;
    synth.volumeSpeed = sound.volumeSpeed();
    synth.waveformSpeed = sound.waveformSpeed();
    synth.synthVolume = volume;
    synth.envelopeLoop = envelopeLoop;
    synth.envelopePosition = envelopePosition;
}

void synthRelease(TrackState& state) {
    state.synth.volumePosition = state.latchedDecay;
    state.synth.volumeWait = 0;
}

std::int32_t synthRate(Player&, int, TrackState& state) {
    // The volume and waveform programs run here once the synthsound runtime
    // is in place; until then a synthetic sound keeps the track's pitch.
    return state.frequency;
}

void synthResetErrors(Player& player) {
    player.synthErrorMarker() = 0;
}

} // namespace sx
