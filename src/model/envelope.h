#pragma once
// Instrument envelopes: a volume, a panning and a pitch envelope (points of
// tick and value, each with an on switch, a sustain and a loop), the
// fade-out a note takes after its release, and the auto-vibrato. An
// instrument without them (every instrument of a file in the classic
// layout) plays exactly as it always did.
//
// Values: volume 0..64 (64 leaves the note's volume as it is), panning
// -32..32 (0 leaves the track's pan), pitch -32..32 half semitones. Ticks
// count player ticks from the note's start.

#include <array>
#include <cstdint>
#include <span>

namespace sx {

enum class EnvelopeKind : std::uint8_t { Volume = 0, Panning = 1, Pitch = 2 };
inline constexpr int kEnvelopeKinds = 3;

struct EnvelopePoint {
    std::uint16_t tick = 0;
    std::int8_t value = 0;
    bool operator==(const EnvelopePoint&) const = default;
};

// A sustain or a loop: from point `begin` to point `end` (the same point for
// a sustain point).
struct EnvelopeSpan {
    bool on = false;
    std::uint8_t begin = 0;
    std::uint8_t end = 0;
    bool operator==(const EnvelopeSpan&) const = default;
};

class Envelope {
public:
    static constexpr int kMaxPoints = 25;
    // Values are interpolated in 1/256 of a unit.
    static constexpr int kFine = 256;

    explicit Envelope(EnvelopeKind kind = EnvelopeKind::Volume) : kind_(kind) {}

    [[nodiscard]] EnvelopeKind kind() const { return kind_; }
    [[nodiscard]] int minValue() const { return kind_ == EnvelopeKind::Volume ? 0 : -32; }
    [[nodiscard]] int maxValue() const { return kind_ == EnvelopeKind::Volume ? 64 : 32; }
    // The value that changes nothing: full volume, the track's pan, no shift.
    [[nodiscard]] int neutralValue() const { return kind_ == EnvelopeKind::Volume ? 64 : 0; }

    [[nodiscard]] bool on() const { return on_; }
    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] std::span<const EnvelopePoint> points() const {
        return {points_.data(), static_cast<std::size_t>(count_)};
    }
    [[nodiscard]] const EnvelopePoint& point(int index) const {
        return points_[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] const EnvelopeSpan& sustain() const { return sustain_; }
    [[nodiscard]] const EnvelopeSpan& loop() const { return loop_; }
    [[nodiscard]] std::uint16_t lastTick() const {
        return count_ > 0 ? points_[static_cast<std::size_t>(count_ - 1)].tick : 0;
    }
    // Whether it shapes anything when played: on, with a point.
    [[nodiscard]] bool plays() const { return on_ && count_ > 0; }
    // Off, no points, no sustain, no loop.
    [[nodiscard]] bool isDefault() const { return *this == Envelope(kind_); }

    void setOn(bool on) { on_ = on; }
    // Takes at most kMaxPoints points. Values are clamped to the kind's
    // range; a tick not above the one before becomes that tick + 1, and
    // points pushed past the last tick there is are dropped. The sustain
    // and loop are then kept on points that exist.
    void setPoints(std::span<const EnvelopePoint> points);
    // Begin and end are clamped to the points (end not before begin); with
    // no points a span cannot be on.
    void setSustain(EnvelopeSpan span);
    void setLoop(EnvelopeSpan span);

    // The value at a tick in 1/256 units, interpolated linearly between the
    // points; before the first point its value, after the last the last
    // value; the neutral value when there are no points.
    [[nodiscard]] int fineValueAt(std::uint32_t tick) const;

    bool operator==(const Envelope&) const = default;

private:
    [[nodiscard]] EnvelopeSpan fitted(EnvelopeSpan span) const;

    EnvelopeKind kind_;
    bool on_ = false;
    std::uint8_t count_ = 0;
    EnvelopeSpan sustain_;
    EnvelopeSpan loop_;
    std::array<EnvelopePoint, kMaxPoints> points_{};
};

enum class VibratoWave : std::uint8_t {
    Sine = 0,
    Square = 1,
    RampDown = 2,
    RampUp = 3,
    Random = 4
};
inline constexpr int kVibratoWaves = 5;

// The auto-vibrato every note of the instrument gets: `depth` in 1/64
// semitone (the greatest shift up and down), `speed` in 1/256 of a cycle per
// tick, `sweep` the ticks it takes from the note's start to reach the full
// depth (0: at once).
struct AutoVibrato {
    VibratoWave wave = VibratoWave::Sine;
    std::uint8_t depth = 0;
    std::uint8_t speed = 0;
    std::uint16_t sweep = 0;

    [[nodiscard]] bool plays() const { return depth != 0 && speed != 0; }
    bool operator==(const AutoVibrato&) const = default;
};

struct InstrumentEnvelopes {
    // Fade-out steps are taken off a full scale of kFadeScale.
    static constexpr std::uint32_t kFadeScale = 65536;

    Envelope volume{EnvelopeKind::Volume};
    Envelope panning{EnvelopeKind::Panning};
    Envelope pitch{EnvelopeKind::Pitch};
    // What a released note with its volume envelope on loses each tick, of
    // kFadeScale; 0 does not fade.
    std::uint16_t fadeOut = 0;
    AutoVibrato vibrato;
    // A volume envelope that reaches its last point (no loop holding it, no
    // sustain while held) starts the fade-out there, and a last point of 0
    // ends the note: Impulse Tracker's instruments play so.
    bool fadeAtEnd = false;
    // The pitch envelope moves the note's filter cutoff instead of its pitch
    // (its top leaves the cutoff as set, its middle halves it, its bottom
    // closes the filter).
    bool pitchIsFilter = false;

    [[nodiscard]] Envelope& of(EnvelopeKind kind);
    [[nodiscard]] const Envelope& of(EnvelopeKind kind) const;
    // Whether a note of the instrument plays any of it.
    [[nodiscard]] bool plays() const {
        return volume.plays() || panning.plays() || pitch.plays() || vibrato.plays();
    }
    // Nothing set at all (what files in the classic layout give).
    [[nodiscard]] bool isDefault() const { return *this == InstrumentEnvelopes{}; }
    bool operator==(const InstrumentEnvelopes&) const = default;
};

} // namespace sx
