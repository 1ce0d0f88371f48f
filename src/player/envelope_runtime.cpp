/*
 * Runs a track's instrument envelopes tick by tick. startEnvelopes copies the instrument's shapes
 * and resets positions, fade and the tick count. Each stepEnvelopes call reads volume, panning,
 * pitch or filter, and auto-vibrato at the current positions, then advances every position by one
 * tick. releaseEnvelopes and fadeEnvelopes set flags that change how sustain and fade-out behave
 * on later steps. envelopePan and shiftedRate turn those values into a track pan and a playback
 * rate.
 */
#include "player/envelope_runtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sx {

namespace {

constexpr int kWaveScale = 256;       // vibrato waves run -256..256
constexpr int kPhases = 256;          // one vibrato cycle
constexpr int kUnitsPerHalfTone = 32; // pitch envelope units in 1/64 semitone
constexpr double kFinePerOctave = 256.0 * 64 * 12;

// One sine cycle, built before any audio thread runs.
const std::array<std::int16_t, kPhases> kSine = [] {
    std::array<std::int16_t, kPhases> table{};
    for (int i = 0; i < kPhases; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(kWaveScale * std::sin(2 * std::numbers::pi * i / kPhases)));
    return table;
}();

// The phase is a byte, 0..255, so the ramps span 256 down to -254 (RampDown) or -256 up to 254
// (RampUp).
int waveValue(TrackEnvelopes& track, VibratoWave wave) {
    const int phase = track.vibratoPhase;
    switch (wave) {
    case VibratoWave::Sine:
        break;
    case VibratoWave::Square:
        return phase < kPhases / 2 ? kWaveScale : -kWaveScale;
    case VibratoWave::RampDown:
        return kWaveScale - phase * 2;
    case VibratoWave::RampUp:
        return phase * 2 - kWaveScale;
    case VibratoWave::Random:
        // Each Random call advances the track's generator, and the value drawn is mapped into
        // -256..256 by taking it modulo 513.
        track.randomState = track.randomState * 1103515245u + 12345u;
        return static_cast<int>((track.randomState >> 16) % (2 * kWaveScale + 1)) - kWaveScale;
    }
    return kSine[static_cast<std::size_t>(phase)];
}

// Moves a position on by one tick. A held note stays on a sustain point,
// and a sustain loop's end (while held) or a loop's end, once reached, is
// replaced by the beginning: a loop from tick a to tick b repeats every
// b - a ticks, and b's own value is not heard (it is usually a's).
void advance(const Envelope& envelope, std::uint16_t& position, bool released) {
    // Envelopes that do not play keep their position unchanged.
    if (!envelope.plays()) return;
    const EnvelopeSpan& sustain = envelope.sustain();
    const bool held = sustain.on && !released;
    const std::uint16_t sustainEnd = envelope.point(sustain.end).tick;
    // A sustain of one point holds a held note there without moving.
    if (held && sustain.begin == sustain.end && position == sustainEnd) return;
    // The position never passes the last tick, so an envelope with no loop or sustain rests on its
    // final point.
    if (position < envelope.lastTick()) ++position;
    const EnvelopeSpan& loop = envelope.loop();
    // The jump is checked after the increment: with a loop from tick 4 to tick 10, position 9
    // becomes 10 and is at once set back to 4.
    if (held && sustain.begin != sustain.end && position == sustainEnd)
        position = envelope.point(sustain.begin).tick;
    else if (loop.on && position == envelope.point(loop.end).tick)
        position = envelope.point(loop.begin).tick;
}

std::uint16_t& positionOf(TrackEnvelopes& track, EnvelopeKind kind) {
    return track.position[static_cast<std::size_t>(kind)];
}

} // namespace

// When the instrument has no playing envelope, only active is cleared and the other fields keep
// their old values.
void startEnvelopes(TrackEnvelopes& track, const InstrumentEnvelopes& instrument) {
    track.active = instrument.plays();
    if (!track.active) return;
    track.shape = instrument;
    track.released = false;
    track.fading = false;
    track.fade = InstrumentEnvelopes::kFadeScale;
    track.ticks = 0;
    track.vibratoPhase = 0;
    track.position.fill(0);
}

// The result tells the caller whether a volume envelope will now govern the note's release.
bool releaseEnvelopes(TrackEnvelopes& track) {
    if (!track.active) return false;
    track.released = true;
    return track.shape.volume.plays();
}

bool fadeEnvelopes(TrackEnvelopes& track) {
    if (!track.active) return false;
    track.fading = true;
    return track.shape.volume.plays();
}

