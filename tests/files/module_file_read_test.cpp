// Reading through ModuleFile: the same content read from disk, from memory,
// from our compressed wrapper and from a PP20 file must behave alike.

#include "file_test_support.h"
#include "files/lzo_wrapper.h"
#include "files/module_file.h"
#include "pp20_packer.h"

#include "app/errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace sx {
namespace {

enum class Source { Disk, Memory, WrappedDisk, WrappedMemory, PP20 };

std::string sourceName(Source source) {
    switch (source) {
    case Source::Disk:
        return "Disk";
    case Source::Memory:
        return "Memory";
    case Source::WrappedDisk:
        return "WrappedDisk";
    case Source::WrappedMemory:
        return "WrappedMemory";
    case Source::PP20:
        return "PP20";
    }
    return "?";
}

class ReadFromEverySource : public ::testing::TestWithParam<Source> {
protected:
    // Opens `content` the way the parameter says; packed sources must
    // really be packed (the content is padded with zeros to pack well, and
    // the padding lies after everything the tests read).
    void open(std::vector<std::uint8_t> content) {
        content.resize(content.size() + kPadding, 0);
        content_ = content;
        const std::string path = folder_.file("content.bin");
        switch (GetParam()) {
        case Source::Disk:
            test::writeWholeFile(path, content);
            file_.openRead(path);
            break;
        case Source::Memory:
            file_.openMemory("content.bin", content);
            break;
        case Source::WrappedDisk:
        case Source::WrappedMemory: {
            const auto wrapped = wrapCompress(content);
            ASSERT_TRUE(wrapped.has_value());
            if (GetParam() == Source::WrappedDisk) {
                test::writeWholeFile(path, *wrapped);
                file_.openRead(path);
            } else {
                file_.openMemory("content.bin", *wrapped);
            }
            break;
        }
        case Source::PP20:
            file_.openMemory("content.pp", test::packPP20(content));
            break;
        }
    }

    static constexpr std::size_t kPadding = 200;
    test::ScratchFolder folder_;
    ModuleFile file_;
    std::vector<std::uint8_t> content_;
};

TEST_P(ReadFromEverySource, NumbersInBothByteOrders) {
    open({0x12, 0x34, 0x56, 0x78, // big-endian u32
          0x12, 0x34, 0x56, 0x78, // little-endian u32
          0xFF, 0xFE, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x81, 0xBE, 0xEF});
    EXPECT_EQ(file_.readU32(), 0x12345678u);
    EXPECT_EQ(file_.readU32LE(), 0x78563412u);
    EXPECT_EQ(file_.readS16(), -2);
    EXPECT_EQ(file_.readS16(), -32768);
    EXPECT_EQ(file_.readS32(), -2);
    EXPECT_EQ(file_.readS8(), -127);
    file_.seek(0);
    EXPECT_EQ(file_.readU16(), 0x1234u);
    EXPECT_EQ(file_.readU8(), 0x56u);
    file_.seek(4);
    EXPECT_EQ(file_.readU16LE(), 0x3412u);
    EXPECT_EQ(file_.tell(), 6u);
    file_.seek(8);
    EXPECT_EQ(file_.readU16(), 0xFFFEu);
    file_.seek(17);
    EXPECT_EQ(file_.readU16(), 0xBEEFu);
}

TEST_P(ReadFromEverySource, RecordsFollowTheirDescriptor) {
    open({0x12, 0x34, 0xFF, 0xFE, 0x01, 0x80, 0xFF, 0xFF, 0xAA, 0x80, 0x00, 0x00, 0x01, 0x7F});
    // Two u16, three u8 and one s8: 8 bytes.
    const FieldRecord record = file_.readRecord(FieldDescriptor("WWBBBC"));
    EXPECT_EQ(file_.tell(), 8u);
    EXPECT_EQ(record.values(), (std::vector<std::int64_t>{0x1234, 0xFFFE, 1, 0x80, 0xFF, -1}));
    // Letters that are not field types read nothing and take no value.
    const FieldRecord signedLong = file_.readRecord(FieldDescriptor("x-Lz"));
    EXPECT_EQ(signedLong.values(),
              (std::vector<std::int64_t>{static_cast<std::int32_t>(0xAA800000u)}));
    EXPECT_EQ(file_.tell(), 12u);
    EXPECT_EQ(file_.readRecord(FieldDescriptor("S")).values(), (std::vector<std::int64_t>{383}));
}

TEST_P(ReadFromEverySource, TellSizeRemainingAndSeeks) {
    open(test::noiseBytes(1000, 4));
    const std::uint64_t total = 1000 + kPadding;
    EXPECT_EQ(file_.size(), total);
    std::vector<std::uint8_t> chunk(300);
    file_.readExact(chunk);
    EXPECT_EQ(file_.tell(), 300u);
    EXPECT_EQ(file_.remaining(), total - 300);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), content_.begin()));
    file_.seekRelative(-100);
    EXPECT_EQ(file_.readU8(), content_[200]);
    file_.seekRelative(50);
    EXPECT_EQ(file_.readU8(), content_[251]);
    EXPECT_THROW(file_.seekRelative(-1000), SX_Error_File);
    file_.seekEnd();
    EXPECT_EQ(file_.tell(), total);
    EXPECT_EQ(file_.remaining(), 0u);
}

