// Reading embedded instruments: samples (plain, delta coded or ADPCM
// packed), synth sounds and hybrids.

#include "files/module_format.h"
#include "files/module_reader_context.h"
#include "files/sample_packing.h"
#include "model/module.h"
#include "model/synth_sound.h"

#include <cstring>

namespace sx {

namespace {

// Frames per read, so the staging buffer stays at most 64 KiB (16-bit) however long the sample is.
constexpr std::size_t kChunkFrames = 32 * 1024;

// One channel of plain data, big-endian in the file, into the model's
// native 8 or 16-bit values; delta coding restarts with every channel.
void readPlainChannel(ReadContext& c, SampleData& data, int channel, bool delta) {
    const std::uint32_t frames = data.length();
    const bool wide = data.sixteenBit();
    const std::size_t width = wide ? 2 : 1;
    std::byte* out = data.channelData(channel);
    // Sized for one chunk, or the whole channel when it is shorter; an empty channel gets an empty
    // buffer and the loop never runs.
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(frames, kChunkFrames) * width);
    // Carries the running sum from one chunk to the next; it starts at 0 on each call, which is
    // what restarts delta coding per channel.
    std::uint16_t previous = 0;
    for (std::uint32_t frame = 0; frame < frames;) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(kChunkFrames, frames - frame));
        c.file.readExact(std::span(chunk.data(), n * width));
        if (wide) {
            for (std::uint32_t i = 0; i < n; ++i) {
                // Big-endian pair to value: bytes 0x12, 0x34 give 0x1234, then memcpy stores it in
                // native order.
                auto value = static_cast<std::uint16_t>(chunk[i * 2] << 8 | chunk[i * 2 + 1]);
                // Delta values are added modulo 65536: stored 0x0005, 0xFFFE decode to 5, then 3.
                if (delta) value = previous = static_cast<std::uint16_t>(previous + value);
                std::memcpy(out + static_cast<std::size_t>(frame + i) * 2, &value, 2);
            }
        } else if (delta) {
            // 8-bit sums live in the low byte of previous and wrap modulo 256: stored 0xFF, 0x02
            // give 0xFF, then 0x01.
            auto running = static_cast<std::uint8_t>(previous);
            for (std::uint32_t i = 0; i < n; ++i) {
                running = static_cast<std::uint8_t>(running + chunk[i]);
                out[frame + i] = static_cast<std::byte>(running);
            }
            previous = running;
        } else {
            std::memcpy(out + frame, chunk.data(), n);
        }
        frame += n;
    }
}

std::unique_ptr<SampleData> makeSample(ReadContext& c, std::uint32_t frames, bool stereo,
                                       bool wide) {
    // Reports the buffer's byte size to the context before allocating it: 1000 stereo 16-bit
    // frames charge 4000.
    c.charge(static_cast<std::uint64_t>(frames) * (wide ? 2 : 1) * (stereo ? 2 : 1));
    return std::make_unique<SampleData>(frames, stereo, wide);
}

// The body of a sample instrument (after its U length and S type).
std::unique_ptr<SampleData> readSampleBody(ReadContext& c, std::uint32_t length,
                                           std::int16_t type) {
    // Kinds 0 and 7 pass silently; 1..6 and anything above 7 only add a warning and are still read
    // as one plain sample.
    const int kind = type & srx::kTypeKindMask;
    if (kind >= 1 && kind <= 6) c.warnings.add(srx::kWarnMultiOctave);
    if (kind > 7) c.warnings.add(srx::kWarnUnknownSampleType);
    const bool wide = (type & srx::kType16Bit) != 0;
    const bool stereo = (type & srx::kTypeStereo) != 0;
    const bool delta = (type & srx::kTypeDelta) != 0;
    // The length is bytes per channel, so 16-bit samples halve it and the read totals frames ×
    // width × channels.
    const std::uint32_t frames = wide ? length / 2 : length;
    const int channels = stereo ? 2 : 1;

    if ((type & srx::kTypePacked) != 0) {
        // Packed header: pack type, subtype, one 16-bit word that is skipped, then each channel's
        // stream length in bytes.
        const std::uint16_t packType = c.file.readU16();
        const std::uint16_t subtype = c.file.readU16();
        c.file.readU16();
        std::uint32_t streamBytes[2] = {c.file.readU32(), 0};
        if (stereo) streamBytes[1] = c.file.readU32();
        AdpcmCodec codec{};
        // Each channel is decoded from its own stream, checked with need before it is read.
        if (packType == srx::kPackAdpcm && adpcmCodecFromSubtype(subtype, codec)) {
            auto data = makeSample(c, frames, stereo, wide);
            for (int channel = 0; channel < channels; ++channel) {
                c.need(streamBytes[channel]);
                readPackedChannel(c.file, *data, channel, codec, streamBytes[channel]);
            }
            return data;
        }
        // Unknown packing keeps a sample of the stated length but reads none of its data.
        if (packType != 0) {
            c.warnings.add(srx::kWarnUnknownCompression);
            return makeSample(c, frames, stereo, wide);
        }
        // Pack type 0: the data follow unpacked.
    }
    // Checked before allocating, so the size is known to be there before a buffer is made for it.
    c.need(static_cast<std::uint64_t>(frames) * (wide ? 2 : 1) * static_cast<unsigned>(channels));
    auto data = makeSample(c, frames, stereo, wide);
    // A zero-frame sample reads nothing.
    for (int channel = 0; channel < channels && frames > 0; ++channel)
        readPlainChannel(c, *data, channel, delta);
    return data;
}

