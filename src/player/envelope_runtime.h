#pragma once
// Instrument envelopes as a track plays them: the note's copy of its
// instrument's envelopes, where each stands, whether the note was released,
// the fade and the auto-vibrato's phase. Started by the note, stepped once
// per tick by the voice update, on the audio thread: nothing here
// allocates or locks.
//
// Each tick a note uses the values at its envelopes' positions, then every
// position moves on one tick, up to the last point: a held note stays on a
// sustain point; a position that reaches a sustain loop's end (while held)
// or a loop's end goes to its beginning instead. A release lets every
// envelope leave its sustain; when the volume envelope is on, the note
// then fades by the fade-out each tick and stops at silence. A fade (a
// new-note or duplicate action) fades the note the same way without
// releasing it. An instrument that asks for it (fadeAtEnd) starts the fade
// when its volume envelope has reached its last point for good, and ends
// the note there when that point is 0.

#include "model/envelope.h"

#include <cstdint>

namespace sx {

struct TrackEnvelopes {
    InstrumentEnvelopes shape; // the instrument's, as the note started
    bool active = false;       // the note plays some of it
    bool released = false;
    bool fading = false; // fading out without a release
    std::uint32_t fade = InstrumentEnvelopes::kFadeScale;
    std::uint32_t ticks = 0; // since the note started (the vibrato's sweep)
    std::uint8_t vibratoPhase = 0;
    std::uint32_t randomState = 1;
    std::array<std::uint16_t, kEnvelopeKinds> position{};
};

// What the envelopes make of one tick of a note.
struct EnvelopeTick {
    // Volume as a fraction of kVolumeScale (the volume envelope and the fade).
    static constexpr std::int64_t kVolumeScale =
        std::int64_t{64} * Envelope::kFine * InstrumentEnvelopes::kFadeScale;
    std::int64_t volume = kVolumeScale;
    // The panning envelope, -32..32 in 1/256 units.
    int panning = 0;
    // Pitch shift in 1/256 of a 1/64 semitone (pitch envelope and vibrato).
    std::int32_t pitch = 0;
    // A pitch envelope that moves the filter (pitchIsFilter): its value,
    // -32..32 in 1/256 units, and whether there is one.
    int filter = 0;
    bool filtering = false;
    // The fade has reached silence: the note is over.
    bool silent = false;
};

// A note of an instrument starts (or restarts).
void startEnvelopes(TrackEnvelopes& track, const InstrumentEnvelopes& instrument);
// The note is released. True when its volume envelope carries it on (so
// the release does not cut it).
bool releaseEnvelopes(TrackEnvelopes& track);
// The note fades out by its fade-out from now on, its envelopes going on
// as they were. True when its volume envelope carries the fade (else the
// fade-out has nothing to act on).
bool fadeEnvelopes(TrackEnvelopes& track);
// Command 43: the volume and panning envelopes go on from `tick` (at most
// their last point's).
void setEnvelopePosition(TrackEnvelopes& track, std::uint16_t tick);
// This tick's values; the positions move on for the next tick.
EnvelopeTick stepEnvelopes(TrackEnvelopes& track);

// The track's pan (-16..16) moved by a panning envelope value (1/256 units of
// -32..32). The envelope swings the pan by at most the distance to the
// nearer side, so it never leaves the range: from the middle, ±32 reach
// the hard sides; from a pan of 8, the swing is ±8 (0 to 16).
[[nodiscard]] int envelopePan(int trackPan, int panning);
// A rate shifted by a pitch in 1/256 of a 1/64 semitone.
[[nodiscard]] std::int64_t shiftedRate(std::int64_t rate, std::int32_t pitch);

} // namespace sx