TEST_P(ReadFromEverySource, EndOfFile) {
    open({});
    const std::uint64_t total = kPadding;
    file_.seek(total - 3);
    // A read that finds some bytes returns what is there; the next finds
    // none and ends the file.
    std::vector<std::uint8_t> buffer(10, 0xEE);
    EXPECT_EQ(file_.read(buffer), 3u);
    EXPECT_THROW(file_.read(buffer), SX_EOF);
    // Fixed-size reads that cannot be completed end the file.
    file_.seek(total - 3);
    EXPECT_THROW(file_.readU32(), SX_EOF);
    file_.seek(total - 1);
    EXPECT_THROW(file_.readRecord(FieldDescriptor("WW")), SX_EOF);
    // Past the end.
    file_.seek(total + 100);
    EXPECT_EQ(file_.remaining(), 0u);
    EXPECT_THROW(file_.readU8(), SX_EOF);
}

TEST_P(ReadFromEverySource, U32ArraysAreCheckedAgainstTheBytesLeft) {
    open({0, 0, 0, 1, 0, 0, 0, 2});
    file_.seek(kPadding); // 8 bytes before the end
    const std::uint64_t left = file_.remaining();
    ASSERT_EQ(left, 8u);
    // A count from a lying file is refused before anything is allocated.
    EXPECT_THROW(file_.readU32Array(std::size_t{1} << 60), SX_EOF);
    EXPECT_THROW(file_.readU32Array(3), SX_EOF);
    file_.seek(0);
    EXPECT_EQ(file_.readU32Array(2), (std::vector<std::uint32_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Sources, ReadFromEverySource,
                         ::testing::Values(Source::Disk, Source::Memory, Source::WrappedDisk,
                                           Source::WrappedMemory, Source::PP20),
                         [](const auto& info) { return sourceName(info.param); });

TEST(ModuleFileRead, LargeFileInIrregularPiecesAcrossTheReadAhead) {
    // Reads of every size, forwards and backwards, over several windows of
    // read-ahead give exactly the file's bytes.
    test::ScratchFolder folder;
    const std::string path = folder.file("big.bin");
    const auto content = test::noiseBytes(700'000, 8);
    test::writeWholeFile(path, content);
    ModuleFile file;
    file.openRead(path);
    std::mt19937 random(11);
    for (int step = 0; step < 400; ++step) {
        const std::uint64_t at = random() % content.size();
        const std::size_t sizes[] = {1, 2, 4, 3, 4095, 65536, 65537, 200'000};
        const std::size_t n = std::min<std::size_t>(sizes[random() % 8], content.size() - at);
        file.seek(at);
        if (n == 4 && step % 2 == 0) {
            const std::uint32_t expected = (std::uint32_t{content[at]} << 24) |
                                           (std::uint32_t{content[at + 1]} << 16) |
                                           (std::uint32_t{content[at + 2]} << 8) | content[at + 3];
            ASSERT_EQ(file.readU32(), expected) << "at " << at;
            continue;
        }
        std::vector<std::uint8_t> piece(n);
        file.readExact(piece);
        ASSERT_TRUE(std::equal(piece.begin(), piece.end(), content.begin() + at))
            << "at " << at << " size " << n;
        ASSERT_EQ(file.tell(), at + n);
    }
}

TEST(ModuleFileRead, FalseWrapperMagicIsAPlainFile) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"first four bytes only", "Sono"},
        {"continues differently", "SonorixCmpX and some more plain bytes here"},
        {"wrong version", "SonorixCmpr1\x10\0\0\0\x10\0\0\0xxxxxxxxxxxxxxxx"},
        {"PP2 without the 0", "PP21\x09\x0a\x0c\x0d\0\0\0\0\0\0\x01\0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        ModuleFile file;
        file.openMemory("plain", bytes);
        EXPECT_EQ(file.size(), bytes.size());
        std::vector<std::uint8_t> read(bytes.size());
        file.readExact(read);
        EXPECT_EQ(read, bytes);
    }
}

TEST(ModuleFileRead, OpenFailuresNameTheFile) {
    test::ScratchFolder folder;
    const std::string missing = folder.file("missing.srx");
    ModuleFile file;
    try {
        file.openRead(missing);
        FAIL() << "opened a missing file";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Can't open file \"" + missing + "\".");
    }
    EXPECT_FALSE(file.isOpen());
    // Only regular files are read; the rest is refused at once, even a FIFO
    // that no one writes to (opening it plainly would wait for ever).
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& other : {folder.path().string(), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(other);
        try {
            file.openRead(other);
            FAIL() << "opened";
        } catch (const SX_Error_File& error) {
            EXPECT_EQ(error.text(), "Can't open file \"" + other + "\".");
        }
        EXPECT_FALSE(file.isOpen());
    }
}

} // namespace
} // namespace sx
