/*
 * Checks that the sample loader reports a fixed message for each malformed 8SVX, AIFF, MAUD, WAVE
 * and SAFF file and leaves the slot's old sample in place. It also checks that padded, truncated
 * and raw files load with the expected frames and values. Builders such as vhdr, form and
 * waveHeader assemble chunks with Bytes, and loadError writes them to a temporary file and turns a
 * thrown SX_Error into its text. Round trips save a Module slot with saveSampleFile and load it
 * back with loadSampleFile to compare data, loop, rate and the size each format writes.
 */
#include "app/errors.h"
#include "files/module_file.h"
#include "recording_sink.h"
#include "sample_test_support.h"
#include "samples/sample_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sx {
namespace {

using test::Bytes;
using test::TempDir;

// Writes the bytes to a fresh temporary file and loads them into slot 0 without keeping settings.
// An empty return means success: only an SX_Error is caught and turned into text, and anything
// else thrown escapes to the test.
std::string loadError(const std::vector<std::uint8_t>& bytes, Module& module) {
    TempDir dir;
    const std::string path = dir.write("sample.bin", bytes);
    try {
        loadSampleFile(module, 0, path, false);
    } catch (const SX_Error& error) {
        return error.text();
    }
    return {};
}

// The declared size 20 matches the fields that follow: 4+4+4+2+1+1+4 bytes.
Bytes vhdr(std::uint32_t oneShot, std::uint32_t repeat, std::uint8_t octaves,
           std::uint8_t compression) {
    Bytes b;
    b.text("VHDR")
        .be32(20)
        .be32(oneShot)
        .be32(repeat)
        .be32(0)
        .be16(8000)
        .u8(octaves)
        .u8(compression)
        .be32(0x10000);
    return b;
}

// The size field counts the four-byte type tag as well as the chunks, so 30 bytes of chunks
// declare 34.
Bytes form(std::string_view type, const std::vector<std::uint8_t>& chunks) {
    Bytes b;
    b.text("FORM").be32(static_cast<std::uint32_t>(chunks.size() + 4)).text(type).raw(chunks);
    return b;
}

// Stops at the end of the "fmt " chunk, with no data chunk. The RIFF size is left 0, and the
// odd-chunk test below still loads such a file.
Bytes waveHeader(std::uint16_t channels, std::uint16_t bits, std::uint32_t fmtSize,
                 std::uint16_t blockAlign) {
    Bytes b;
    b.text("RIFF")
        .le32(0)
        .text("WAVE")
        .text("fmt ")
        .le32(fmtSize)
        .le16(1)
        .le16(channels)
        .le32(8000)
        .le32(8000u * blockAlign)
        .le16(blockAlign)
        .le16(bits);
    // Pads "fmt " to its declared size, so fmtSize must be at least 16; 18 adds two zero bytes.
    b.zeros(fmtSize - 16);
    return b;
}

// Each malformed file is loaded into a slot that already holds a 3-frame sample, so every case
// checks both the message and that a failed load changes nothing.
TEST(SampleFiles, MalformedFilesGiveTheirMessages) {
    test::SinkScope quiet;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    Bytes bodyFirst;
    // A BODY met before any VHDR is reported as a missing VHDR.
    bodyFirst.text("BODY").be32(2).u8(1).u8(2).raw(vhdr(2, 0, 1, 0).data);
    Bytes shortVhdr;
    shortVhdr.text("VHDR").be32(10).zeros(10);
    // Compression 2 is refused, while modes 0 and 1 load elsewhere in this file.
    Bytes badCompression = vhdr(2, 0, 1, 2);
    Bytes wideAiff;
    // One channel, 4 frames, 24 bits and a zeroed rate field; only the bit depth is wrong.
    wideAiff.text("COMM").be32(18).be16(1).be32(4).be16(24).zeros(10).text("SSND").be32(8).zeros(8);
    Bytes manyChannels;
    manyChannels.text("COMM")
        .be32(18)
        .be16(3)
        .be32(4)
        .be16(16)
        .zeros(10)
        .text("SSND")
        .be32(8)
        .zeros(8);
    Bytes noWave;
    // A RIFF whose form type is not WAVE; its message is matched only as a fragment below.
    noWave.text("RIFF").le32(4).text("AVI ");
    Bytes wavl = waveHeader(1, 8, 16, 1);
    wavl.text("wavl").le32(0);
    Bytes floatWave;
    floatWave.text("RIFF")
        .le32(0)
        .text("WAVE")
        .text("fmt ")
        .le32(16)
        .le16(3)
        .le16(1)
        .le32(8000)
        .le32(32000)
        .le16(4)
        .le16(32);
    // Only the zero block align differs from a well-formed header.
    Bytes zeroAlign = waveHeader(1, 16, 16, 0);
    Bytes dataFirst;
    dataFirst.text("RIFF").le32(0).text("WAVE").text("data").le32(2).u8(1).u8(2);
    Bytes saffStereoish;
    // The case names read the first byte after the tag as the channel count, here 3, and the
    // second as bytes per sample.
    saffStereoish.text("SAFF")
        .u8(3)
        .u8(1)
        .u8(0)
        .u8(0)
        .be32(2)
        .be32(8000)
        .be32(0)
        .be32(0)
        .zeros(8)
        .u8(1)
        .u8(2)
        .u8(3)
        .u8(4)
        .u8(5)
        .u8(6);
    Bytes saffBadType;
    saffBadType.text("SAFF").u8(1).u8(3).u8(0).u8(0).be32(2).be32(8000).be32(0).be32(0).zeros(8);
    Bytes maudCompressed;
    // An MHDR declaring a compression mode the loader refuses; no data chunk is needed to reach
    // that message.
    maudCompressed.text("MHDR")
        .be32(32)
        .be32(4)
        .be16(8)
        .be16(8)
        .be32(8000)
        .be16(1)
        .be16(0)
        .be16(1)
        .be16(2)
        .zeros(12);
    Bytes truncatedFmt;
    truncatedFmt.text("RIFF").le32(0).text("WAVE").text("fmt ").le32(16).le16(1);

    // The AIFF form with no chunks at all is reported as missing COMM. The AIFC form is refused by
    // its type alone.
    const Case cases[] = {
        {"BODY before VHDR", form("8SVX", bodyFirst.data).data,
         "Malformed IFF 8SVX file (VHDR not found)."},
        {"short VHDR", form("8SVX", shortVhdr.data).data,
         "Malformed IFF 8SVX file (VHDR too short)."},
        {"8SVX compression 2", form("8SVX", badCompression.data).data,
         "Unknown 8SVX compression mode."},
        {"24-bit AIFF", form("AIFF", wideAiff.data).data,
         "This sample has resolution greater than 16 bits.\nSonorix only supports up to 16 bits."},
        {"3-channel AIFF", form("AIFF", manyChannels.data).data,
         "This sample contains more than two channels.\nSonorix only supports up to two channels."},
        {"AIFF without SSND", form("AIFF", {}).data, "Malformed IFF AIFF file (COMM not found)."},
        {"MAUD compressed", form("MAUD", maudCompressed.data).data,
         "Unsupported IFF MAUD compression mode."},
        {"AIFF-C", form("AIFC", {}).data, "Sonorix does not support compressed AIFF-C samples."},
        {"wavl", wavl.data, "'wavl' chunk not supported in RIFF WAVE files."},
        {"float WAVE", floatWave.data, "Sonorix does not support this RIFF WAVE format."},
        {"block align 0", zeroAlign.data, "Malformed RIFF WAVE file."},
        {"data before fmt", dataFirst.data, "Malformed RIFF WAVE file."},
        {"SAFF with 3 channels", saffStereoish.data,
         "This sample contains more than two channels.\nSonorix only supports up to two channels."},
        {"SAFF 3 bytes per sample", saffBadType.data, "Unknown SAFF type!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module module;
        // A 3-frame mono 8-bit sample, in the same frames, stereo, sixteen order that randomSample
        // passes.
        module.setSampleData(0, std::make_unique<SampleData>(3, false, false));
        EXPECT_EQ(loadError(c.bytes, module), c.message);
        ASSERT_NE(module.sampleData(0), nullptr);
        EXPECT_EQ(module.sampleData(0)->length(), 3u); // the old sample stays
    }
    Module module;
    const std::string message = loadError(truncatedFmt.data, module);
    EXPECT_NE(message.find("ends unexpectedly"), std::string::npos) << message;
    Module other;
    EXPECT_NE(loadError(noWave.data, other).find("is not a RIFF WAVE file."), std::string::npos);
}

TEST(SampleFiles, OddChunksArePaddedAndLyingSizesAreCut) {
    // An odd-sized LIST chunk before the data is followed by a pad byte.
    Bytes wave = waveHeader(1, 8, 18, 1); // an 18-byte "fmt " skips its two extra bytes
    wave.text("LIST").le32(3).text("abc").u8(0);
    wave.text("data").le32(1000).u8(0x80).u8(0xFF).u8(0x00); // claims far more than is there
    Module module;
    EXPECT_EQ(loadError(wave.data, module), "");
    const SampleData* data = module.sampleData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->length(), 3u);
    // Unsigned 8-bit values are centred and scaled by 256: 0x80 gives 0, 0xFF gives (0xFF - 0x80)
    // * 256 = 0x7F00, and 0x00 gives -128 * 256 = -32768.
    EXPECT_EQ(data->value(0, 0), 0);
    EXPECT_EQ(data->value(1, 0), 0x7F00);
    EXPECT_EQ(data->value(2, 0), -32768);

    // A huge 8SVX one-shot length allocates no more than the body holds.
    Bytes svx = vhdr(0xFFFFFFF0u, 0, 0, 0);
    svx.text("BODY").be32(4).u8(1).u8(2).u8(3).u8(4);
    Module big;
    EXPECT_EQ(loadError(form("8SVX", svx.data).data, big), "");
    // The length comes from the four BODY bytes, not from the one-shot length in VHDR.
    EXPECT_EQ(big.sampleData(0)->length(), 4u);
}

TEST(SampleFiles, RawFilesAndTheirMagic) {
    Module module;
    Bytes raw16;
    // The eight-byte Raw16Bit tag is followed by big-endian 16-bit values, and 0x8000 reads back
    // as -32768.
    raw16.text("Raw16Bit").be16(0x1234).be16(0x8000);
    EXPECT_EQ(loadError(raw16.data, module), "");
    ASSERT_TRUE(module.sampleData(0)->sixteenBit());
    EXPECT_EQ(test::interleavedValues(*module.sampleData(0)),
              (std::vector<std::int16_t>{0x1234, -32768}));

    Bytes notMagic;
    // Spells Raw18Bit, which is not the tag, so all eight bytes load as signed 8-bit frames into
    // the same slot.
    notMagic.text("Raw1").text("8Bit");
    EXPECT_EQ(loadError(notMagic.data, module), "");
    EXPECT_FALSE(module.sampleData(0)->sixteenBit());
    EXPECT_EQ(module.sampleData(0)->length(), 8u);
    // The first frame is the byte 'R' (82) times 256, which is 20992.
    EXPECT_EQ(module.sampleData(0)->value(0, 0), 'R' * 256);
    // loadError writes the file as sample.bin, and this raw load names the instrument sample with
    // volume 127.
    EXPECT_EQ(module.instrument(0).name(), "sample");
    EXPECT_EQ(module.instrument(0).volume(), 127u);
}

TEST(SampleFiles, RawFilesLongerThanAVoiceCanPlayAreRefusedUnread) {
    // A sparse file of 2 GiB: one frame more than a voice can count.
    TempDir dir;
    const std::string path = dir.file("huge.raw");
    // A one-byte file is created first so resize_file can extend it without writing the gap.
    std::ofstream(path).put('x');
    std::filesystem::resize_file(path, kMaxSampleFrames + 1);
    Module module;
    try {
        loadSampleFile(module, 0, path, false);
        FAIL() << "loaded";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "The sample in file \"" + path +
                                    "\" is longer than 2147483647 frames.\n"
                                    "Sonorix only supports samples up to that length.");
    }
    EXPECT_EQ(module.sampleData(0), nullptr);
}

