#include "samples/sample_file.h"

#include "files/module_file.h"
#include "model/module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace sx {

namespace {

enum class DataMode { UnsignedLittle = 0, UnsignedBig = 4, SignedBig = 6 };

// Writes frames [0, frames) of the given channels in a data mode,
// interleaved per frame, in blocks.
void writeInterleaved(ModuleFile& file, const SampleData& data, std::uint32_t frames, int channels,
                      DataMode mode) {
    const std::size_t bytesPerValue = data.sixteenBit() ? 2 : 1;
    const std::size_t frameBytes = bytesPerValue * static_cast<std::size_t>(channels);
    const std::size_t blockFrames = 16384;
    std::vector<std::uint8_t> block(blockFrames * frameBytes);
    for (std::uint32_t first = 0; first < frames; first += blockFrames) {
        const std::size_t count = std::min<std::size_t>(blockFrames, frames - first);
        for (int channel = 0; channel < channels; ++channel) {
            const std::byte* in = data.channelData(channel);
            for (std::size_t i = 0; i < count; ++i) {
                std::uint8_t* out = block.data() + i * frameBytes + channel * bytesPerValue;
                const std::size_t at = first + i;
                if (bytesPerValue == 1) {
                    const auto byte = static_cast<std::uint8_t>(in[at]);
                    out[0] = mode == DataMode::SignedBig ? byte : byte ^ 0x80;
                } else {
                    std::int16_t value;
                    std::memcpy(&value, in + at * 2, 2);
                    const auto bits = static_cast<std::uint16_t>(value);
                    if (mode == DataMode::UnsignedLittle) {
                        out[0] = static_cast<std::uint8_t>(bits & 0xFF);
                        out[1] = static_cast<std::uint8_t>(bits >> 8);
                    } else {
                        out[0] = static_cast<std::uint8_t>(bits >> 8);
                        out[1] = static_cast<std::uint8_t>(bits & 0xFF);
                    }
                }
            }
        }
        file.write({block.data(), count * frameBytes});
    }
}

void writeId(ModuleFile& file, const char (&id)[5]) {
    file.writeText({id, 4});
}

// The instrument's loop as a file keeps it: frames [start, start + length)
// inside the sample, and whether it turns at its ends.
struct SavedLoop {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool pingPong = false;
};

std::optional<SavedLoop> savedLoop(const Instrument& instrument, std::uint32_t frames) {
    if (!instrument.flag(instflag::Loop) || instrument.loopLength() == 0) return std::nullopt;
    const std::uint64_t start = instrument.loopStart();
    const std::uint64_t end = std::min<std::uint64_t>(start + instrument.loopLength(), frames);
    if (start >= end) return std::nullopt;
    return SavedLoop{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start),
                     instrument.flag(instflag::PingPong)};
}

// The WAVE sampler chunk ("smpl") with the one loop: 60 bytes of data.
constexpr std::uint32_t kSamplerChunkBytes = 8 + 36 + 24;
void writeSamplerChunk(ModuleFile& file, const SavedLoop& loop, std::uint32_t rate) {
    writeId(file, "smpl");
    file.writeU32LE(kSamplerChunkBytes - 8);
    file.writeU32LE(0);                                  // manufacturer
    file.writeU32LE(0);                                  // product
    file.writeU32LE(rate == 0 ? 0 : 1000000000u / rate); // sample period (ns)
    file.writeU32LE(60);                                 // unity note: middle C
    file.writeU32LE(0);                                  // pitch fraction
    file.writeU32LE(0);                                  // SMPTE format
    file.writeU32LE(0);                                  // SMPTE offset
    file.writeU32LE(1);                                  // loops
    file.writeU32LE(0);                                  // sampler data
    file.writeU32LE(0);                                  // cue point id
    file.writeU32LE(loop.pingPong ? 1 : 0);              // alternating or forwards
    file.writeU32LE(loop.start);
    file.writeU32LE(loop.start + loop.length - 1); // the loop's last frame
    file.writeU32LE(0);                            // fraction
    file.writeU32LE(0);                            // play for ever
}

