/*
 * Saves and loads a table of per-instrument envelopes and note behaviour. writeInstrumentEnvelopes
 * picks the saved slots whose envelopes or behaviour differ from the defaults. It writes a magic,
 * version and count header, then one length-prefixed record per slot through writeRecord and
 * writeBehaviour. readInstrumentEnvelopes parses the whole table through readTable, readEnvelope
 * and readBehaviour into a vector first. It changes the module only if that parse finished without
 * SX_EOF, so a damaged table leaves every instrument untouched. Each record's length word lets a
 * reader skip trailing bytes it does not know and accept records that stop before the behaviour
 * bytes.
 */
#include "files/envelope_chunk.h"

#include "files/module_format.h"
#include "files/module_reader_context.h"
#include "files/module_writer_parts.h"
#include "model/module.h"

#include <vector>

namespace sx {

namespace {

constexpr std::uint32_t kMagic = 0x5358454E; // "SXEN"
constexpr std::uint16_t kLayoutVersion = 1;
// Slot 1 + count 1 + fade-out 2 + wave, depth, speed and pad 4 + sweep 2 gives 10 bytes.
constexpr std::uint16_t kRecordFields = 10; // after the length word, before the envelopes
constexpr std::uint16_t kEnvelopeFields = 8;
constexpr std::uint16_t kPointBytes = 4;
constexpr std::uint16_t kBehaviourFields = 8;
constexpr std::uint8_t kFlagFadeAtEnd = 0x01, kFlagPitchIsFilter = 0x02;
constexpr std::uint8_t kFlagOn = 0x01, kFlagSustain = 0x02, kFlagLoop = 0x04;
// readEnvelope's point buffer is this size, so any count byte fits in it.
constexpr int kMostPointsStored = 255; // what the count byte can say

std::uint8_t flagsOf(const Envelope& envelope) {
    std::uint8_t flags = 0;
    if (envelope.on()) flags |= kFlagOn;
    if (envelope.sustain().on) flags |= kFlagSustain;
    if (envelope.loop().on) flags |= kFlagLoop;
    return flags;
}

// The length counts the bytes after the length word: 10 fixed, 8 of behaviour, and for each
// envelope 8 plus 4 per point. An envelope with 5 points adds 28.
std::uint16_t recordLength(const InstrumentEnvelopes& envelopes) {
    std::uint32_t length = kRecordFields + kBehaviourFields;
    for (int kind = 0; kind < kEnvelopeKinds; ++kind)
        length +=
            kEnvelopeFields + kPointBytes * envelopes.of(static_cast<EnvelopeKind>(kind)).count();
    return static_cast<std::uint16_t>(length);
}

// This writes eight bytes, in the order that readBehaviour reads them back and that
// kBehaviourFields counts.
void writeBehaviour(ModuleFile& f, const NoteBehaviour& behaviour,
                    const InstrumentEnvelopes& envelopes) {
    f.writeU8(static_cast<std::uint8_t>(behaviour.newNote));
    f.writeU8(static_cast<std::uint8_t>(behaviour.duplicateCheck));
    f.writeU8(static_cast<std::uint8_t>(behaviour.duplicateAction));
    f.writeU8(behaviour.group);
    f.writeU8(behaviour.filterCutoff);
    f.writeU8(behaviour.filterResonance);
    std::uint8_t flags = 0;
    if (envelopes.fadeAtEnd) flags |= kFlagFadeAtEnd;
    if (envelopes.pitchIsFilter) flags |= kFlagPitchIsFilter;
    f.writeU8(flags);
    f.writeU8(0);
}

// Values beyond a field's range read as its default.
NoteBehaviour readBehaviour(ModuleFile& f, InstrumentEnvelopes& envelopes) {
    NoteBehaviour behaviour;
    const std::uint8_t newNote = f.readU8();
    const std::uint8_t check = f.readU8();
    const std::uint8_t action = f.readU8();
    // A byte out of range leaves the default-constructed value in place.
    if (newNote < kNewNoteActions) behaviour.newNote = static_cast<NewNoteAction>(newNote);
    if (check < kDuplicateChecks) behaviour.duplicateCheck = static_cast<DuplicateCheck>(check);
    if (action < kDuplicateActions)
        behaviour.duplicateAction = static_cast<DuplicateAction>(action);
    behaviour.group = f.readU8();
    const auto filterValue = [&] {
        const std::uint8_t value = f.readU8();
        return value <= NoteBehaviour::kFilterMax ? value : NoteBehaviour::kFilterUnset;
    };
    behaviour.filterCutoff = filterValue();
    behaviour.filterResonance = filterValue();
    const std::uint8_t flags = f.readU8();
    envelopes.fadeAtEnd = (flags & kFlagFadeAtEnd) != 0;
    envelopes.pitchIsFilter = (flags & kFlagPitchIsFilter) != 0;
    // This pad byte brings the bytes read to kBehaviourFields.
    f.readU8();
    return behaviour;
}

// The fields are written in the order readTable and readEnvelope read them. The envelope count
// written is always kEnvelopeKinds.
void writeRecord(FileWriter& w, int slot, const Instrument& instrument) {
    const InstrumentEnvelopes& envelopes = instrument.envelopes();
    ModuleFile& f = w.file;
    f.writeU16(recordLength(envelopes));
    f.writeU8(static_cast<std::uint8_t>(slot));
    f.writeU8(kEnvelopeKinds);
    f.writeU16(envelopes.fadeOut);
    f.writeU8(static_cast<std::uint8_t>(envelopes.vibrato.wave));
    f.writeU8(envelopes.vibrato.depth);
    f.writeU8(envelopes.vibrato.speed);
    f.writeU8(0);
    f.writeU16(envelopes.vibrato.sweep);
    for (int kind = 0; kind < kEnvelopeKinds; ++kind) {
        const Envelope& envelope = envelopes.of(static_cast<EnvelopeKind>(kind));
        f.writeU8(static_cast<std::uint8_t>(kind));
        f.writeU8(flagsOf(envelope));
        f.writeU8(envelope.sustain().begin);
        f.writeU8(envelope.sustain().end);
        f.writeU8(envelope.loop().begin);
        f.writeU8(envelope.loop().end);
        // The point count goes out as one byte.
        f.writeU8(static_cast<std::uint8_t>(envelope.count()));
        f.writeU8(0);
        for (const EnvelopePoint& point : envelope.points()) {
            f.writeU16(point.tick);
            // The value is stored as one byte and read back with readS8.
            f.writeU8(static_cast<std::uint8_t>(point.value));
            f.writeU8(0);
        }
    }
    writeBehaviour(f, instrument.noteBehaviour(), envelopes);
}

// Reads one envelope of a record holding `left` more bytes; returns the
// bytes it took.
std::uint32_t readEnvelope(ReadContext& c, InstrumentEnvelopes& envelopes, std::uint32_t left) {
    // The fixed fields are checked before they are read, and the whole size once the count is
    // known. Either SX_EOF reaches readInstrumentEnvelopes, which drops the whole table.
    if (left < kEnvelopeFields) throw SX_EOF{};
    const std::uint8_t kind = c.file.readU8();
    const std::uint8_t flags = c.file.readU8();
    const std::uint8_t sustainBegin = c.file.readU8();
    const std::uint8_t sustainEnd = c.file.readU8();
    const std::uint8_t loopBegin = c.file.readU8();
    const std::uint8_t loopEnd = c.file.readU8();
    const std::uint8_t count = c.file.readU8();
    c.file.readU8();
    // A count of 5 gives 8 + 4 × 5 = 28 bytes.
    const std::uint32_t size = kEnvelopeFields + std::uint32_t{kPointBytes} * count;
    if (size > left) throw SX_EOF{};
    // Points are read before the kind is checked, so an unknown kind's bytes are still used up.
    std::array<EnvelopePoint, kMostPointsStored> points{};
    for (int i = 0; i < count; ++i) {
        points[static_cast<std::size_t>(i)].tick = c.file.readU16();
        points[static_cast<std::size_t>(i)].value = c.file.readS8();
        c.file.readU8();
    }
    if (kind >= kEnvelopeKinds) return size; // a kind of a later version
    Envelope& envelope = envelopes.of(static_cast<EnvelopeKind>(kind));
    envelope.setPoints(std::span(points.data(), count));
    envelope.setOn((flags & kFlagOn) != 0);
    envelope.setSustain({(flags & kFlagSustain) != 0, sustainBegin, sustainEnd});
    envelope.setLoop({(flags & kFlagLoop) != 0, loopBegin, loopEnd});
    return size;
}

} // namespace

namespace {

// Holds one parsed record until the whole table has been read.
struct SlotEnvelopes {
    std::uint8_t slot;
    InstrumentEnvelopes envelopes;
    NoteBehaviour behaviour;
};

// The table's records, all or none: a table that does not hold what it
// says throws SX_EOF.
std::vector<SlotEnvelopes> readTable(ReadContext& c, std::uint32_t offset) {
    c.seekInside(offset);
    c.need(8);
    const std::uint32_t magic = c.file.readU32();
    const std::uint16_t version = c.file.readU16();
    const std::uint16_t records = c.file.readU16();
    // A wrong magic or version yields an empty table without throwing, so the module's instruments
    // stay as they were.
    if (magic != kMagic || version != kLayoutVersion) {
        c.warnings.add(srx::kWarnUnknownInformation);
        return {};
    }
    std::vector<SlotEnvelopes> table;
    for (std::uint16_t record = 0; record < records; ++record) {
        c.charge(ReadContext::kStepCost + sizeof(InstrumentEnvelopes));
        const std::uint16_t length = c.file.readU16();
        c.need(length);
        const std::uint64_t start = c.file.tell();
        // A length below 10 cannot hold the fixed fields read next.
        if (length < kRecordFields) throw SX_EOF{};
        const std::uint8_t slot = c.file.readU8();
        const std::uint8_t envelopeCount = c.file.readU8();
        InstrumentEnvelopes envelopes;
        envelopes.fadeOut = c.file.readU16();
        const std::uint8_t wave = c.file.readU8();
        envelopes.vibrato.wave =
            wave < kVibratoWaves ? static_cast<VibratoWave>(wave) : VibratoWave::Sine;
        envelopes.vibrato.depth = c.file.readU8();
        envelopes.vibrato.speed = c.file.readU8();
        c.file.readU8();
        envelopes.vibrato.sweep = c.file.readU16();
        std::uint32_t used = kRecordFields;
        for (int i = 0; i < envelopeCount; ++i)
            used += readEnvelope(c, envelopes, length - used);
        NoteBehaviour behaviour;
        // A record that ends before the behaviour keeps the default NoteBehaviour, and the two
        // envelope flags keep their defaults.
        if (length - used >= kBehaviourFields) behaviour = readBehaviour(c.file, envelopes);
        c.file.seek(start + length); // past what a later version added
        // Slots outside the module are read and dropped. A slot that appears twice is kept both
        // times.
        if (slot < Module::kSlots) table.push_back({slot, envelopes, behaviour});
    }
    return table;
}

} // namespace

void readInstrumentEnvelopes(ReadContext& c, Module& module, std::uint32_t offset) {
    std::vector<SlotEnvelopes> table;
    // Only SX_EOF is caught here; any other exception leaves this function.
    try {
        table = readTable(c, offset);
    } catch (const SX_EOF&) {
        // The module is whole without its envelopes, as a reader that does
        // not know the table loads it.
        c.warnings.add(srx::kWarnDamagedEnvelopes);
        return;
    }
    // Records are applied in table order, so for a repeated slot the last record wins.
    for (const SlotEnvelopes& read : table) {
        module.instrument(read.slot).setEnvelopes(read.envelopes);
        module.instrument(read.slot).setNoteBehaviour(read.behaviour);
    }
}

std::uint32_t writeInstrumentEnvelopes(FileWriter& w, const Module& module,
                                       const std::array<bool, 63>& saved) {
    std::vector<int> slots;
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (saved[static_cast<std::size_t>(slot)] &&
            (!module.instrument(slot).envelopes().isDefault() ||
             !module.instrument(slot).noteBehaviour().isDefault()))
            slots.push_back(slot);
    // Nothing is written, not even the padding.
    if (slots.empty()) return 0;
    w.pad();
    // The offset is taken after padding, so it points at the magic.
    const std::uint32_t at = w.tell32();
    w.file.writeU32(kMagic);
    w.file.writeU16(kLayoutVersion);
    w.file.writeU16(static_cast<std::uint16_t>(slots.size()));
    for (const int slot : slots)
        writeRecord(w, slot, module.instrument(slot));
    return at;
}

} // namespace sx