TEST(SampleFiles, SavingPadsAndDropsAsTheFormatsNeed) {
    TempDir dir;
    Module module;
    module.setSampleData(0, test::randomSample(5, false, false, 7));
    const std::uint32_t frames = 5;
    saveSampleFile(module, 0, dir.file("odd.aiff"), SampleSaveFormat::Aiff);
    saveSampleFile(module, 0, dir.file("odd.maud"), SampleSaveFormat::Maud);
    saveSampleFile(module, 0, dir.file("odd.8svx"), SampleSaveFormat::Svx8);
    // AIFF and MAUD write a 54- or 60-byte header, the 5 data bytes and one pad byte for the odd
    // length. The 8SVX copy reloads with 4 frames, one fewer than were saved.
    EXPECT_EQ(test::readFile(dir.file("odd.aiff")).size(), 54 + frames + 1);
    EXPECT_EQ(test::readFile(dir.file("odd.maud")).size(), 60 + frames + 1);
    Module back;
    loadSampleFile(back, 0, dir.file("odd.8svx"), false);
    EXPECT_EQ(back.sampleData(0)->length(), 4u);

    module.setSampleData(1, test::randomSample(4, true, false, 8));
    // A raw save of a stereo 8-bit sample keeps one byte per frame: the top byte of the left
    // channel.
    saveSampleFile(module, 1, dir.file("left.raw"), SampleSaveFormat::RawSigned);
    const auto raw = test::readFile(dir.file("left.raw"));
    ASSERT_EQ(raw.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<std::int8_t>(raw[i]), module.sampleData(1)->value(i, 0) >> 8);
    saveSampleFile(module, 1, dir.file("left.uraw"), SampleSaveFormat::RawUnsigned);
    // Unsigned raw output differs from signed only in the flipped top bit.
    EXPECT_EQ(test::readFile(dir.file("left.uraw"))[0], raw[0] ^ 0x80);
}