// The AIFF markers of the loop's ends and the instrument chunk whose
// sustain loop names them: MARK (34 bytes of data) and INST (20).
constexpr std::uint32_t kAiffLoopChunksBytes = 8 + 34 + 8 + 20;
void writeAiffLoopChunks(ModuleFile& file, const SavedLoop& loop) {
    writeId(file, "MARK");
    file.writeU32(34);
    file.writeU16(2);
    const auto marker = [&](std::uint16_t id, std::uint32_t position, std::string_view name) {
        file.writeU16(id);
        file.writeU32(position);
        file.writeU8(static_cast<std::uint8_t>(name.size()));
        file.writeText(name);
        if ((name.size() & 1u) == 0) file.writeU8(0); // count and name fill even bytes
    };
    marker(1, loop.start, "beg loop");
    marker(2, loop.start + loop.length, "end loop");
    writeId(file, "INST");
    file.writeU32(20);
    const std::uint8_t notes[6] = {60,  0, 0,
                                   127, 1, 127}; // base note, detune, note and velocity ranges
    file.write(notes);
    file.writeU16(0);                     // gain
    file.writeU16(loop.pingPong ? 2 : 1); // sustain loop: forwards (and backwards)
    file.writeU16(1);
    file.writeU16(2);
    file.writeU16(0); // no release loop
    file.writeU16(0);
    file.writeU16(0);
}

} // namespace

void encodeExtendedRate(std::uint32_t rate, std::uint8_t out[10]) {
    rate = std::clamp<std::uint32_t>(rate, 1, 65535);
    std::uint16_t exponent = 16398;
    auto mantissa = static_cast<std::uint16_t>(rate);
    while ((mantissa & 0x8000) == 0) {
        mantissa = static_cast<std::uint16_t>(mantissa << 1);
        --exponent;
    }
    std::memset(out, 0, 10);
    out[0] = static_cast<std::uint8_t>(exponent >> 8);
    out[1] = static_cast<std::uint8_t>(exponent & 0xFF);
    out[2] = static_cast<std::uint8_t>(mantissa >> 8);
    out[3] = static_cast<std::uint8_t>(mantissa & 0xFF);
}

double decodeExtended(const std::uint8_t in[10]) {
    const int exponent = ((in[0] & 0x7F) << 8 | in[1]);
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | in[i];
    if (exponent == 0 && mantissa == 0) return 0.0;
    if (exponent == 0x7FFF) return 0.0; // infinity or not a number: no rate
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (in[0] & 0x80) ? -value : value;
}

