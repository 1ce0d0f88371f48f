// Writing instruments' sound data: samples (plain, delta coded or ADPCM
// packed) and synth sounds with their waveforms.

#include "files/module_format.h"
#include "files/module_writer_parts.h"
#include "files/sample_packing.h"
#include "model/instrument.h"
#include "model/synth_sound.h"

#include <cstring>

namespace sx {

namespace {

using namespace srx;

// Same chunk size as the reader's.
constexpr std::size_t kChunkFrames = 32 * 1024;

// One channel, big-endian, optionally as differences from the previous
// value (in the sample's own width; the first value as it is).
void writePlainChannel(FileWriter& w, const SampleData& data, int channel, bool delta) {
    const std::uint32_t frames = data.length();
    const bool wide = data.sixteenBit();
    const std::byte* in = data.channelData(channel);
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(frames, kChunkFrames) * (wide ? 2 : 1));
    // Starts at 0, so the first delta equals the first value; it holds the last raw value, not the
    // stored difference.
    std::uint16_t previous = 0;
    for (std::uint32_t frame = 0; frame < frames;) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(kChunkFrames, frames - frame));
        if (wide) {
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint16_t value;
                std::memcpy(&value, in + static_cast<std::size_t>(frame + i) * 2, 2);
                const std::uint16_t stored =
                    delta ? static_cast<std::uint16_t>(value - previous) : value;
                previous = value;
                chunk[i * 2] = static_cast<std::uint8_t>(stored >> 8);
                chunk[i * 2 + 1] = static_cast<std::uint8_t>(stored);
            }
            w.file.write(std::span(chunk.data(), n * 2));
        } else {
            for (std::uint32_t i = 0; i < n; ++i) {
                const auto value = static_cast<std::uint8_t>(in[frame + i]);
                // Differences wrap in the sample's width: 8-bit 10 then 7 store 10 and 253, which
                // the reader's modulo 256 sum turns back into 7.
                chunk[i] = delta ? static_cast<std::uint8_t>(value - previous) : value;
                previous = value;
            }
            w.file.write(std::span(chunk.data(), n));
        }
        frame += n;
    }
}

} // namespace

void writeSample(FileWriter& w, const SampleData& data, bool delta, int packing) {
    const std::uint32_t frames = data.length();
    const bool wide = data.sixteenBit();
    const int channels = data.stereo() ? 2 : 1;
    // Delta applies only to unpacked, non-empty data, so the flag in the type always matches what
    // is written.
    const bool deltaCoded = delta && packing == 0 && frames > 0;
    std::int16_t type = 0;
    if (wide) type |= kType16Bit;
    if (data.stereo()) type |= kTypeStereo;
    if (deltaCoded) type |= kTypeDelta;
    if (packing != 0) type |= kTypePacked;
    // Bytes per channel, the same count the reader divides back into frames.
    w.file.writeU32(wide ? frames * 2 : frames);
    w.file.writeU16(static_cast<std::uint16_t>(type));
    if (packing == 0) {
        for (int channel = 0; channel < channels && frames > 0; ++channel)
            writePlainChannel(w, data, channel, deltaCoded);
        return;
    }
    // Pack type in the high half and packing as the subtype in the low half, followed by the
    // skipped word the reader expects.
    w.file.writeU32(std::uint32_t{kPackAdpcm} << 16 | static_cast<std::uint32_t>(packing));
    w.file.writeU16(0);
    // Stream lengths are known only after encoding, so zeroed slots are reserved here and patched
    // once each channel is written.
    const std::uint64_t lengthsAt = w.tell();
    w.zeros(static_cast<std::size_t>(channels) * 4);
    // Packing 1 selects the first codec, 2 the second, and so on.
    const auto codec = static_cast<AdpcmCodec>(packing - 1);
    std::uint32_t streamBytes[2] = {0, 0};
    for (int channel = 0; channel < channels; ++channel)
        streamBytes[channel] = frames > 0 ? writePackedChannel(w.file, data, channel, codec) : 0;
    for (int channel = 0; channel < channels; ++channel)
        w.at(lengthsAt + static_cast<std::uint64_t>(channel) * 4, streamBytes[channel]);
}

void writeSynth(FileWriter& w, const SynthSound& synth, const Instrument& instrument) {
    const bool hybrid = synth.isHybrid();
    const std::size_t listed = synth.waveformCount();
    // A hybrid's waveform 0 is its sample; it always has that place.
    const std::size_t count = hybrid ? std::max<std::size_t>(listed, 1) : listed;
    w.file.writeU32(kSynthRecordLength);
    w.file.writeU16(static_cast<std::uint16_t>(hybrid ? kTypeHybrid : kTypeSynth));
    w.file.writeU8(static_cast<std::uint8_t>(instrument.decay()));
    w.zeros(3);
    // Hybrid loop points are stored halved; a pure synth writes 0 for both.
    w.file.writeU16(hybrid ? static_cast<std::uint16_t>(instrument.loopStart() / 2) : 0);
    w.file.writeU16(hybrid ? static_cast<std::uint16_t>(instrument.loopLength() / 2) : 0);
    // Both programs are always written at full size; the reader keeps bytes only up to the first
    // end marker.
    w.file.writeU16(SynthSound::kProgramSize);
    w.file.writeU16(SynthSound::kProgramSize);
    w.file.writeU8(static_cast<std::uint8_t>(synth.volumeSpeed()));
    w.file.writeU8(static_cast<std::uint8_t>(synth.waveformSpeed()));
    w.file.writeU16(static_cast<std::uint16_t>(count));
    w.file.write(synth.volumeProgram());
    w.file.write(synth.waveformProgram());

    // Offsets count from the instrument's length field; the first waveform follows the header and
    // the four-byte offset table.
    std::uint32_t offset = static_cast<std::uint32_t>(kSynthHeaderSize + 4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        w.file.writeU32(offset);
        if (hybrid && i == 0) {
            // The hybrid's sample takes its U32 length, S16 type and plain data: 100 mono 16-bit
            // frames take 6 + 200 = 206 bytes.
            offset += 6 + synth.length() * synth.bytesPerFrameAndChannel() *
                              static_cast<std::uint32_t>(synth.stereo() ? 2 : 1);
        } else {
            const Waveform* waveform = synth.waveform(i);
            // A missing waveform still gets a 2-byte word count of 0.
            offset += 2 + (waveform != nullptr ? waveform->bytes() : 0);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (hybrid && i == 0) {
            // Written plain and without delta, so its size matches the offset computed for it
            // above.
            writeSample(w, synth, false, 0);
            continue;
        }
        const Waveform* waveform = synth.waveform(i);
        const std::uint32_t words = waveform != nullptr ? waveform->words : 0;
        w.file.writeU16(static_cast<std::uint16_t>(words));
        if (words > 0)
            w.file.write(std::span(reinterpret_cast<const std::uint8_t*>(waveform->data.data()),
                                   waveform->bytes()));
    }
}

} // namespace sx
