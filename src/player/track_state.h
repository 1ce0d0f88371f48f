#pragma once
// The player's per-track state, the live-note queue entries and the sample
// editor's preview request.

#include "player/envelope_runtime.h"

#include "model/cells.h"

#include <cstdint>

namespace sx {

class SampleData;

// Program positions, counters and waveform of a synthetic or hybrid sound on
// one track; the synthsound runtime owns their meaning.
struct SynthState {
    std::int32_t pitchBend = 0;
    std::uint32_t vibratoPhase = 0;
    std::uint32_t vibratoSpeed = 0;
    std::uint32_t vibratoDepth = 0;
    std::uint32_t vibratoWave = 0;
    std::uint32_t arpeggioStart = 0;
    std::uint32_t arpeggioPosition = 0;
    std::uint32_t volumePosition = 0;
    std::uint32_t waveformPosition = 0;
    std::uint32_t volumeWait = 0;
    std::uint32_t waveformWait = 0;
    std::int32_t volumeChange = 0;
    std::int32_t pitchChange = 0;
    std::uint32_t volumeSpeed = 0;
    std::uint32_t waveformSpeed = 0;
    std::int32_t volumeCounter = 0;
    std::int32_t waveformCounter = 0;
    std::uint32_t envelopeWave = 0;
    bool envelopeLoop = false;
    std::uint16_t envelopePosition = 0;
    std::int32_t synthVolume = 0;
    std::uint8_t note = 0;
};

namespace trackflag {
inline constexpr std::uint8_t PlayBackwards = 0x01; // command 2000: the next sample plays backwards
inline constexpr std::uint8_t KeepWaveform = 0x02;  // command 0E: keep the synth waveform position
inline constexpr std::uint8_t Release = 0x04;       // a note-off (0x80) was read
} // namespace trackflag

namespace trackstate {
inline constexpr std::int32_t Normal = 0;
// The line's note does not start at the trigger step and the voice is not
// updated this tick.
inline constexpr std::int32_t HeldOff = 2;
} // namespace trackstate

namespace soundkind {
inline constexpr std::uint32_t Sampled = 0;
inline constexpr std::uint32_t Synthetic = 1;
inline constexpr std::uint32_t Hybrid = 2;
} // namespace soundkind

struct TrackState {
    std::uint8_t currentNote = 0;
    std::uint32_t instrument = 0; // 0-based slot
    std::uint8_t volume = 0;      // 0..127
    std::int8_t midiChannel = 0;
    std::uint8_t midiNote = 0; // note + 1; 0 none; 0xFF released or untracked
    std::uint8_t flags = 0;
    std::uint32_t midiPort = 0;
    std::int32_t holdCounter = -1; // ticks before release; -1 never
    std::uint32_t hold = 0;
    std::uint32_t decay = 0;
    std::uint32_t latchedDecay = 0;
    std::uint32_t fadeStep = 0; // volume units off per tick; 0 no fade
    std::int32_t transpose = 0;
    std::int32_t finetune = 0;
    std::int32_t arpeggioOffset = 0; // Hz for this tick only
    std::int32_t pitchOffset = 0;    // Hz for this tick only
    std::uint32_t startOffset = 0;   // bytes
    std::uint8_t lineNote = 0;
    std::int32_t state = trackstate::Normal;
    std::int32_t frequency = 0;
    std::int32_t portamentoTarget = 0;
    std::uint16_t portamentoSpeed = 0;
    std::int32_t sweepTarget = 0;
    std::uint16_t sweepSpeed = 0;
    std::int32_t sweepValue = 0;
    std::uint8_t vibratoShift = 0;
    std::uint8_t vibratoSpeed = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t volumeOverride = 0; // value + 1 used once at the next voice update
    std::uint16_t vibratoPhase = 0;
    bool midiInstrument = false;
    std::uint32_t soundKind = soundkind::Sampled;
    SynthState synth;
    TrackEnvelopes envelopes; // the sounding note's instrument envelopes

    // A MIDI note 1..128 is sounding on this track.
    [[nodiscard]] bool midiNoteSounding() const { return midiNote >= 1 && midiNote <= 128; }
};

// A line note: the cell's note, or 0 for a note-off and invalid values.
inline std::uint8_t lineNoteOf(std::uint8_t note) {
    if (note > 0x7F && (note < note::Default || note > note::Rate44k)) return 0;
    return note;
}

struct LiveNote {
    std::uint8_t note = 0; // 0 marks a free entry
    std::uint32_t instrument = 0;
    std::uint32_t track = 0;
};

struct PreviewRequest {
    std::uint32_t track = 0;
    const SampleData* sample = nullptr;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool loop = false;
};

} // namespace sx