// A program of the synth record: bytes up to and including the first end
// marker make the program; the rest of its bytes in the file are skipped.
std::uint32_t readProgram(ReadContext& c, std::uint32_t fileLength, SynthSound::Program& program) {
    // All fileLength bytes are read so the file ends up past the program whatever it holds.
    c.need(fileLength);
    program.fill(0);
    std::uint32_t taken = 0;
    bool ended = false;
    // With fileLength 10 and the end marker as byte 3, taken becomes 4 and the other 6 bytes are
    // read and dropped; a full program ends it in the same way.
    for (std::uint32_t i = 0; i < fileLength; ++i) {
        const std::uint8_t byte = c.file.readU8();
        if (ended) continue;
        if (taken < program.size()) program[taken++] = byte;
        if (byte == SynthSound::kEndOfProgram || taken == program.size()) ended = true;
    }
    // Only a zero-length entry leaves nothing taken; it becomes a lone end marker, so the returned
    // length is at least 1.
    if (taken == 0) program[taken++] = SynthSound::kEndOfProgram;
    return taken;
}

} // namespace

// Record fields 6 and 7 give the programs' stored lengths, which follow the record; field 10
// counts waveforms, whose offsets follow next and count from start.
std::unique_ptr<SynthSound> readSynthSound(ReadContext& c, std::uint64_t start, bool hybrid) {
    const FieldRecord record = c.file.readRecord(srx::kSynthRecord);
    auto synth = std::make_unique<SynthSound>();
    synth->setVolumeSpeed(record.u8(8));
    synth->setWaveformSpeed(record.u8(9));
    synth->setVolumeProgramLength(readProgram(c, record.u16(6), synth->volumeProgram()));
    synth->setWaveformProgramLength(readProgram(c, record.u16(7), synth->waveformProgram()));
    const std::uint16_t count = record.u16(10);
    const std::vector<std::uint32_t> offsets = c.file.readU32Array(count);
    // Charges each waveform's size up front, before any is read.
    c.charge(static_cast<std::uint64_t>(count) * (sizeof(Waveform) + sizeof(void*)));
    for (std::size_t i = 0; i < count; ++i) {
        // Each waveform is found by seeking to its offset, so their order in the file does not
        // matter.
        c.seekInside(start + offsets[i]);
        if (hybrid && i == 0) {
            // Waveform 0 of a hybrid is its sample, and the list keeps an
            // empty placeholder in its place.
            const std::uint32_t length = c.file.readU32();
            const std::int16_t type = c.file.readS16();
            if (type >= 0) {
                auto sample = readSampleBody(c, length, type);
                synth->takeBuffers(*sample);
            } else {
                // The placeholder below is still appended, so later waveforms keep their indices.
                c.warnings.add(srx::kWarnUnknownInstrumentType);
            }
            synth->appendWaveform();
            continue;
        }
        Waveform waveform;
        const std::uint16_t words = c.file.readU16();
        waveform.setWords(words);
        // The word count gives the byte size, checked with need before the raw read.
        c.need(waveform.bytes());
        c.file.readExact(
            std::span(reinterpret_cast<std::uint8_t*>(waveform.data.data()), waveform.bytes()));
        synth->appendWaveform(waveform);
    }
    return synth;
}

void readEmbeddedInstrument(ReadContext& c, Module& module, int slot) {
    // Taken before the length field, since synth waveform offsets count from here.
    const std::uint64_t start = c.file.tell();
    const std::uint32_t length = c.file.readU32();
    const std::int16_t type = c.file.readS16();
    if (type >= 0) {
        module.setSampleData(slot, readSampleBody(c, length, type));
    } else if (type == srx::kTypeSynth || type == srx::kTypeHybrid) {
        module.setSampleData(slot, readSynthSound(c, start, type == srx::kTypeHybrid));
    } else {
        // Other negative types leave the slot's sample data unset.
        c.warnings.add(srx::kWarnUnknownInstrumentType);
    }
}

} // namespace sx