void saveSampleFile(const Module& module, int slot, std::string_view path, SampleSaveFormat format,
                    OpenForWriting how) {
    const SampleData* data = module.sampleData(slot);
    const Instrument& instrument = module.instrument(slot);
    static const SampleData empty;
    if (data == nullptr) data = &empty;
    const std::uint32_t frames = data->length();
    const int channels = data->stereo() ? 2 : 1;
    const std::uint32_t bytes = data->sixteenBit() ? 2 : 1;
    const std::uint32_t bits = bytes * 8;
    // A rate of 0 means the default rate: files get the rate the sample plays at.
    const std::uint32_t rate = instrument.effectiveRate();
    const std::uint32_t dataSize = frames * static_cast<std::uint32_t>(channels) * bytes;
    // WAVE and AIFF keep the loop (a sampler chunk; markers and a sustain
    // loop) so that a sample keeps it through a save and a load.
    const std::optional<SavedLoop> loop = savedLoop(instrument, frames);

    ModuleFile file;
    file.openWrite(path, how);
    switch (format) {
    case SampleSaveFormat::Wave:
        writeId(file, "RIFF");
        file.writeU32LE(dataSize + 36 + (loop ? kSamplerChunkBytes : 0));
        writeId(file, "WAVE");
        writeId(file, "fmt ");
        file.writeU32LE(16);
        file.writeU16LE(1);
        file.writeU16LE(static_cast<std::uint16_t>(channels));
        file.writeU32LE(rate);
        file.writeU32LE(rate * bytes * static_cast<std::uint32_t>(channels));
        file.writeU16LE(static_cast<std::uint16_t>(bytes * static_cast<std::uint32_t>(channels)));
        file.writeU16LE(static_cast<std::uint16_t>(bits));
        // The loop goes before the data, which stays the last chunk.
        if (loop) writeSamplerChunk(file, *loop, rate);
        writeId(file, "data");
        file.writeU32LE(dataSize);
        writeInterleaved(file, *data, frames, channels, DataMode::UnsignedLittle);
        break;
    case SampleSaveFormat::Aiff:
    case SampleSaveFormat::Maud: {
        const std::uint32_t pad = (frames % 2 == 1 && bytes == 1 && channels == 1) ? 1 : 0;
        const std::uint32_t padded = dataSize + pad;
        if (format == SampleSaveFormat::Aiff) {
            writeId(file, "FORM");
            file.writeU32(padded + 46 + (loop ? kAiffLoopChunksBytes : 0));
            writeId(file, "AIFF");
            writeId(file, "COMM");
            file.writeU32(18);
            file.writeU16(static_cast<std::uint16_t>(channels));
            file.writeU32(frames);
            file.writeU16(static_cast<std::uint16_t>(bits));
            // A rate of 0 means the default rate; AIFF has no encoding for
            // rates above 65535, so the effective rate is limited to it.
            std::uint8_t extended[10];
            encodeExtendedRate(std::min<std::uint32_t>(rate, 65535), extended);
            file.write({extended, 10});
            if (loop) writeAiffLoopChunks(file, *loop);
            writeId(file, "SSND");
            file.writeU32(padded + 8);
            file.writeU32(0);
            file.writeU32(0);
            writeInterleaved(file, *data, frames, channels, DataMode::SignedBig);
        } else {
            writeId(file, "FORM");
            file.writeU32(padded + 52);
            writeId(file, "MAUD");
            writeId(file, "MHDR");
            file.writeU32(32);
            FieldRecord header({static_cast<std::int64_t>(frames) * channels, bits, bits, rate, 1,
                                channels == 2 ? 1 : 0, channels, 0, 0, 0, 0});
            file.writeRecord(FieldDescriptor("UWWUWWWWUUU"), header);
            writeId(file, "MDAT");
            file.writeU32(padded);
            writeInterleaved(file, *data, frames, channels, DataMode::UnsignedBig);
        }
        if (pad != 0) file.writeU8(0);
        break;
    }
    case SampleSaveFormat::Svx8: {
        const std::uint32_t even = frames & ~1u;
        writeId(file, "FORM");
        file.writeU32(even + (channels == 2 ? even + 12 : 0) + 40);
        writeId(file, "8SVX");
        writeId(file, "VHDR");
        file.writeU32(20);
        const bool looped = instrument.loopLength() >= 3;
        FieldRecord header(
            {looped ? instrument.loopStart() : frames, looped ? instrument.loopLength() : 0, 0,
             static_cast<std::uint16_t>(std::min<std::uint32_t>(rate, 65535)), 0, 0, 0x10000});
        file.writeRecord(FieldDescriptor("UUUWBBL"), header);
        if (channels == 2) {
            writeId(file, "CHAN");
            file.writeU32(4);
            file.writeU32(6);
        }
        writeId(file, "BODY");
        file.writeU32(even * static_cast<std::uint32_t>(channels));
        // 8SVX holds 8-bit data: a 16-bit sample gives its high bytes.
        std::vector<std::uint8_t> bytesOut(even);
        for (int channel = 0; channel < channels; ++channel) {
            for (std::uint32_t i = 0; i < even; ++i)
                bytesOut[i] = static_cast<std::uint8_t>(
                    static_cast<std::uint16_t>(data->value(i, channel)) >> 8);
            file.write(bytesOut);
        }
        break;
    }
    case SampleSaveFormat::RawUnsigned:
    case SampleSaveFormat::RawSigned:
        if (bytes == 2) {
            file.writeText("Raw16Bit");
            writeInterleaved(file, *data, frames, 1, DataMode::SignedBig);
        } else {
            writeInterleaved(file, *data, frames, 1,
                             format == SampleSaveFormat::RawUnsigned ? DataMode::UnsignedBig
                                                                     : DataMode::SignedBig);
        }
        break;
    }
    file.close();
}

} // namespace sx
