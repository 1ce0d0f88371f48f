/*
 * Turns the 112-byte envelope part of a FastTracker 2 instrument header into the model's
 * envelopes, fade-out and auto-vibrato. The region holds 12 volume points, then 12 panning points,
 * then single bytes for the counts, sustain and loop points, type flags and vibrato settings, and
 * finally a 16-bit fade-out. parseEnvelope reads each envelope with its own field bytes, and
 * panning values are shifted so that 32 becomes the centre at zero.
 */
#include "files/import/xm_envelopes.h"

#include "files/import/import_support.h"

#include <algorithm>
#include <array>

namespace sx {

namespace {

constexpr int kXmPoints = 12;
constexpr std::size_t kPointBytes = 4;
constexpr std::size_t kPanningPoints = kXmPoints * kPointBytes; // after the volume points
// This is offset 96; the 16 field bytes from here bring the region to 112, and field() offsets
// count from it.
constexpr std::size_t kCounts = 2 * kXmPoints * kPointBytes;    // then the fields below
constexpr int kPanningCentre = 32;
constexpr std::uint8_t kOn = 0x01, kSustain = 0x02, kLoop = 0x04;
// FastTracker fades from 32768; we fade from 65536.
constexpr std::uint32_t kFadeFactor = InstrumentEnvelopes::kFadeScale / 32768;

// One envelope: its points at `points`, its count, sustain point, loop
// points and type byte.
void parseEnvelope(Envelope& envelope, std::span<const std::uint8_t> points, std::uint8_t count,
                   std::uint8_t sustain, std::uint8_t loopStart, std::uint8_t loopEnd,
                   std::uint8_t type, int centre) {
    std::array<EnvelopePoint, kXmPoints> read{};
    // A count above 12 keeps only 12 points.
    const int n = std::min<int>(count, kXmPoints);
    for (int i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kPointBytes;
        // Each point is a 16-bit tick followed by a 16-bit value. The value is capped at 255
        // before the centre is subtracted, so panning 64 becomes 32 and volume 64 stays 64.
        const int value = std::min<int>(le16At(points, at + 2), 255) - centre;
        read[static_cast<std::size_t>(i)] = {
            le16At(points, at), static_cast<std::int8_t>(std::clamp(value, -128, 127))};
    }
    envelope.setPoints(std::span(read.data(), static_cast<std::size_t>(n)));
    // An envelope with no points stays off whatever its type flags say.
    envelope.setOn((type & kOn) != 0 && n > 0);
    envelope.setSustain({(type & kSustain) != 0 && n > 0, sustain, sustain});
    envelope.setLoop({(type & kLoop) != 0 && n > 0, loopStart, loopEnd});
}

// Type 0 and any type above 3 give a sine.
VibratoWave vibratoWave(std::uint8_t type) {
    switch (type) {
    case 1:
        return VibratoWave::Square;
    case 2:
        return VibratoWave::RampDown;
    case 3:
        return VibratoWave::RampUp;
    default:
        return VibratoWave::Sine;
    }
}

} // namespace

InstrumentEnvelopes parseXmEnvelopes(std::span<const std::uint8_t> region) {
    InstrumentEnvelopes envelopes;
    // The envelopes keep their defaults when the region is short.
    if (region.size() < kXmEnvelopeBytes) return envelopes;
    const auto field = [&](std::size_t at) { return region[kCounts + at]; };
    parseEnvelope(envelopes.volume, region.first(kPanningPoints), field(0), field(2), field(3),
                  field(4), field(8), 0);
    parseEnvelope(envelopes.panning, region.subspan(kPanningPoints, kPanningPoints), field(1),
                  field(5), field(6), field(7), field(9), kPanningCentre);
    envelopes.vibrato.wave = vibratoWave(field(10));
    envelopes.vibrato.sweep = field(11);
    envelopes.vibrato.depth = field(12);
    envelopes.vibrato.speed = field(13);
    // The field is scaled by kFadeFactor and capped at 0xFFFF so that it fits 16 bits.
    envelopes.fadeOut = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(std::uint32_t{le16At(region, kCounts + 14)} * kFadeFactor, 0xFFFF));
    return envelopes;
}

} // namespace sx
