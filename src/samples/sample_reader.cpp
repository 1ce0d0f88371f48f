#include "samples/sample_file.h"

#include "app/errors.h"
#include "app/message_sink.h"
#include "app/text.h"
#include "files/module_file.h"
#include "model/change_notifier.h"
#include "model/module.h"
#include "samples/sound_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sx {

namespace {

constexpr std::string_view kTwoChannels =
    "This sample contains more than two channels.\nSonorix only supports up to two channels.";
constexpr std::string_view kSixteenBits =
    "This sample has resolution greater than 16 bits.\nSonorix only supports up to 16 bits.";

constexpr std::uint32_t fourcc(const char (&id)[5]) {
    return std::uint32_t(std::uint8_t(id[0])) << 24 | std::uint32_t(std::uint8_t(id[1])) << 16 |
           std::uint32_t(std::uint8_t(id[2])) << 8 | std::uint32_t(std::uint8_t(id[3]));
}

[[noreturn]] void fail(std::string_view message) {
    throw SX_Error_File(message);
}

// How sample bytes are stored: 8-bit signed or unsigned, 16-bit big- or
// little-endian; stereo interleaved per frame, left first.
enum class DataMode { UnsignedLittle = 0, UnsignedBig = 4, SignedBig = 6 };

// What a reader decided about the instrument; applied only once the new
// sample is attached, so that a failed load changes nothing.
struct Settings {
    std::optional<std::uint32_t> rate;
    std::optional<std::uint32_t> volume;
    // Loop: nullopt leaves it, {0,0,false} switches it off.
    struct Loop {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        bool on = false;
        // Set by formats that say (WAVE, AIFF); the others leave the
        // instrument's ping-pong flag as it was.
        std::optional<bool> pingPong;
    };
    std::optional<Loop> loop;
    // AIFF switches the loop off even when the settings are kept.
    bool loopOffWhenKept = false;
};

struct Loaded {
    std::unique_ptr<SampleData> data;
    Settings settings; // ignored with keep-settings
};

// A new sample for a file, refused with a message when it is longer than
// a voice can play (positions are signed 32-bit frame counts): reading it
// would take gigabytes and minutes for nothing.
std::unique_ptr<SampleData> newSample(const ModuleFile& file, std::uint64_t frames, bool stereo,
                                      bool sixteenBit) {
    if (frames > kMaxSampleFrames) throw SX_Error_File(kSampleTooLong, file.name());
    return std::make_unique<SampleData>(static_cast<std::uint32_t>(frames), stereo, sixteenBit);
}

// Frames the remaining bytes of the file can hold; header counts are cut
// to it so that a lying header never allocates more than the file holds.
std::uint32_t framesAvailable(ModuleFile& file, std::uint64_t declaredBytes,
                              std::uint32_t frameBytes) {
    const std::uint64_t bytes = std::min<std::uint64_t>(declaredBytes, file.remaining());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / frameBytes, 0xFFFFFFFFu));
}

// Reads frames in the given mode into the sample's channel buffers.
void readInterleaved(ModuleFile& file, SampleData& data, DataMode mode) {
    const int channels = data.stereo() ? 2 : 1;
    const std::size_t bytesPerValue = data.sixteenBit() ? 2 : 1;
    const std::size_t frameBytes = bytesPerValue * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> block(
        std::max<std::size_t>(frameBytes, 65536 / frameBytes * frameBytes));
    std::uint32_t frame = 0;
    while (frame < data.length()) {
        const std::size_t want =
            std::min<std::size_t>(block.size(), (data.length() - frame) * frameBytes);
        std::size_t got = 0;
        try {
            got = file.read({block.data(), want});
        } catch (const SX_EOF&) {
            return; // a short file leaves the rest silent
        }
        const std::size_t frames = got / frameBytes;
        if (frames == 0) return;
        for (int channel = 0; channel < channels; ++channel) {
            std::byte* out = data.channelData(channel);
            for (std::size_t i = 0; i < frames; ++i) {
                const std::uint8_t* in = block.data() + i * frameBytes + channel * bytesPerValue;
                const std::size_t at = frame + i;
                if (bytesPerValue == 1) {
                    const std::uint8_t byte = mode == DataMode::SignedBig ? in[0] : in[0] ^ 0x80;
                    out[at] = static_cast<std::byte>(byte);
                } else {
                    const auto value = static_cast<std::int16_t>(mode == DataMode::UnsignedLittle
                                                                     ? (in[0] | in[1] << 8)
                                                                     : (in[0] << 8 | in[1]));
                    std::memcpy(out + at * 2, &value, 2);
                }
            }
        }
        frame += static_cast<std::uint32_t>(frames);
        if (got < want) return;
    }
}