TEST(SampleFiles, EightSvxLoopRoundTripsThroughOneShotAndRepeat) {
    TempDir dir;
    Module module;
    module.setSampleData(0, test::randomSample(100, false, false, 3));
    // Start 40 plus length 60 ends at frame 100, the sample's end, and the reload must recover
    // both numbers and the Loop flag.
    module.setLoop(0, 40, 60, true);
    saveSampleFile(module, 0, dir.file("loop.8svx"), SampleSaveFormat::Svx8);
    Module back;
    loadSampleFile(back, 0, dir.file("loop.8svx"), false);
    EXPECT_EQ(back.sampleData(0)->length(), 100u);
    EXPECT_EQ(back.instrument(0).loopStart(), 40u);
    EXPECT_EQ(back.instrument(0).loopLength(), 60u);
    EXPECT_TRUE(back.instrument(0).flag(instflag::Loop));
    EXPECT_TRUE(back.sampleData(0)->equals(*module.sampleData(0)));
}

TEST(SampleFiles, FibonacciDeltaBodyDecodes) {
    // Start value 10, then nibbles 0xF (+21) and 0x0 (-34), 0x8 (0), 0x9 (+1).
    Bytes svx = vhdr(4, 0, 1, 1);
    // Nibbles are read high first, so 0xF0 gives 0xF then 0x0, and 0x89 gives 0x8 then 0x9. The
    // running value goes 10+21 = 31, 31-34 = -3, -3+0 = -3, -3+1 = -2, and each value is stored
    // times 256.
    svx.text("BODY").be32(4).u8(0).u8(10).u8(0xF0).u8(0x89);
    Module module;
    EXPECT_EQ(loadError(form("8SVX", svx.data).data, module), "");
    EXPECT_EQ(test::interleavedValues(*module.sampleData(0)),
              (std::vector<std::int16_t>{31 * 256, -3 * 256, -3 * 256, -2 * 256}));
}

