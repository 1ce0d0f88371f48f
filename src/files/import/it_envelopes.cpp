/*
 * Reads Impulse Tracker instrument headers into per-instrument envelopes, note behaviour and the
 * set of samples each instrument's note map plays, then copies them onto the slots that hold those
 * samples. readItEnvelopes parses each header with parseInstrument, which uses parseEnvelope for
 * the three envelopes and parseBehaviour for the new-note, duplicate and filter bytes.
 * applyItEnvelopes then gives each slot the data of the first instrument that maps to it. It keeps
 * the slot's existing auto-vibrato, which comes from the sample headers through itSampleVibrato.
 * Because of this, the vibrato must already be set when it runs.
 */
#include "files/import/it_envelopes.h"

#include "files/import/import_support.h"
#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>

namespace sx {

namespace {

// The pitch envelope starts at 468 and takes 82 bytes, so the header ends at 550.
constexpr std::uint64_t kHeaderBytes = 550; // through the pitch envelope
constexpr std::size_t kFadeOut = 20;
constexpr std::size_t kNewNoteAction = 0x11, kDuplicateCheck = 0x12, kDuplicateAction = 0x13;
constexpr std::size_t kFilterCutoff = 0x3A, kFilterResonance = 0x3B;
constexpr std::uint8_t kFilterValueSet = 0x80;
constexpr std::size_t kNoteMap = 64;
constexpr int kMapNotes = 120;
// Each envelope block is 82 bytes: six bytes of flags, count and loop/sustain bounds, then 25
// three-byte points.
constexpr std::size_t kEnvelopeAt[kEnvelopeKinds] = {304, 386, 468}; // volume, panning, pitch
constexpr std::size_t kPointsAt = 6;
constexpr std::size_t kPointBytes = 3;
constexpr int kItPoints = 25;
constexpr std::uint8_t kOn = 0x01, kLoop = 0x02, kSustainLoop = 0x04, kFilter = 0x80;
constexpr std::uint32_t kItFadeScale = 1024;
constexpr std::uint32_t kFadeFactor = InstrumentEnvelopes::kFadeScale / kItFadeScale;

void parseEnvelope(Envelope& envelope, std::span<const std::uint8_t> bytes) {
    const std::uint8_t flags = bytes[0];
    std::array<EnvelopePoint, kItPoints> points{};
    // A stored point count above 25 is cut to 25, so at most the 81 bytes after the block's start
    // are read.
    const int count = std::min<int>(bytes[1], kItPoints);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = kPointsAt + static_cast<std::size_t>(i) * kPointBytes;
        // A point is a value byte followed by a little-endian 16-bit tick. Point i starts at 6 +
        // 3i, so point 24 ends at byte 80.
        points[static_cast<std::size_t>(i)] = {le16At(bytes, at + 1),
                                               static_cast<std::int8_t>(bytes[at])};
    }
    envelope.setPoints(std::span(points.data(), static_cast<std::size_t>(count)));
    // An envelope with no points is never on and never loops, whatever its flag bits say.
    envelope.setOn((flags & kOn) != 0 && count > 0);
    envelope.setLoop({(flags & kLoop) != 0 && count > 0, bytes[2], bytes[3]});
    envelope.setSustain({(flags & kSustainLoop) != 0 && count > 0, bytes[4], bytes[5]});
}

NoteBehaviour parseBehaviour(std::span<const std::uint8_t> header, int number) {
    NoteBehaviour behaviour;
    // Codes outside the enumeration keep the NoteBehaviour default rather than being cast to an
    // unknown value.
    if (header[kNewNoteAction] < kNewNoteActions)
        behaviour.newNote = static_cast<NewNoteAction>(header[kNewNoteAction]);
    if (header[kDuplicateCheck] < kDuplicateChecks)
        behaviour.duplicateCheck = static_cast<DuplicateCheck>(header[kDuplicateCheck]);
    if (header[kDuplicateAction] < kDuplicateActions)
        behaviour.duplicateAction = static_cast<DuplicateAction>(header[kDuplicateAction]);
    // Each instrument is its own group, numbered from 1.
    behaviour.group = static_cast<std::uint8_t>(number);
    // Bit 7 says the value is set: a note of the instrument starts with it.
    const auto filterValue = [&](std::size_t at) {
        const std::uint8_t value = header[at];
        // For example, 0xC0 has bit 7 set and gives 64, while 0x40 without bit 7 gives
        // kFilterUnset.
        return (value & kFilterValueSet) != 0 ? static_cast<std::uint8_t>(value & 0x7F)
                                              : NoteBehaviour::kFilterUnset;
    };
    behaviour.filterCutoff = filterValue(kFilterCutoff);
    behaviour.filterResonance = filterValue(kFilterResonance);
    return behaviour;
}

ItInstrumentEnvelopes parseInstrument(std::span<const std::uint8_t> header, int number) {
    ItInstrumentEnvelopes instrument;
    InstrumentEnvelopes& envelopes = instrument.envelopes;
    for (int kind = 0; kind < kEnvelopeKinds; ++kind)
        parseEnvelope(envelopes.of(static_cast<EnvelopeKind>(kind)),
                      header.subspan(kEnvelopeAt[kind]));
    // The pitch envelope drives the filter only when its flag byte has bit 7 set and the envelope
    // actually plays.
    envelopes.pitchIsFilter = (header[kEnvelopeAt[2]] & kFilter) != 0 && envelopes.pitch.plays();
    instrument.behaviour = parseBehaviour(header, number);
    // The stored fade-out is capped at 1024 and then scaled. 1024 × 64 = 65536 is clamped to
    // 65535, and 16 gives 1024.
    const std::uint32_t fade = std::min<std::uint32_t>(le16At(header, kFadeOut), kItFadeScale);
    envelopes.fadeOut =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(fade * kFadeFactor, 0xFFFF));
    // This check runs after the volume envelope is parsed, so only an instrument without a playing
    // one gets the flat point at volume 64 with a sustain on it.
    if (envelopes.fadeOut != 0 && !envelopes.volume.plays()) {
        const EnvelopePoint flat{0, 64};
        envelopes.volume.setPoints(std::span(&flat, 1));
        envelopes.volume.setOn(true);
        envelopes.volume.setSustain({true, 0, 0});
        envelopes.volume.setLoop({});
    }
    // This reads the volume envelope after the flat one may have been added, so a fade-out always
    // leads to fadeAtEnd.
    envelopes.fadeAtEnd = envelopes.volume.plays();
    for (int note = 0; note < kMapNotes; ++note) {
        // The note map holds 120 pairs starting at byte 64, each a note followed by a sample
        // number. Sample 0 and numbers past the slots mark nothing.
        const std::uint8_t sample = header[kNoteMap + static_cast<std::size_t>(note) * 2 + 1];
        if (sample >= 1 && sample <= Module::kSlots) instrument.samples[sample - 1u] = true;
    }
    return instrument;
}

} // namespace