// A loop a file declares over frames [start, end), kept when it lies
// inside the sample (an end past it is cut to the sample's end); nothing
// otherwise.
std::optional<Settings::Loop> loopWithin(std::uint64_t start, std::uint64_t end,
                                         std::uint64_t frames, bool pingPong) {
    end = std::min(end, frames);
    if (start >= end) return std::nullopt;
    return Settings::Loop{static_cast<std::uint32_t>(start),
                          static_cast<std::uint32_t>(end - start), true, pingPong};
}

// One chunk of a RIFF or IFF file: the position after it counts the pad
// byte that follows a chunk of odd size.
struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint64_t start = 0;
    [[nodiscard]] std::uint64_t next() const { return start + size + (size & 1u); }
};

Chunk nextChunk(ModuleFile& file, bool littleEndian) {
    Chunk chunk;
    chunk.id = file.readU32();
    chunk.size = littleEndian ? file.readU32LE() : file.readU32();
    chunk.start = file.tell();
    return chunk;
}

// Walks the chunks up to the data chunk `dataId` and returns it, handing
// every other chunk to `onChunk` (positioned at its data; the walk then goes
// on after it, pad byte included). `headerSeen` tells whether the format's
// header chunk came: a data chunk before it, or a file that ends before
// either, fails with `missing`; a file that ends after the header but
// before the data ends unexpectedly (SX_EOF).
template <typename HeaderSeen, typename OnChunk>
Chunk walkToData(ModuleFile& file, bool littleEndian, std::uint32_t dataId,
                 std::string_view missing, HeaderSeen headerSeen, OnChunk onChunk) {
    for (;;) {
        Chunk chunk;
        try {
            chunk = nextChunk(file, littleEndian);
        } catch (const SX_EOF&) {
            if (headerSeen()) throw;
            fail(missing);
        }
        if (chunk.id == dataId) {
            if (!headerSeen()) fail(missing);
            return chunk;
        }
        onChunk(chunk);
        file.seek(chunk.next());
    }
}

// Hands every chunk after the data chunk `data` to `onChunk`, as
// walkToData does before it. A file that ends, or a chunk that claims more
// than the file holds, ends the walk quietly: the sample is already read.
template <typename OnChunk>
void walkAfterData(ModuleFile& file, bool littleEndian, const Chunk& data, OnChunk onChunk) {
    try {
        for (std::uint64_t at = data.next(); at + 8 <= file.size();) {
            file.seek(at);
            const Chunk chunk = nextChunk(file, littleEndian);
            if (chunk.start + chunk.size > file.size()) return;
            onChunk(chunk);
            at = chunk.next();
        }
    } catch (const SX_EOF&) {
        // a chunk cut short at the end of the file: nothing more to learn
    }
}

// ---- IFF 8SVX ----

