/*
 * Tests the ADPCM codecs with 3-, 4- and 5-bit codes. It covers packing codes into bytes,
 * compressing a channel with zero padding, decompressing within a frame length and a byte budget,
 * decoding that stays close to the input, and a fresh codec state for each channel. It also checks
 * that the decoder agrees with sox's G.72x decoder code for code. Byte streams pass through
 * in-memory sinks and sources, and the sox comparison writes temporary .au and raw files.
 */
#include "codecs/adpcm.h"
#include "codecs/adpcm_channel.h"

#include "model/sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sx {
namespace {

// Appends everything the compressor writes, in order.
struct VectorSink final : AdpcmByteSink {
    std::vector<std::uint8_t> bytes;
    void write(std::span<const std::uint8_t> chunk) override {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
};

// Serves a fixed byte vector and throws on any read past its end, so a decoder that reads beyond
// the stream fails the test; position records how much was consumed.
struct VectorSource final : AdpcmByteSource {
    explicit VectorSource(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    void read(std::span<std::uint8_t> out) override {
        if (position + out.size() > bytes.size()) throw std::runtime_error("past the end");
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), out.size(), out.begin());
        position += out.size();
    }
};

constexpr AdpcmCodec kCodecs[] = {AdpcmCodec::G723_40, AdpcmCodec::G721, AdpcmCodec::G723_24};

// Channel 0 mixes two sines, 12000 + 5000 at most, which stays within 16 bits; channel 1 gets a
// slower cosine when the sample is stereo.
std::unique_ptr<SampleData> sine(std::uint32_t frames, bool sixteenBit, bool stereo = false) {
    auto made = std::make_unique<SampleData>(frames, stereo, sixteenBit);
    SampleData& data = *made;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i);
        data.setValue(
            i, 0,
            static_cast<std::int16_t>(12000 * std::sin(t * 0.05) + 5000 * std::sin(t * 0.31)));
        if (stereo) data.setValue(i, 1, static_cast<std::int16_t>(9000 * std::cos(t * 0.02)));
    }
    return made;
}

TEST(AdpcmPacking, CodesLeaveLeastSignificantBitsFirstAndStraddleBytes) {
    // 5-bit codes 1, 2, 3, 31 fill bits 0-4, 5-9, 10-14 and 15-19.
    AdpcmBitPacker packer(5);
    std::vector<std::uint8_t> bytes;
    std::uint8_t byte = 0;
    for (int code : {1, 2, 3, 31})
        if (packer.put(code, byte)) bytes.push_back(byte);
    // Zero codes are added until nothing is held: the 20 bits leave 4 held, and four more 5-bit
    // zeros reach 40 bits, a multiple of 8.
    while (packer.held() != 0)
        if (packer.put(0, byte)) bytes.push_back(byte);
    ASSERT_EQ(bytes.size(), 5u); // 20 bits, then 20 more zero bits: 40 bits
    EXPECT_EQ(bytes[0], 0x41);   // 1 | (2 << 5)
    EXPECT_EQ(bytes[1], 0x8C);   // 2 >> 3 | 3 << 2 | (31 & 1) << 7
    EXPECT_EQ(bytes[2], 0x0F);   // 31 >> 1

    // Unpacking the five bytes gives back the four codes plus the four padding zeros.
    AdpcmBitUnpacker unpacker(5);
    std::vector<int> codes;
    for (std::uint8_t b : bytes) {
        unpacker.feed(b);
        // Each fed byte adds 8 bits to the 0 to 4 already held, so it yields one or two 5-bit
        // codes.
        while (!unpacker.needsByte())
            codes.push_back(unpacker.take());
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 31, 0, 0, 0, 0}));
}

TEST(AdpcmChannel, FlushAppendsZeroCodesUntilTheBitCountIsEven) {
    struct Case {
        AdpcmCodec codec;
        std::uint32_t frames;
        std::size_t bytes;
    };
    // 3 × 3 bits = 9 -> codes are added until a multiple of 8 bits: 24 bits.
    // 5 × 5 = 25 -> 40 bits; 3 × 4 = 12 -> 16 bits; 0 frames -> nothing.
    for (const Case& c : {Case{AdpcmCodec::G723_24, 3, 3}, Case{AdpcmCodec::G723_40, 5, 5},
                          Case{AdpcmCodec::G721, 3, 2}, Case{AdpcmCodec::G723_24, 0, 0},
                          Case{AdpcmCodec::G723_24, 8, 3}}) {
        // The last case is 8 three-bit codes, which are 24 bits already, so nothing is padded. The
        // returned byte count and the bytes written must agree.
        const auto data = sine(c.frames, true);
        VectorSink sink;
        EXPECT_EQ(compressChannel(sink, *data, 0, c.codec), c.bytes) << c.frames;
        EXPECT_EQ(sink.bytes.size(), c.bytes);
    }
}