std::vector<ItInstrumentEnvelopes> readItEnvelopes(ModuleFile& file,
                                                   const std::vector<std::uint32_t>& offsets) {
    std::vector<ItInstrumentEnvelopes> instruments;
    // Instruments past the slot count are not read.
    const std::size_t count = std::min<std::size_t>(offsets.size(), Module::kSlots);
    for (std::size_t i = 0; i < count; ++i) {
        // An offset of zero or one past the file's end means there is no instrument at that
        // position.
        if (offsets[i] == 0 || offsets[i] >= file.size()) continue;
        file.seek(offsets[i]);
        const std::vector<std::uint8_t> header = readUpTo(file, kHeaderBytes);
        if (header.size() < kHeaderBytes) continue;
        // Skipped instruments leave no entry, so the group number comes from the table position i
        // + 1, not from the vector's length.
        instruments.push_back(parseInstrument(header, static_cast<int>(i) + 1));
    }
    return instruments;
}

void applyItEnvelopes(Module& module, const std::vector<ItInstrumentEnvelopes>& instruments) {
    std::array<bool, Module::kSlots> given{};
    for (const ItInstrumentEnvelopes& instrument : instruments) {
        for (int slot = 0; slot < Module::kSlots; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            // The given array makes the first instrument in file order win for a slot. Later
            // instruments that map the same sample leave it unchanged.
            if (!instrument.samples[index] || given[index]) continue;
            given[index] = true;
            InstrumentEnvelopes envelopes = instrument.envelopes;
            // The copy takes the slot's current vibrato, so the sample header's auto-vibrato
            // survives the overwrite.
            envelopes.vibrato = module.instrument(slot).envelopes().vibrato;
            module.instrument(slot).setEnvelopes(envelopes);
            module.instrument(slot).setNoteBehaviour(instrument.behaviour);
        }
    }
}

AutoVibrato itSampleVibrato(std::span<const std::uint8_t, 4> bytes) {
    AutoVibrato vibrato;
    vibrato.speed = bytes[0];
    vibrato.depth = bytes[1];
    const std::uint8_t rate = bytes[2];
    switch (bytes[3]) {
    case 1:
        vibrato.wave = VibratoWave::RampDown;
        break;
    case 2:
        vibrato.wave = VibratoWave::Square;
        break;
    case 3:
        vibrato.wave = VibratoWave::Random;
        break;
    // Type 0 and any value above 3 both give a sine wave.
    default:
        vibrato.wave = VibratoWave::Sine;
        break;
    }
    // Rate 0 leaves the sweep at its default.
    if (rate != 0) {
        // This rounds up depth × 256 / rate. For example, depth 32 at rate 4 gives (8192 + 3) / 4
        // = 2048 ticks, and depth 1 at rate 3 gives 86.
        const std::uint32_t ticks = (std::uint32_t{vibrato.depth} * 256 + rate - 1) / rate;
        vibrato.sweep = static_cast<std::uint16_t>(std::min<std::uint32_t>(ticks, 0xFFFF));
    }
    return vibrato;
}

} // namespace sx