Loaded read8svx(ModuleFile& file) {
    showStatus("Loading IFF 8SVX sample...");
    std::optional<FieldRecord> header;
    bool stereo = false;
    const Chunk body = walkToData(
        file, false, fourcc("BODY"), "Malformed IFF 8SVX file (VHDR not found).",
        [&] { return header.has_value(); },
        [&](const Chunk& chunk) {
            if (chunk.id == fourcc("VHDR")) {
                if (chunk.size < 20) fail("Malformed IFF 8SVX file (VHDR too short).");
                header = file.readRecord(FieldDescriptor("UUUWBBL"));
                if (header->u8(5) > 1) fail("Unknown 8SVX compression mode.");
            } else if (chunk.id == fourcc("CHAN") && chunk.size >= 4) {
                stereo = file.readU32() == 6;
            }
        });
    const std::uint32_t oneShot = header->u32(0);
    const std::uint32_t repeat = header->u32(1);
    const std::uint8_t octaves = header->u8(4);
    const bool fibonacci = header->u8(5) == 1;
    const int channels = stereo ? 2 : 1;
    const std::uint64_t bodyBytes = std::min<std::uint64_t>(body.size, file.remaining());

    std::uint64_t length = !fibonacci && octaves == 1
                               ? body.size / static_cast<std::uint32_t>(channels)
                               : static_cast<std::uint64_t>(oneShot) + repeat;
    // Never more frames than the body can fill.
    const std::uint64_t fillable = fibonacci ? (bodyBytes >= 2 ? 2 * bodyBytes - 4 : 0)
                                             : bodyBytes / static_cast<std::uint32_t>(channels);
    length = std::min(length, fillable);

    Loaded loaded;
    Settings::Loop loop;
    if (repeat != 0) loop = {oneShot, repeat, true, std::nullopt};
    loaded.settings.loop = loop;
    loaded.settings.rate = header->u16(3);
    const auto volume = std::min<std::uint32_t>(header->u32(6), 0x10000);
    loaded.settings.volume = static_cast<std::uint32_t>(std::uint64_t(volume) * 127 / 0x10000);

    auto data = newSample(file, length, stereo, false);
    if (!fibonacci) {
        for (int channel = 0; channel < channels; ++channel) {
            std::size_t got = 0;
            try {
                got = file.read({reinterpret_cast<std::uint8_t*>(data->channelData(channel)),
                                 static_cast<std::size_t>(length)});
            } catch (const SX_EOF&) {
                break;
            }
            if (got < length) break;
        }
    } else if (length > 0) {
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(bodyBytes));
        const std::size_t got = file.read(packed);
        packed.resize(got);
        static constexpr std::array<std::int8_t, 16> deltas = {-34, -21, -13, -8, -5, -3, -2, -1,
                                                               0,   1,   2,   3,  5,  8,  13, 21};
        auto* out = reinterpret_cast<std::int8_t*>(data->channelData(0));
        std::uint8_t value = got > 1 ? packed[1] : 0;
        const std::uint8_t* nibbles = packed.data() + 2;
        const std::size_t available = got >= 2 ? (got - 2) * 2 : 0;
        for (std::size_t i = 0; i < length && i < available; ++i) {
            const std::uint8_t byte = nibbles[i / 2];
            const std::uint8_t nibble = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
            value = static_cast<std::uint8_t>(value + deltas[nibble]);
            out[i] = static_cast<std::int8_t>(value);
        }
    }
    loaded.data = std::move(data);
    return loaded;
}

// ---- AIFF ----

// The markers (MARK) and the sustain loop (INST) of an AIFF file, which
// may come before or after the sound data.
struct AiffLoopChunks {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> markers; // id, position
    bool haveInstrument = false;
    std::int16_t playMode = 0; // 0 none, 1 forwards, 2 forwards and backwards
    std::uint16_t beginMarker = 0;
    std::uint16_t endMarker = 0;