TEST(SampleFiles, KeepSettingsReplacesOnlyTheData) {
    TempDir dir;
    Module module;
    module.setSampleData(0, test::randomSample(10, false, true, 4));
    module.instrument(0).setDefaultFrequency(44100);
    saveSampleFile(module, 0, dir.file("x.wav"), SampleSaveFormat::Wave);
    Module target;
    target.instrument(3).setName("kept");
    target.instrument(3).setDefaultFrequency(8000);
    target.instrument(3).setVolume(33);
    // With keep settings set, slot 3's data is replaced while its name, default frequency and
    // volume stay, even though the file carries 44100.
    loadSampleFile(target, 3, dir.file("x.wav"), true);
    EXPECT_EQ(target.instrument(3).name(), "kept");
    EXPECT_EQ(target.instrument(3).defaultFrequency(), 8000u);
    EXPECT_EQ(target.instrument(3).volume(), 33u);
    EXPECT_TRUE(target.sampleData(3)->equals(*module.sampleData(0)));
}

TEST(SampleFiles, ExtendedRateEncoding) {
    for (std::uint32_t rate : {1u, 8000u, 11025u, 22050u, 44100u, 65535u}) {
        std::uint8_t bytes[10];
        encodeExtendedRate(rate, bytes);
        EXPECT_EQ(decodeExtended(bytes), static_cast<double>(rate));
    }
    std::uint8_t bytes[10];
    encodeExtendedRate(44100, bytes);
    // Pinning the first bytes makes an encoding that only agrees with its own decoder still fail.
    EXPECT_EQ(bytes[0], 0x40);
    EXPECT_EQ(bytes[1], 0x0E);
    EXPECT_EQ(bytes[2], 0xAC);
    EXPECT_EQ(bytes[3], 0x44);
}

TEST(SampleFiles, AiffRateZeroIsWrittenAsTheDefaultRate) {
    TempDir dir;
    Module module;
    module.setSampleData(0, test::randomSample(4, false, true, 9));
    saveSampleFile(module, 0, dir.file("zero.aiff"), SampleSaveFormat::Aiff);
    Module back;
    loadSampleFile(back, 0, dir.file("zero.aiff"), false);
    // A fresh instrument's frequency is never set here, yet it reloads as 22050. Below, 96000
    // comes back as 65535 when back's slot 0 is replaced.
    EXPECT_EQ(back.instrument(0).defaultFrequency(), 22050u);
    module.instrument(0).setDefaultFrequency(96000);
    saveSampleFile(module, 0, dir.file("high.aiff"), SampleSaveFormat::Aiff);
    loadSampleFile(back, 0, dir.file("high.aiff"), false);
    EXPECT_EQ(back.instrument(0).defaultFrequency(), 65535u);
}

} // namespace
} // namespace sx
