/*
 * Reads and writes standalone synthsound files and applies a loaded one to a module slot.
 * readSynthSoundFile checks the magic and type and takes the decay, volume and loop from the
 * leading record. It then rewinds to just past the magic and type and hands the rest to the module
 * format's synth reader. loadSynthSoundFile copies those settings onto the slot's instrument and
 * moves the sound into the slot. saveSynthSoundFile writes a fixed header, both programs, a table
 * of 32-bit body offsets and then the bodies. The offsets are computed in a first pass from the
 * same sizes the second pass writes.
 */
#include "synth_editing/synth_file.h"

#include "app/errors.h"
#include "app/warning_list.h"
#include "files/module_file.h"
#include "files/module_format.h"
#include "files/module_reader_context.h"
#include "files/module_writer_parts.h"
#include "model/module.h"
#include "model/synth_sound.h"
#include "samples/sample_file.h"

#include <algorithm>
#include <limits>

namespace sx {

namespace {

constexpr std::uint32_t kMagic = 0x51534800; // "QSH\0"
// Counts every byte written before the programs: 4 magic + 2 type + 1 decay + 1 volume + 2 zeros +
// 2 loop start + 2 loop length + 2 + 2 program lengths + 1 + 1 speeds + 2 count = 22.
constexpr std::uint32_t kHeaderBytes = 22;   // magic, type, record
constexpr std::string_view kNotSynthFile = "This file is not a Sonorix synthsound file.";

// SynthRecord fields.
namespace field {
// Field indices into the record read with srx::kSynthRecord; indices 2 and 3 are not read here.
inline constexpr std::size_t Decay = 0, Volume = 1, LoopStart = 4, LoopLength = 5;
}

// Frames times bytes per frame and channel times the channel count, e.g. 1000 frames of 2-byte
// stereo give 4000 bytes; the writer uses it to step past a hybrid's sample body.
std::uint32_t sampleBytes(const SynthSound& sound) {
    return sound.length() * sound.bytesPerFrameAndChannel() * (sound.stereo() ? 2u : 1u);
}

} // namespace

SynthSoundFile readSynthSoundFile(ModuleFile& file, WarningList& warnings) {
    // Kept so that the module reader can be seeked and handed the record's own start.
    const std::uint64_t start = file.tell();
    if (file.readU32() != kMagic) throw SX_Error_File(kNotSynthFile);
    const std::int16_t type = file.readS16();
    SynthSoundFile result;
    // An unknown type yields a result with a null sound and a warning, so loadSynthSoundFile
    // leaves the slot untouched.
    if (type != srx::kTypeSynth && type != srx::kTypeHybrid) {
        warnings.add(srx::kWarnUnknownInstrumentType);
        return result;
    }
    const FieldRecord record = file.readRecord(srx::kSynthRecord);
    result.decay = record.u8(field::Decay);
    result.volume = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(record.u8(field::Volume), Instrument::kMaxVolume));
    // The file holds the loop in words, so a stored 100 becomes 200 frames; the writer halves it,
    // which drops an odd value's low bit.
    result.loopStart = record.u32(field::LoopStart) * 2;
    result.loopLength = record.u32(field::LoopLength) * 2;
    // A stored loop length of 0 or 1 word means no loop.
    result.loopOn = record.u32(field::LoopLength) > 1;
    // The rest is the module format's synth record, read by its reader.
    file.seek(start + 6);
    ReadContext context(file, warnings, '3');
    result.sound = readSynthSound(context, start, type == srx::kTypeHybrid);
    return result;
}

void loadSynthSoundFile(Module& module, int slot, ModuleFile& file, bool keepSettings) {
    WarningList warnings;
    SynthSoundFile loaded = readSynthSoundFile(file, warnings);
    // Nothing in the module changes unless a sound was read.
    if (loaded.sound) {
        if (!keepSettings) {
            Instrument& record = module.instrument(slot);
            record.setDecay(loaded.decay);
            // With the loop off, start and length are zeroed rather than left at the instrument's
            // old values.
            record.setLoopStartRaw(loaded.loopOn ? loaded.loopStart : 0);
            record.setLoopLengthRaw(loaded.loopOn ? loaded.loopLength : 0);
            record.setFlag(instflag::Loop, loaded.loopOn);
            // A stored volume of 0 marks a file without one, so the instrument keeps its own.
            if (loaded.volume > 0) record.setVolume(loaded.volume);
            if (record.volume() == 0) record.setVolume(Instrument::kSoundingVolume);
            record.setName(instrumentNameFromPath(file.name()));
        }
        // The slot takes ownership; loaded.sound is empty afterwards.
        module.setSampleData(slot, std::move(loaded.sound));
    }
    // Shown even when no sound was loaded, so the unknown-type warning reaches the user.
    warnings.show();
}