    // Reads the chunk when it is one of the two; the reads stay inside it.
    void read(ModuleFile& file, const Chunk& chunk) {
        if (chunk.id == fourcc("MARK") && chunk.size >= 2) {
            const std::uint16_t count = file.readU16();
            const std::uint64_t end = chunk.start + chunk.size;
            for (std::uint16_t i = 0; i < count && file.tell() + 7 <= end; ++i) {
                const std::uint16_t id = file.readU16();
                const std::uint32_t position = file.readU32();
                const std::uint8_t nameLength = file.readU8();
                // The name and its count byte fill an even number of bytes.
                file.seek(file.tell() + nameLength + ((nameLength & 1u) == 0 ? 1u : 0u));
                markers.emplace_back(id, position);
            }
        } else if (chunk.id == fourcc("INST") && chunk.size >= 14) {
            file.seek(chunk.start + 8); // base note .. gain
            playMode = file.readS16();
            beginMarker = file.readU16();
            endMarker = file.readU16();
            haveInstrument = true;
        }
    }

    [[nodiscard]] std::optional<std::uint32_t> position(std::uint16_t id) const {
        for (const auto& [marker, at] : markers)
            if (marker == id) return at;
        return std::nullopt;
    }

    // The sustain loop over frames [begin, end), when it names two markers
    // that exist and lie inside the sample.
    [[nodiscard]] std::optional<Settings::Loop> loop(std::uint32_t frames) const {
        if (!haveInstrument || (playMode != 1 && playMode != 2)) return std::nullopt;
        const auto begin = position(beginMarker);
        const auto end = position(endMarker);
        if (!begin || !end) return std::nullopt;
        return loopWithin(*begin, *end, frames, playMode == 2);
    }
};

Loaded readAiff(ModuleFile& file) {
    showStatus("Loading IFF AIFF sample...");
    bool haveComm = false;
    std::uint16_t channels = 0;
    std::uint32_t frames = 0;
    std::uint16_t bits = 0;
    std::uint8_t rate[10] = {};
    AiffLoopChunks loopChunks;
    const Chunk sound = walkToData(
        file, false, fourcc("SSND"), "Malformed IFF AIFF file (COMM not found).",
        [&] { return haveComm; },
        [&](const Chunk& chunk) {
            if (chunk.id != fourcc("COMM")) {
                loopChunks.read(file, chunk);
                return;
            }
            if (chunk.size < 18) fail("Malformed IFF AIFF file (COMM too short).");
            channels = file.readU16();
            frames = file.readU32();
            bits = file.readU16();
            file.readExact(rate);
            haveComm = true;
        });
    if (channels > 2) fail(kTwoChannels);
    if (bits > 16) fail(kSixteenBits);
    if (channels == 0) fail("Malformed IFF AIFF file (COMM not found).");
    file.readU32(); // offset: not applied
    file.readU32(); // block size
    const bool sixteen = bits >= 9;
    const std::uint32_t frameBytes = channels * (sixteen ? 2u : 1u);
    const std::uint64_t dataBytes = sound.size >= 8 ? sound.size - 8u : 0u;
    frames = std::min(frames, framesAvailable(file, dataBytes, frameBytes));

    Loaded loaded;
    loaded.settings.loopOffWhenKept = true;
    const double hz = decodeExtended(rate);
    if (hz >= 1.0 && hz < 4294967295.0)
        loaded.settings.rate = static_cast<std::uint32_t>(std::lround(hz));
    loaded.data = newSample(file, frames, channels == 2, sixteen);
    readInterleaved(file, *loaded.data, DataMode::SignedBig);
    walkAfterData(file, false, sound, [&](const Chunk& chunk) { loopChunks.read(file, chunk); });
    loaded.settings.loop = loopChunks.loop(frames).value_or(Settings::Loop{});
    return loaded;
}

// ---- MAUD ----