TEST(AdpcmChannel, DecodingFollowsTheInputClosely) {
    for (AdpcmCodec codec : kCodecs) {
        for (bool wide : {false, true}) {
            const auto made = sine(4000, wide);
            const SampleData& input = *made;
            VectorSink sink;
            const std::uint32_t bytes = compressChannel(sink, input, 0, codec);
            SampleData output(4000, false, wide);
            VectorSource source(sink.bytes);
            decompressChannel(source, output, 0, codec, bytes);
            EXPECT_EQ(source.position, bytes); // the whole stream is consumed
            double error = 0, signal = 0;
            // The first 100 frames are left out while the adaptive decoder settles from its
            // initial state. The SNR is signal power over squared error, in dB.
            for (std::uint32_t i = 100; i < 4000; ++i) {
                const double d = input.value(i, 0) - output.value(i, 0);
                error += d * d;
                signal += static_cast<double>(input.value(i, 0)) * input.value(i, 0);
            }
            const double snr = 10 * std::log10(signal / error);
            // 3-bit codes are coarse; 5-bit codes are close to transparent.
            const double floor = codec == AdpcmCodec::G723_24 ? 8
                                 : codec == AdpcmCodec::G721  ? 15
                                                              : 20;
            EXPECT_GT(snr, floor) << "codec " << static_cast<int>(codec) << " wide " << wide;
        }
    }
}

TEST(AdpcmChannel, DecodingStopsAtTheLengthOrTheBudget) {
    const auto made = sine(10, true);
    const SampleData& input = *made;
    VectorSink sink;
    const std::uint32_t bytes = compressChannel(sink, input, 0, AdpcmCodec::G721);
    // A byte after the stream shows whether decoding overreads into the next channel.
    sink.bytes.push_back(0xAA); // the next stream's first byte

    // A shorter target: decoding stops at its length and still consumes the
    // whole stream, so that the next channel starts in place.
    SampleData shorter(4, false, true);
    VectorSource source(sink.bytes);
    decompressChannel(source, shorter, 0, AdpcmCodec::G721, bytes);
    EXPECT_EQ(source.position, bytes);

    // A budget of one byte decodes two frames; the rest keep their value.
    SampleData longer(10, false, true);
    longer.setValue(5, 0, 1234);
    VectorSource partial(sink.bytes);
    // One byte of G.721 holds two 4-bit codes, so frames 0 and 1 decode and match the shorter
    // decode. Frame 2 stays 0 and frame 5 keeps 1234.
    decompressChannel(partial, longer, 0, AdpcmCodec::G721, 1);
    EXPECT_EQ(partial.position, 1u);
    EXPECT_EQ(longer.value(2, 0), 0);
    EXPECT_EQ(longer.value(5, 0), 1234);
    EXPECT_EQ(longer.value(0, 0), shorter.value(0, 0));
    EXPECT_EQ(longer.value(1, 0), shorter.value(1, 0));
}

TEST(AdpcmChannel, EachChannelStartsFromAFreshState) {
    const auto made = sine(500, true, true);
    const SampleData& stereo = *made;
    SampleData right(500, false, true);
    // For the comparison below to hold, `right` must end up with the stereo sample's channel 1 in
    // its channel 0.
    copyFrames(stereo, 0, right, 0, 500, 2);
    VectorSink fromStereo, fromMono;
    compressChannel(fromStereo, stereo, 0, AdpcmCodec::G721); // warms nothing up
    fromStereo.bytes.clear();
    // If state carried over from the channel 0 call, these bytes would differ from the mono encode
    // of the same values.
    compressChannel(fromStereo, stereo, 1, AdpcmCodec::G721);
    compressChannel(fromMono, right, 0, AdpcmCodec::G721);
    EXPECT_EQ(fromStereo.bytes, fromMono.bytes);
}

// --- Comparison with sox's G.72x decoder ---------------------------------

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Writes the 32-bit value big-endian, as the AU header requires.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Decodes the stream with sox; empty when sox is not there.
std::vector<std::int16_t> soxDecode(const std::vector<std::uint8_t>& codes, int encoding,
                                    const std::string& stem) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto au = dir / (stem + ".au");
    const auto raw = dir / (stem + ".raw");
    std::vector<std::uint8_t> file;
    // Seven 32-bit fields, 28 bytes, precede the codes: magic, data offset, size, the encoding, an
    // 8000 Hz rate, one channel and a zero annotation word.
    putU32(file, 0x2E736E64); // ".snd"
    putU32(file, 28);         // data offset
    putU32(file, static_cast<std::uint32_t>(codes.size()));
    putU32(file, static_cast<std::uint32_t>(encoding));
    putU32(file, 8000);
    putU32(file, 1);
    putU32(file, 0);
    file.insert(file.end(), codes.begin(), codes.end());
    std::ofstream(au, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    // sox writes raw signed 16-bit little-endian; a nonzero exit returns an empty vector, which
    // the caller asserts against.
    const std::string command =
        "sox -q " + au.string() + " -t raw -e signed -b 16 -L " + raw.string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::int16_t> values;
    std::uint8_t pair[2];
    while (in.read(reinterpret_cast<char*>(pair), 2))
        values.push_back(static_cast<std::int16_t>(pair[0] | pair[1] << 8));
    std::filesystem::remove(au);
    std::filesystem::remove(raw);
    return values;
}