void saveSynthSoundFile(const SynthSound& sound, const Instrument& instrument,
                        std::string_view path, OpenForWriting how) {
    if (path.empty()) throw SX_Error_Misc(kNoFilename);
    const bool hybrid = sound.isHybrid();
    // A hybrid's waveform 0 is its sample; it always has that place.
    const std::size_t count =
        hybrid ? std::max<std::size_t>(sound.waveformCount(), 1) : sound.waveformCount();
    const std::uint32_t volumeLength = sound.volumeProgramLength();
    const std::uint32_t waveformLength = sound.waveformProgramLength();
    // Saturates at 16 bits, e.g. a loop start of 200000 frames gives 100000 words, written as
    // 65535.
    auto word = [](std::uint32_t value) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
    };

    ModuleFile file;
    file.openWrite(path, how);
    // Wraps the same file for the zero padding and the sample body; both writers append to one
    // stream.
    FileWriter w(file);
    file.writeU32(kMagic);
    file.writeU16(static_cast<std::uint16_t>(hybrid ? srx::kTypeHybrid : srx::kTypeSynth));
    file.writeU8(static_cast<std::uint8_t>(instrument.decay()));
    file.writeU8(static_cast<std::uint8_t>(std::min(instrument.volume(), Instrument::kMaxVolume)));
    // The two reserved record bytes that follow the volume.
    w.zeros(2);
    // Only a hybrid stores a loop; a synth writes 0, which the reader turns into loop off.
    file.writeU16(hybrid ? word(instrument.loopStart() / 2) : 0);
    file.writeU16(hybrid ? word(instrument.loopLength() / 2) : 0);
    file.writeU16(static_cast<std::uint16_t>(volumeLength));
    file.writeU16(static_cast<std::uint16_t>(waveformLength));
    file.writeU8(static_cast<std::uint8_t>(sound.volumeSpeed()));
    file.writeU8(static_cast<std::uint8_t>(sound.waveformSpeed()));
    file.writeU16(static_cast<std::uint16_t>(count));
    file.write(std::span(sound.volumeProgram().data(), volumeLength));
    file.write(std::span(sound.waveformProgram().data(), waveformLength));

    // The first body starts after the header, a 4-byte offset per entry and both programs, e.g. 3
    // waveforms with programs of 10 and 20 bytes give 22 + 12 + 30 = 64.
    std::uint64_t offset =
        kHeaderBytes + 4 * static_cast<std::uint64_t>(count) + volumeLength + waveformLength;
    for (std::size_t i = 0; i < count; ++i) {
        // An offset must fit the 32-bit table entry; a larger one is reported as an out-of-memory
        // error carrying the limit.
        if (offset > std::numeric_limits<std::uint32_t>::max())
            throw SX_Error_Nomem(std::numeric_limits<std::uint32_t>::max());
        file.writeU32(static_cast<std::uint32_t>(offset));
        if (hybrid && i == 0) {
            // Counted as 6 bytes plus the sample data; a change to the sample body's size must be
            // matched here or every later offset is wrong.
            offset += 6 + static_cast<std::uint64_t>(sampleBytes(sound));
        } else {
            const Waveform* wave = sound.waveform(i);
            // A 2-byte word count plus the data; a missing waveform takes only its count.
            offset += 2 + (wave != nullptr ? wave->bytes() : 0);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (hybrid && i == 0) {
            writeSample(w, sound, false, 0);
            continue;
        }
        const Waveform* wave = sound.waveform(i);
        // A missing waveform is written as a count of 0 with no data.
        const std::uint32_t words = wave != nullptr ? wave->words : 0;
        file.writeU16(static_cast<std::uint16_t>(words));
        if (words > 0)
            file.write(
                std::span(reinterpret_cast<const std::uint8_t*>(wave->data.data()), wave->bytes()));
    }
    file.close();
}

} // namespace sx