Loaded readMaud(ModuleFile& file) {
    showStatus("Loading IFF MAUD sample...");
    std::optional<FieldRecord> header;
    const Chunk sound = walkToData(
        file, false, fourcc("MDAT"), "Malformed IFF MAUD file (MHDR not found).",
        [&] { return header.has_value(); },
        [&](const Chunk& chunk) {
            if (chunk.id != fourcc("MHDR")) return;
            if (chunk.size < 32) fail("Malformed IFF MAUD file (MHDR too short).");
            header = file.readRecord(FieldDescriptor("UWWUWWWWUUU"));
            if (header->u16(7) != 0) fail("Unsupported IFF MAUD compression mode.");
            if (!(header->u16(6) < 3 && header->u16(5) < 2)) fail(kTwoChannels);
            if (header->u16(2) != 8 && header->u16(2) != 16) fail(kSixteenBits);
        });
    const std::uint16_t channels = std::max<std::uint16_t>(header->u16(6), 1);
    const bool sixteen = header->u16(2) > 8;
    const std::uint32_t frameBytes = channels * (sixteen ? 2u : 1u);
    std::uint32_t frames = header->u32(0) / channels;
    frames = std::min(frames, framesAvailable(file, sound.size, frameBytes));

    Loaded loaded;
    loaded.settings.loop = Settings::Loop{};
    if (header->u16(4) != 0) loaded.settings.rate = header->u32(3) / header->u16(4);
    loaded.data = newSample(file, frames, channels == 2, sixteen);
    readInterleaved(file, *loaded.data, DataMode::UnsignedBig);
    return loaded;
}

// ---- RIFF WAVE ----

// The first loop of a WAVE sampler chunk ("smpl"): 36 bytes of sampler
// settings (the loop count at 28), then 24 bytes per loop: id, type (0
// forwards, 1 alternating, 2 backwards, others the maker's own), start and
// end (the last frame of the loop), fraction, play count.
struct WaveSamplerLoop {
    bool found = false;
    std::uint32_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t last = 0;

    void read(ModuleFile& file, const Chunk& chunk) {
        if (found || chunk.size < 36 + 24) return;
        file.seek(chunk.start + 28);
        if (file.readU32LE() == 0) return;
        file.seek(chunk.start + 36 + 4);
        type = file.readU32LE();
        start = file.readU32LE();
        last = file.readU32LE();
        found = true;
    }
    // A loop played backwards only has no place in an instrument: it loops
    // forwards, as do the makers' own types.
    [[nodiscard]] std::optional<Settings::Loop> loop(std::uint32_t frames) const {
        if (!found) return std::nullopt;
        return loopWithin(start, std::uint64_t{last} + 1, frames, type == 1);
    }
};

Loaded readWave(ModuleFile& file) {
    showStatus("Loading RIFF WAVE sample...");
    file.readU32LE(); // RIFF size
    if (file.readU32() != fourcc("WAVE"))
        throw SX_Error_File("File \"%s\" is not a RIFF WAVE file.", file.name());
    bool haveFormat = false;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint16_t blockAlign = 0;
    std::uint32_t rate = 0;
    WaveSamplerLoop samplerLoop;
    const Chunk sound = walkToData(
        file, true, fourcc("data"), "Malformed RIFF WAVE file.", [&] { return haveFormat; },
        [&](const Chunk& chunk) {
            if (chunk.id == fourcc("wavl")) fail("'wavl' chunk not supported in RIFF WAVE files.");
            if (chunk.id == fourcc("smpl")) samplerLoop.read(file, chunk);
            if (chunk.id != fourcc("fmt ")) return;
            if (chunk.size < 16) fail("Malformed RIFF WAVE file.");
            std::uint16_t tag = file.readU16LE();
            channels = file.readU16LE();
            rate = file.readU32LE();
            file.readU32LE(); // average bytes per second
            blockAlign = file.readU16LE();
            bits = file.readU16LE();
            // The extensible header names PCM by its sub-format.
            if (tag == 0xFFFE && chunk.size >= 40) {
                file.readU16LE(); // extra size
                file.readU16LE(); // valid bits
                file.readU32LE(); // channel mask
                tag = file.readU16LE();
            }
            if (tag != 1) fail("Sonorix does not support this RIFF WAVE format.");
            if (channels > 2) fail(kTwoChannels);
            if (bits > 16) fail(kSixteenBits);
            if (channels == 0 || bits == 0 || blockAlign == 0) fail("Malformed RIFF WAVE file.");
            haveFormat = true;
        });
    const bool sixteen = bits > 8;
    // The values of a frame are read as channels × width bytes, whatever the
    // block align claims.
    const std::uint32_t frameBytes = channels * (sixteen ? 2u : 1u);
    Loaded loaded;
    loaded.settings.rate = rate;
    loaded.data =
        newSample(file, framesAvailable(file, sound.size, frameBytes), channels == 2, sixteen);
    readInterleaved(file, *loaded.data, DataMode::UnsignedLittle);
    walkAfterData(file, true, sound, [&](const Chunk& chunk) {
        if (chunk.id == fourcc("smpl")) samplerLoop.read(file, chunk);
    });
    loaded.settings.loop = samplerLoop.loop(loaded.data->length()).value_or(Settings::Loop{});
    return loaded;
}