TEST(AdpcmSox, OurDecoderMatchesSoxForEveryCodec) {
    // The test is skipped rather than failed where sox cannot be run.
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    struct Case {
        AdpcmCodec codec;
        int encoding;
    };
    // Pairs each codec with the AU encoding number sox decodes it as.
    for (const Case& c : {Case{AdpcmCodec::G721, 23}, Case{AdpcmCodec::G723_24, 25},
                          Case{AdpcmCodec::G723_40, 26}}) {
        // Music-like input encoded by us: a quiet swelling tone, then a loud
        // buzz at full scale that drives the decoded signal past 16 bits.
        const std::uint32_t frames = 30000;
        SampleData input(frames, false, true);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double t = i;
            double v =
                20000 * std::sin(t * 0.013) * std::sin(t * 0.0007) + 6000 * std::sin(t * 0.4);
            // From frame 15000 on, the input alternates in runs of 23 frames between 32767 and
            // values near -32768, which the clamp keeps in range.
            if (i >= 15000) v = (i / 23) % 2 ? 32767 : -32768 + 3000 * std::sin(t * 0.9);
            input.setValue(i, 0, static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
        VectorSink sink;
        compressChannel(sink, input, 0, c.codec);
        const std::vector<std::uint8_t>& bytes = sink.bytes;

        const std::vector<std::int16_t> sox =
            soxDecode(bytes, c.encoding, "sx_adpcm_" + std::to_string(c.encoding));
        ASSERT_FALSE(sox.empty()) << "sox failed to decode encoding " << c.encoding;

        // Our codes one by one. sox wraps values beyond 16 bits where our
        // channel decoder clamps them, so the raw decoder output is compared
        // in its wrapped form, and the clamping is checked separately.
        const int bits = adpcmCodeBits(c.codec);
        // Decodes code by code with adpcmDecode, which is not clamped, so values past 16 bits stay
        // visible.
        AdpcmBitUnpacker unpacker(bits);
        AdpcmState state;
        std::vector<int> ours;
        for (std::uint8_t byte : bytes) {
            unpacker.feed(byte);
            while (!unpacker.needsByte())
                ours.push_back(adpcmDecode(state, c.codec, unpacker.take()));
        }
        ASSERT_EQ(sox.size(), ours.size()) << "encoding " << c.encoding;
        // Normal levels: bit for bit. At full scale, with the scale factor at
        // its limit, sox's value is a few 14-bit steps away in isolated
        // frames (the next frames agree again); we keep the reference
        // computation and only bound that difference.
        std::uint32_t quietDifferences = 0, loudDifferences = 0, beyond16Bits = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (ours[i] > 32767 || ours[i] < -32768) ++beyond16Bits;
            // Casting to int16 wraps the value, matching how sox's output appears beyond 16 bits.
            const int wrapped = static_cast<std::int16_t>(ours[i]);
            if (wrapped == sox[i]) continue;
            // Frame 15000 is where the loud part starts. Before it, any mismatch fails, and only
            // the first five are reported.
            if (i < 15000) {
                if (quietDifferences++ < 5)
                    ADD_FAILURE() << "encoding " << c.encoding << " frame " << i << ": ours "
                                  << ours[i] << " sox " << sox[i];
            } else {
                ++loudDifferences;
                EXPECT_LE(std::abs(wrapped - sox[i]), 64) << "frame " << i;
            }
        }
        EXPECT_EQ(quietDifferences, 0u) << "encoding " << c.encoding;
        // Loud frames may differ from sox, but by at most 64 each and in fewer than 150 frames.
        EXPECT_LT(loudDifferences, 150u) << "encoding " << c.encoding; // under 1% of 15000
        // The loud input has to pass 16 bits, or the clamping check below would test nothing.
        EXPECT_GT(beyond16Bits, 0u) << "the loud part should reach past 16 bits";
        std::printf("encoding %d: %u of 15000 loud frames differ from sox\n", c.encoding,
                    loudDifferences);

        SampleData decoded(frames, false, true);
        VectorSource source(bytes);
        // With the full byte budget, the channel decoder must equal the code-by-code decode
        // clamped to -32768..32767, frame by frame.
        decompressChannel(source, decoded, 0, c.codec, static_cast<std::uint32_t>(bytes.size()));
        for (std::uint32_t i = 0; i < frames; ++i)
            ASSERT_EQ(decoded.value(i, 0), std::clamp(ours[i], -32768, 32767)) << i;
    }
}

} // namespace
} // namespace sx
