// PP20 unpacking, checked against a packer written here and against the
// `ancient` tool, and fed damaged files.

#include "file_test_support.h"
#include "files/file_messages.h"
#include "files/module_file.h"
#include "files/pp20.h"
#include "pp20_packer.h"

#include "app/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sx {
namespace {

using test::assemblePP20;
using test::packPP20;
using test::PP20Widths;

struct PackCase {
    const char* name;
    std::vector<std::uint8_t> data;
    PP20Widths widths;
};

std::vector<std::uint8_t> textBytes() {
    const std::string phrase =
        "Every block plays its lines, every line its tracks; the song walks its sequence. ";
    std::string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += phrase.substr(i % 7) + std::to_string(i);
    return {text.begin(), text.end()};
}

std::vector<PackCase> packCases() {
    return {
        {"OneByte", {0x42}, {9, 10, 12, 13}},
        {"TwoEqualBytes", {7, 7}, {9, 10, 12, 13}},
        {"Text", textBytes(), {9, 10, 12, 13}},
        {"NoiseOnlyLiterals", test::noiseBytes(1500, 3), {9, 10, 12, 13}},
        {"LongZeroRun", std::vector<std::uint8_t>(5000, 0), {9, 10, 12, 13}},
        {"PatternedFastWidths", test::patternedBytes(6000, 5), {9, 9, 9, 9}},
        {"PatternedGoodWidths", test::patternedBytes(6000, 6), {9, 10, 11, 11}},
        {"PatternedBestWidths", test::patternedBytes(8000, 7), {9, 10, 12, 13}},
    };
}

class PP20RoundTrip : public ::testing::TestWithParam<PackCase> {};

TEST_P(PP20RoundTrip, OurUnpackerRestoresTheOriginal) {
    const PackCase& c = GetParam();
    const std::vector<std::uint8_t> packed = packPP20(c.data, c.widths);
    ASSERT_EQ(packed.size() % 4, 0u);
    const auto unpacked = unpackPP20(packed);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, c.data);

    // Through the file layer, from disk: the content is read as if unpacked.
    test::ScratchFolder folder;
    const std::string path = folder.file("packed.pp");
    test::writeWholeFile(path, packed);
    ModuleFile file;
    file.openRead(path);
    EXPECT_EQ(file.size(), c.data.size());
    std::vector<std::uint8_t> read(c.data.size());
    file.readExact(read);
    EXPECT_EQ(read, c.data);
    EXPECT_THROW(file.readU8(), SX_EOF);
}

TEST_P(PP20RoundTrip, AncientUnpacksOurPackerOutput) {
    // An independent unpacker proves that the packer (and so the format our
    // unpacker agrees with) is the real PP20.
    if (std::system("command -v ancient >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the ancient tool is not installed";
    }
    const PackCase& c = GetParam();
    test::ScratchFolder folder;
    const std::string in = folder.file("in.pp");
    const std::string out = folder.file("out.bin");
    test::writeWholeFile(in, packPP20(c.data, c.widths));
    const std::string command = "ancient decompress '" + in + "' '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(test::readWholeFile(out), c.data);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PP20RoundTrip, ::testing::ValuesIn(packCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PP20, CorpusModuleSliceRoundTrips) {
    const std::filesystem::path corpus = "../shared/corpus";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "corpus folder ../shared/corpus missing";
    const auto mod = corpus / "mod_freedroid-data_dreamfish-sanxion.mod";
    if (!std::filesystem::exists(mod)) GTEST_SKIP() << "corpus module missing: " << mod;
    auto bytes = test::readWholeFile(mod.string());
    bytes.resize(std::min<std::size_t>(bytes.size(), 12000));
    const auto unpacked = unpackPP20(packPP20(bytes));
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, bytes);
}

// Bit sequences in reading order for hand-made streams.
void putBits(std::vector<std::uint8_t>& bits, std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;)
        bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
}

struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> file;
};

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    const std::vector<std::uint8_t> data = test::patternedBytes(2000, 9);
    const std::vector<std::uint8_t> valid = packPP20(data);

    cases.push_back({"ShorterThanHeaderAndTrailer", {'P', 'P', '2', '0', 9, 10, 12, 13, 0, 0, 1}});

    // One byte more than the stream produces: the reader runs past the start.
    std::vector<std::uint8_t> longer = valid;
    longer[longer.size() - 2] = static_cast<std::uint8_t>(longer[longer.size() - 2] + 1);
    cases.push_back({"StatedLengthOneTooLong", longer});

    // 16 MiB promised by a 16-byte stream: refused without allocating.
    std::vector<std::uint8_t> huge{'P', 'P', '2', '0', 9, 10, 12, 13};
    huge.insert(huge.end(), 16, 0xFF);
    huge.insert(huge.end(), {0xFF, 0xFF, 0xFF, 0});
    cases.push_back({"StatedLengthBeyondWhatTheStreamCanHold", huge});

    // A match first, when nothing has been written to copy from.
    std::vector<std::uint8_t> bits;
    putBits(bits, 1, 1); // no literals
    putBits(bits, 0, 2); // length code 0: 2 bytes
    putBits(bits, 5, 9); // offset 5
    cases.push_back({"CopyFromBeyondTheOutput", assemblePP20(bits, {9, 10, 12, 13}, 10)});

    // Three literals, then a match reaching 3 bytes above them.
    bits.clear();
    putBits(bits, 0, 1);
    putBits(bits, 2, 2); // 3 literals
    putBits(bits, 'a', 8);
    putBits(bits, 'b', 8);
    putBits(bits, 'c', 8);
    putBits(bits, 0, 2);
    putBits(bits, 3, 9); // offset 3: one past the top of the output
    cases.push_back({"CopyOffsetOnePastTheTop", assemblePP20(bits, {9, 10, 12, 13}, 5)});

    // Five literals promised for a three-byte output.
    bits.clear();
    putBits(bits, 0, 1);
    putBits(bits, 3, 2);
    putBits(bits, 1, 2); // 5 literals
    for (int i = 0; i < 5; ++i)
        putBits(bits, 'x', 8);
    cases.push_back({"LiteralRunLongerThanTheOutput", assemblePP20(bits, {9, 10, 12, 13}, 3)});

    // A match longer than the room left below the written bytes.
    bits.clear();
    putBits(bits, 0, 1);
    putBits(bits, 0, 2); // 1 literal
    putBits(bits, 'z', 8);
    putBits(bits, 3, 2); // length code 3
    putBits(bits, 0, 1); // 7-bit offset
    putBits(bits, 0, 7);
    putBits(bits, 6, 3); // length 5 + 6 = 11 > 3 left
    cases.push_back({"MatchLongerThanTheRoomLeft", assemblePP20(bits, {9, 10, 12, 13}, 4)});

    // Offset widths of 255 bits: the offset saturates and reaches nowhere.
    bits.clear();
    putBits(bits, 0, 1);
    putBits(bits, 0, 2);
    putBits(bits, 'q', 8);
    putBits(bits, 0, 2);
    for (int i = 0; i < 255; ++i)
        putBits(bits, 1, 1);
    cases.push_back({"HugeOffsetWidth", assemblePP20(bits, {255, 255, 255, 255}, 3)});

    // More bits to skip than the stream has.
    std::vector<std::uint8_t> skipping = valid;
    skipping.back() = 0xFF;
    skipping.erase(skipping.begin() + 8, skipping.end() - 4 - 16);
    cases.push_back({"SkipPastTheStream", skipping});

    // Magic and trailer with no stream at all.
    cases.push_back({"EmptyStream", {'P', 'P', '2', '0', 9, 10, 12, 13, 0, 0, 8, 0}});
    return cases;
}

class PP20Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PP20Hostile, EndsInDecompressionFailed) {
    const HostileCase& c = GetParam();
    EXPECT_FALSE(unpackPP20(c.file).has_value());
    ModuleFile file;
    try {
        file.openMemory("hostile.pp", c.file);
        FAIL() << "opened a damaged PP20 file";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), kDecompressionFailed);
    }
    EXPECT_FALSE(file.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Files, PP20Hostile, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PP20, MatchMayProduceTheFirstByte) {
    // Our packer ends every stream with literals, but a stream whose last
    // match fills the output down to its first byte is sound too.
    std::vector<std::uint8_t> bits;
    putBits(bits, 0, 1);
    putBits(bits, 1, 2); // 2 literals
    putBits(bits, 'a', 8);
    putBits(bits, 'b', 8);
    putBits(bits, 0, 2);
    putBits(bits, 1, 9); // 2 bytes from 2 above
    const auto unpacked = unpackPP20(assemblePP20(bits, {9, 10, 12, 13}, 4));
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), "baba");
}

TEST(PP20, EmptyContentOpensAndEndsAtOnce) {
    ModuleFile file;
    file.openMemory("empty.pp",
                    std::vector<std::uint8_t>{'P', 'P', '2', '0', 9, 10, 12, 13, 0, 0, 0, 0});
    EXPECT_EQ(file.size(), 0u);
    std::uint8_t byte = 0;
    EXPECT_THROW(file.read(std::span(&byte, 1)), SX_EOF);
}

} // namespace
} // namespace sx