// ---- SAFF ----

Loaded readSaff(ModuleFile& file) {
    showStatus("Loading raw sample...");
    file.seek(0);
    file.readU32(); // magic
    const FieldRecord header = file.readRecord(FieldDescriptor("BBBBUUUUBBBBBBBB"));
    const std::uint8_t channels = header.u8(0);
    const std::uint8_t bytes = header.u8(1);
    if (header.u8(10) != 0 || header.u8(11) != 0 || header.u8(12) != 0 || bytes > 2 || bytes == 0 ||
        channels == 0)
        fail("Unknown SAFF type!");
    if (channels > 2) fail(kTwoChannels);
    const bool stereo = channels >= 2;
    const bool littleEndian = header.u8(3) != 0;
    const std::uint32_t frames =
        std::min(header.u32(4), framesAvailable(file, file.remaining(), bytes * channels));

    Loaded loaded;
    Settings::Loop loop;
    if (header.u8(2) != 0 && header.u32(7) > header.u32(6))
        loop = {header.u32(6), header.u32(7) - header.u32(6), true, std::nullopt};
    loaded.settings.loop = loop;
    loaded.settings.rate = header.u32(5);
    loaded.data = newSample(file, frames, stereo, bytes == 2);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(frames) * bytes);
    for (int channel = 0; channel < (stereo ? 2 : 1); ++channel) {
        std::size_t got = 0;
        try {
            got = file.read(raw);
        } catch (const SX_EOF&) {
            break;
        }
        std::byte* out = loaded.data->channelData(channel);
        for (std::size_t i = 0; i < got / bytes; ++i) {
            if (bytes == 1) {
                out[i] = static_cast<std::byte>(raw[i]);
            } else {
                const std::uint8_t* in = raw.data() + i * 2;
                const auto value = static_cast<std::int16_t>(littleEndian ? (in[0] | in[1] << 8)
                                                                          : (in[0] << 8 | in[1]));
                std::memcpy(out + i * 2, &value, 2);
            }
        }
        if (got < raw.size()) break;
    }
    return loaded;
}

// ---- raw ----

Loaded readRaw(ModuleFile& file) {
    showStatus("Loading raw sample...");
    const std::uint64_t size = file.size();
    file.seek(0);
    bool sixteen = false;
    if (size >= 8) {
        std::uint8_t magic[8];
        file.readExact(magic);
        sixteen = std::memcmp(magic, "Raw16Bit", 8) == 0;
        if (!sixteen) file.seek(0);
    }
    const std::uint64_t frames = sixteen ? (size - 8) / 2 : size;
    Loaded loaded;
    loaded.settings.loop = Settings::Loop{};
    loaded.data = newSample(file, frames, false, sixteen);
    readInterleaved(file, *loaded.data, DataMode::SignedBig);
    return loaded;
}

// ---- FLAC, Ogg Vorbis, Opus, MP3 (through the sound library) ----