// The pitch envelope's position is left alone, and a tick beyond an envelope's end is clamped to
// its last tick.
void setEnvelopePosition(TrackEnvelopes& track, std::uint16_t tick) {
    if (!track.active) return;
    for (const EnvelopeKind kind : {EnvelopeKind::Volume, EnvelopeKind::Panning})
        positionOf(track, kind) = std::min(tick, track.shape.of(kind).lastTick());
}

namespace {

// The volume envelope stands on its last point for good: no loop brings it
// back and no sustain holds it there.
bool volumeEnded(const TrackEnvelopes& track) {
    const Envelope& volume = track.shape.volume;
    const bool held = volume.sustain().on && !track.released;
    return !volume.loop().on && !held &&
           track.position[static_cast<std::size_t>(EnvelopeKind::Volume)] == volume.lastTick();
}

} // namespace

EnvelopeTick stepEnvelopes(TrackEnvelopes& track) {
    EnvelopeTick tick;
    if (!track.active) return tick;
    const InstrumentEnvelopes& shape = track.shape;

    if (shape.volume.plays()) {
        // When the volume envelope has ended on a final value of 0, the tick is reported silent
        // and the step returns early, leaving positions and the tick count unchanged.
        if (shape.fadeAtEnd && volumeEnded(track)) {
            if (shape.volume.point(shape.volume.count() - 1).value == 0) {
                tick.silent = true;
                return tick;
            }
            track.fading = true;
        }
        const int value = shape.volume.fineValueAt(positionOf(track, EnvelopeKind::Volume));
        tick.volume = std::int64_t{value} * track.fade;
        // The volume uses the fade from before this tick's decrement, so silence is reported one
        // tick after fade reaches 0; with fade 100 and fadeOut 40, the fade runs 100, 60, 20, 0.
        if (track.released || track.fading) {
            tick.silent = track.fade == 0;
            track.fade = track.fade > shape.fadeOut ? track.fade - shape.fadeOut : 0;
        }
    }
    if (shape.panning.plays())
        tick.panning = shape.panning.fineValueAt(positionOf(track, EnvelopeKind::Panning));
    if (shape.pitch.plays()) {
        const int value = shape.pitch.fineValueAt(positionOf(track, EnvelopeKind::Pitch));
        if (shape.pitchIsFilter) {
            tick.filter = value;
            tick.filtering = true;
        } else {
            // Envelope values are scaled by 32 into the same units the auto-vibrato adds and
            // shiftedRate reads.
            tick.pitch = value * kUnitsPerHalfTone;
        }
    }
    if (const AutoVibrato& vibrato = shape.vibrato; vibrato.plays()) {
        std::int32_t shift = vibrato.depth * waveValue(track, vibrato.wave);
        // During the sweep the depth grows linearly: with sweep 8, tick 2 gets a quarter of the
        // full shift.
        if (vibrato.sweep != 0 && track.ticks < vibrato.sweep)
            shift = static_cast<std::int32_t>(std::int64_t{shift} * track.ticks / vibrato.sweep);
        tick.pitch += shift;
        // The byte wraps at 256, which is exactly one cycle of kPhases.
        track.vibratoPhase = static_cast<std::uint8_t>(track.vibratoPhase + vibrato.speed);
    }

    for (int kind = 0; kind < kEnvelopeKinds; ++kind) {
        const auto k = static_cast<EnvelopeKind>(kind);
        advance(shape.of(k), positionOf(track, k), track.released);
    }
    // The tick count saturates at UINT32_MAX and does not wrap back into the sweep.
    if (track.ticks < UINT32_MAX) ++track.ticks;
    return tick;
}

// The envelope moves the pan only within the room left on the track pan's side, so a track at ±16
// is never moved and a panning of 32 · kFine adds the whole room.
int envelopePan(int trackPan, int panning) {
    const int room = 16 - std::abs(trackPan);
    const int scale = 32 * Envelope::kFine;
    const int product = panning * room;
    // Rounded to the nearest step, the same way on both sides.
    const int shift = (product + (product >= 0 ? scale / 2 : -scale / 2)) / scale;
    return std::clamp(trackPan + shift, -16, 16);
}

std::int64_t shiftedRate(std::int64_t rate, std::int32_t pitch) {
    if (pitch == 0) return rate;
    // kFinePerOctave units make one octave, so a pitch of 196608 doubles the rate and -196608
    // halves it.
    return std::llround(static_cast<double>(rate) * std::exp2(pitch / kFinePerOctave));
}

} // namespace sx