Loaded readLibrary(ModuleFile& file) {
    showStatus("Loading compressed sample...");
    LibrarySound sound = readLibrarySound(file);
    Loaded loaded;
    loaded.settings.loop = Settings::Loop{};
    loaded.settings.rate = sound.rate;
    loaded.data = std::move(sound.data);
    return loaded;
}

std::array<std::uint8_t, 4> bytesOf(std::uint32_t magic) {
    return {static_cast<std::uint8_t>(magic >> 24), static_cast<std::uint8_t>(magic >> 16),
            static_cast<std::uint8_t>(magic >> 8), static_cast<std::uint8_t>(magic)};
}

} // namespace

std::string instrumentNameFromPath(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return boundedText(path, Instrument::kMaxNameLength);
}

void loadSampleFile(Module& module, int slot, ModuleFile& file, bool keepSettings,
                    SynthSoundFileReader synthReader) {
    std::uint32_t magic = 0;
    try {
        magic = file.readU32();
    } catch (const SX_EOF&) {
        magic = 0; // shorter than four bytes: raw data
    }
    Loaded loaded;
    try {
        if (magic == fourcc("RIFF")) {
            loaded = readWave(file);
        } else if (magic == fourcc("SAFF")) {
            loaded = readSaff(file);
        } else if (magic == fourcc("FORM")) {
            file.readU32(); // FORM size
            const std::uint32_t type = file.readU32();
            if (type == fourcc("8SVX")) {
                loaded = read8svx(file);
            } else if (type == fourcc("AIFF")) {
                loaded = readAiff(file);
            } else if (type == fourcc("MAUD")) {
                loaded = readMaud(file);
            } else if (type == fourcc("AIFC")) {
                fail("Sonorix does not support compressed AIFF-C samples.");
            } else {
                fail("This IFF file holds no sample that Sonorix can read.");
            }
        } else if (magic == fourcc("QSH\0")) {
            if (synthReader == nullptr) fail("Synthsound files cannot be loaded here.");
            file.seek(0);
            synthReader(module, slot, file, keepSettings);
            return;
        } else if (const std::array<std::uint8_t, 4> head = bytesOf(magic);
                   libraryFormatOf(head, file.name())) {
            loaded = readLibrary(file);
        } else {
            loaded = readRaw(file);
        }
    } catch (const SX_EOF&) {
        throw SX_Error_File("File \"%s\" ends unexpectedly.", file.name());
    }

    module.setSampleData(slot, std::move(loaded.data));
    Instrument& instrument = module.instrument(slot);
    const Settings& settings = loaded.settings;
    if (keepSettings) {
        if (settings.loopOffWhenKept) instrument.setFlag(instflag::Loop, false);
        notifyChange(ModelChange::Instrument, slot);
        return;
    }
    if (settings.rate) instrument.setDefaultFrequency(*settings.rate);
    if (settings.volume) instrument.setVolume(*settings.volume);
    if (settings.loop) {
        if (settings.loop->on) {
            instrument.setLoopStartRaw(settings.loop->start);
            instrument.setLoopLengthRaw(settings.loop->length);
            instrument.setFlag(instflag::Loop, true);
            if (settings.loop->pingPong)
                instrument.setFlag(instflag::PingPong, *settings.loop->pingPong);
        } else {
            instrument.setFlag(instflag::Loop, false);
        }
    }
    if (instrument.volume() == 0) instrument.setVolume(Instrument::kSoundingVolume);
    instrument.setName(instrumentNameFromPath(file.name()));
    notifyChange(ModelChange::Instrument, slot);
}

void loadSampleFile(Module& module, int slot, std::string_view path, bool keepSettings,
                    SynthSoundFileReader synthReader) {
    ModuleFile file;
    file.openRead(path);
    loadSampleFile(module, slot, file, keepSettings, synthReader);
    file.close();
}

} // namespace sx
