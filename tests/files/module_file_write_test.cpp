// Writing through ModuleFile: byte orders and records, the compressed
// wrapper, seeks while writing, the overwrite question, and saves that fail
// without harming the file they were meant to replace.

#include "file_test_support.h"
#include "files/file_limits.h"
#include "files/file_messages.h"
#include "files/file_settings.h"
#include "files/lzo_wrapper.h"
#include "files/module_file.h"
#include "platform/unfinished_files.h"
#include "recording_sink.h"

#include "app/errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace sx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::uint32_t littleEndian32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

// Only the expected files are left in the folder: no temporary files.
void expectOnlyEntries(const test::ScratchFolder& folder, std::vector<std::string> names) {
    auto entries = folder.entries();
    std::sort(entries.begin(), entries.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entries, names);
}

// The expected bytes show that writeU16 and writeU32 put the most significant byte first, the LE
// variants put it last, and writeText writes the characters with no length or terminator, as 'A'
// 'B' shows.
TEST(ModuleFileWrite, NumbersTextAndRecordsInTheirByteOrder) {
    test::ScratchFolder folder;
    const std::string path = folder.file("numbers.bin");
    ModuleFile file;
    file.openWrite(path);
    file.writeU8(0x12);
    file.writeU16(0x1234);
    file.writeU32(0x12345678);
    file.writeU16LE(0x1234);
    file.writeU32LE(0x12345678);
    file.writeText("AB");
    // Traced against the expected bytes, B and C each write one byte (0xFE and -2 give FE), S and
    // W write two (FF FE and BE EF), and L and U write four (FF FF FF FE and CA FE F0 0D), all
    // big-endian, while '-' writes nothing.
    file.writeRecord(FieldDescriptor("BC-SWLU"),
                     FieldRecord({0xFE, -2, -2, 0xBEEF, -2, 0xCAFEF00D}));
    file.close();
    EXPECT_EQ(test::readWholeFile(path),
              (Bytes{0x12, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x34, 0x12, 0x78,
                     0x56, 0x34, 0x12, 'A',  'B',  0xFE, 0xFE, 0xFF, 0xFE, 0xBE,
                     0xEF, 0xFF, 0xFF, 0xFF, 0xFE, 0xCA, 0xFE, 0xF0, 0x0D}));
    // Fourteen is 1+1+2+2+4+4, the byte counts traced above, and '-' counts as no field, which
    // leaves six.
    EXPECT_EQ(FieldDescriptor("BC-SWLU").fileSize(), 14u);
    EXPECT_EQ(FieldDescriptor("BC-SWLU").fieldCount(), 6u);
}

// Compression is requested, yet ten bytes of text come out exactly as written, with no wrapper
// header in front.
TEST(ModuleFileWrite, TenBytesStayUncompressed) {
    test::ScratchFolder folder;
    const std::string path = folder.file("small.srx");
    ModuleFile file;
    file.openWrite(path, {.compress = true});
    file.writeText("0123456789");
    file.close();
    EXPECT_EQ(test::readWholeFile(path), bytesOf("0123456789"));
}

// One hundred kilobytes of zeros must shrink below 2000 bytes inside a wrapper, then read back
// whole through the same object.
TEST(ModuleFileWrite, HundredKilobytesOfZerosAreWrapped) {
    test::ScratchFolder folder;
    const std::string path = folder.file("zeros.srx");
    const Bytes zeros(100 * 1024, 0);
    ModuleFile file;
    file.openWrite(path, {.compress = true});
    file.write(zeros);
    file.close();

    const Bytes written = test::readWholeFile(path);
    // The assertion stops the test before the header fields below are indexed on a file that is
    // too short.
    ASSERT_GT(written.size(), kWrapperHeaderSize);
    EXPECT_LT(written.size(), 2000u);
    // The header is 12 bytes of fixed text, then the unpacked length at offset 12 and the packed
    // length at offset 16, both little-endian, and the packed length equals the file size minus
    // the header.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 12), "SonorixCmpr0");
    EXPECT_EQ(littleEndian32(written, 12), zeros.size());
    EXPECT_EQ(littleEndian32(written, 16), written.size() - kWrapperHeaderSize);

    // openRead unwraps the file, so size() reports the unpacked 102400 bytes and the read position
    // counts unpacked bytes, as tell() after 1234 shows.
    file.openRead(path);
    EXPECT_EQ(file.size(), zeros.size());
    Bytes part(1234);
    file.readExact(part);
    EXPECT_EQ(file.tell(), 1234u);
    Bytes rest(zeros.size() - part.size());
    file.readExact(rest);
    EXPECT_EQ(part, Bytes(1234, 0));
    EXPECT_EQ(rest, Bytes(rest.size(), 0));
    // Reading one byte past the unpacked end throws SX_EOF.
    EXPECT_THROW(file.readU8(), SX_EOF);
}

// The bool parameter only sets the compress option, so every TEST_P below runs once compressed and
// once plain.
class WriteEitherWay : public ::testing::TestWithParam<bool> {
protected:
    OpenForWriting how() const { return {.compress = GetParam()}; }
    test::ScratchFolder folder_;
};

TEST_P(WriteEitherWay, SeekBeyondTheEndThenWriteLeavesZerosInTheGap) {
    const std::string path = folder_.file("gap.bin");
    ModuleFile file;
    file.openWrite(path, how());
    file.writeText("head");
    // The position moves from 4 to 5000 past the end; the write there grows the file to 5004, and
    // bytes 4 to 4999 must read as zeros.
    file.seek(5000);
    file.writeText("tail");
    EXPECT_EQ(file.size(), 5004u);
    EXPECT_EQ(file.tell(), 5004u);
    file.close();

    Bytes expected = bytesOf("head");
    expected.resize(5000, 0);
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    ModuleFile reader;
    reader.openRead(path);
    Bytes read(5004);
    reader.readExact(read);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST_P(WriteEitherWay, RewritesAfterSeeksLandWhereTheyWereAimed) {
    // Large pieces and small ones, patched back in place: the file equals
    // the same edits made on a plain byte vector.
    const std::string path = folder_.file("patched.bin");
    // A fixed seed makes the sizes, contents and offsets the same on every run.
    std::mt19937 random(21);
    Bytes model;
    ModuleFile file;
    file.openWrite(path, how());
    for (int step = 0; step < 300; ++step) {
        const std::size_t sizes[] = {1, 2, 4, 100, 5000, 300'000};
        const Bytes piece = test::patternedBytes(sizes[random() % 6], random());
        std::uint64_t at = model.size();
        // Every third step, once data exists, jumps to an offset inside the written data, so the
        // piece may both overwrite and extend; the other steps append after seekEnd().
        if (step % 3 == 0 && !model.empty()) {
            at = random() % model.size();
            file.seek(at);
        } else {
            file.seekEnd();
        }
        file.write(piece);
        // The model grows only when the piece reaches past its end; for example, at 8 with a
        // 4-byte piece on a 10-byte model it grows to 12, and then bytes 8 to 11 are replaced.
        if (model.size() < at + piece.size()) model.resize(at + piece.size());
        std::copy(piece.begin(), piece.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
        // Checking the size after each step stops the test at the first write that went astray.
        ASSERT_EQ(file.size(), model.size());
    }
    file.close();
    ModuleFile reader;
    reader.openRead(path);
    Bytes read(model.size());
    reader.readExact(read);
    EXPECT_TRUE(read == model);
}

TEST_P(WriteEitherWay, OverwriteQuestion) {
    const std::string path = folder_.file("song.srx");
    // warn is the global setting, skipCheck the caller's option, answer what the recording sink
    // replies, and asked and replaced the expected outcomes.
    struct Case {
        const char* name;
        bool warn;
        bool skipCheck;
        MessageResult answer;
        bool asked;
        bool replaced;
    };
    const Case cases[] = {
        {"cancel keeps the file", true, false, MessageResult::Cancel, true, false},
        {"ok replaces it", true, false, MessageResult::Ok, true, true},
        {"warning off replaces without asking", false, false, MessageResult::Cancel, false, true},
        {"caller skips the check", true, true, MessageResult::Cancel, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the old contents, so a replacement in one case does not
        // carry into the next.
        test::writeWholeFile(path, bytesOf("old song"));
        test::SinkScope scope;
        scope.sink.answer = c.answer;
        setWarnBeforeOverwriting(c.warn);
        ModuleFile file;
        OpenForWriting options = how();
        options.skipOverwriteCheck = c.skipCheck;
        // A Cancel answer reaches the test as SX_Error_Cancel from openWrite, and the object must
        // be left closed.
        try {
            file.openWrite(path, options);
            file.writeText("new song");
            file.close();
            EXPECT_TRUE(c.replaced);
        } catch (const SX_Error_Cancel&) {
            EXPECT_FALSE(c.replaced);
            EXPECT_FALSE(file.isOpen());
        }
        // The global setting is put back to true before anything can fail, so later cases and
        // tests start from it.
        setWarnBeforeOverwriting(true);
        EXPECT_EQ(test::readWholeFile(path), bytesOf(c.replaced ? "new song" : "old song"));
        // This is an ASSERT so that shown[0] below is never read when no question was shown.
        ASSERT_EQ(scope.sink.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const Message& question = scope.sink.shown[0];
            EXPECT_EQ(question.text, "File \"" + path +
                                         "\" already exists.\nPress OK to overwrite it\nor "
                                         "Cancel to cancel the operation.");
            EXPECT_EQ(question.title, "Sonorix Message");
            EXPECT_EQ(question.buttons, MessageButtons::OkCancel);
        }
        // Whichever answer was given, no temporary file may be left beside the song.
        expectOnlyEntries(folder_, {"song.srx"});
    }
}

// The path does not exist yet, so no message is shown; close() with nothing written still creates
// the file.
TEST_P(WriteEitherWay, NewFileIsNotAskedAbout) {
    test::SinkScope scope;
    ModuleFile file;
    file.openWrite(folder_.file("new.srx"), how());
    file.close();
    EXPECT_TRUE(scope.sink.shown.empty());
    EXPECT_TRUE(fs::exists(folder_.file("new.srx")));
}

// Lowers the largest file this process may write, so that writing fails
// part-way as on a full disk. The signal such a write raises is left as it
// is: the file layer must turn the limit into a write error itself.
class FileSizeLimit {
public:
    // Only the soft limit rlim_cur is lowered; the hard limit stays as it was in previous_.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The saved limit is restored, so tests after this one can write files of any size again.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
};

TEST_P(WriteEitherWay, FailedSaveKeepsTheOldFile) {
    const std::string path = folder_.file("precious.srx");
    test::writeWholeFile(path, bytesOf("the only copy of a week's work"));
    // One million bytes of noise go out in 10,000-byte pieces under a 100,000-byte limit. Noise
    // does not shrink, so the compressed save passes the limit too, whether during a write or at
    // close.
    const Bytes noise = test::noiseBytes(1'000'000, 5); // does not compress
    std::string message;
    {
        // The limit is scoped to this block, so the old file can be read back afterwards.
        FileSizeLimit limit(100'000);
        ModuleFile file;
        try {
            file.openWrite(path, {.compress = GetParam(), .skipOverwriteCheck = true});
            for (std::size_t at = 0; at < noise.size(); at += 10'000) {
                file.write(std::span(noise).subspan(at, 10'000));
            }
            file.close();
        } catch (const SX_Error_File& error) {
            message = error.text();
            // If this second close threw, the exception would escape the handler and fail the
            // test.
            file.close(); // as callers do after an error: discards quietly
        }
    }
    // The error names the destination path, not the temporary file that actually hit the limit.
    EXPECT_EQ(message, "Write error accessing file \"" + path + "\".");
    EXPECT_EQ(test::readWholeFile(path), bytesOf("the only copy of a week's work"));
    expectOnlyEntries(folder_, {"precious.srx"});
}

// Destroying a ModuleFile that was never closed must keep the old file and create no new one, for
// both existing and new destinations.
TEST_P(WriteEitherWay, UnclosedSaveIsDiscarded) {
    const std::string path = folder_.file("kept.srx");
    test::writeWholeFile(path, bytesOf("old"));
    {
        ModuleFile file;
        file.openWrite(path, {.compress = GetParam(), .skipOverwriteCheck = true});
        file.writeText("half a new file");
        // An exception would leave here without close().
    }
    EXPECT_EQ(test::readWholeFile(path), bytesOf("old"));
    {
        ModuleFile file;
        // how() leaves the overwrite check on, but never.srx does not exist, so no question is
        // shown.
        file.openWrite(folder_.file("never.srx"), how());
        file.writeText("abandoned");
    }
    expectOnlyEntries(folder_, {"kept.srx"});
}

// removeUnfinishedFiles deletes the save in progress, so the later close() fails while the old
// file stays. A stale file that matches the temporary naming is neither deleted nor reused by the
// next save.
TEST_P(WriteEitherWay, AStopRemovesTheUnfinishedFileAndStaleOnesAreNeverUsed) {
    const std::string path = folder_.file("kept.srx");
    test::writeWholeFile(path, bytesOf("old"));
    // What a save killed outright leaves: never written into, never read.
    const std::string stale = folder_.file(".kept.srx.sxsave-stale000");
    test::writeWholeFile(stale, bytesOf("stale"));
    {
        ModuleFile file;
        file.openWrite(path, {.compress = GetParam(), .skipOverwriteCheck = true});
        file.writeText("half a new file");
        // What a signal handler does before the process ends.
        platform::removeUnfinishedFiles();
        // close() throws SX_Error_File because the unfinished file it would have put in place is
        // gone.
        EXPECT_THROW(file.close(), SX_Error_File);
    }
    EXPECT_EQ(test::readWholeFile(path), bytesOf("old"));
    expectOnlyEntries(folder_, {"kept.srx", ".kept.srx.sxsave-stale000"});

    ModuleFile file;
    file.openWrite(path, {.compress = GetParam(), .skipOverwriteCheck = true});
    file.writeText("new");
    file.close();
    EXPECT_EQ(test::readWholeFile(path), bytesOf("new"));
    // The stale file's contents are unchanged after a full save beside it.
    EXPECT_EQ(test::readWholeFile(stale), bytesOf("stale"));
}

// Saving through a symbolic link replaces the target's contents, keeps the link a link, and keeps
// the target's rw-r----- mode.
TEST_P(WriteEitherWay, ReplacementKeepsModeAndFollowsSymbolicLinks) {
    const std::string real = folder_.file("real.srx");
    const std::string link = folder_.file("link.srx");
    test::writeWholeFile(real, bytesOf("old"));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);
    ModuleFile file;
    file.openWrite(link, {.compress = GetParam(), .skipOverwriteCheck = true});
    file.writeText("new");
    file.close();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readWholeFile(real), bytesOf("new"));
    // Masking with perms::all drops any bits outside the permission bits before comparing.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    expectOnlyEntries(folder_, {"link.srx", "real.srx"});
}

// The first path is inside a folder that does not exist; the second is the scratch folder itself,
// a directory. Both must fail with the same message and leave the object closed.
TEST_P(WriteEitherWay, FilesThatCannotBeCreated) {
    for (const std::string& path :
         {folder_.file("no-such-folder/song.srx"), folder_.path().string()}) {
        SCOPED_TRACE(path);
        ModuleFile file;
        try {
            file.openWrite(path, {.compress = GetParam(), .skipOverwriteCheck = true});
            FAIL() << "created " << path;
        } catch (const SX_Error_File& error) {
            EXPECT_EQ(error.text(), "Can't open file \"" + path + "\".");
        }
        EXPECT_FALSE(file.isOpen());
    }
}

// The name generator turns the parameter into the suffixes Compressed and Plain.
INSTANTIATE_TEST_SUITE_P(Compression, WriteEitherWay, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compressed" : "Plain"; });

// After the seek, one byte more gives an unpacked size of kMaxUnpackedSize + 1. The compressed
// save refuses it at that write and keeps refusing later writes, close() then discards quietly,
// and the old file stays.
TEST(ModuleFileWrite, CompressedSaveBeyondTheBoundAsksToSaveWithoutCompression) {
    test::ScratchFolder folder;
    const std::string path = folder.file("huge.srx");
    test::writeWholeFile(path, bytesOf("old"));
    ModuleFile file;
    file.openWrite(path, {.compress = true, .skipOverwriteCheck = true});
    file.writeText("start");
    file.seek(kMaxUnpackedSize);
    try {
        file.writeU8(1);
        FAIL() << "a compressed file beyond the bound was accepted";
    } catch (const SX_Error_File& error) {
        EXPECT_EQ(error.text(), "Can't allocate memory for compression.\nTry saving without it.");
    }
    EXPECT_THROW(file.writeU8(1), SX_Error_File); // the save stays failed
    EXPECT_NO_THROW(file.close());
    EXPECT_EQ(test::readWholeFile(path), bytesOf("old"));
    expectOnlyEntries(folder, {"huge.srx"});
}

// A file opened for writing refuses reads, one opened for reading refuses writes, and the refused
// write leaves the single byte 1 on disk.
TEST(ModuleFileWrite, ReadingAndWritingTheWrongWayAreErrors) {
    test::ScratchFolder folder;
    const std::string path = folder.file("f.bin");
    ModuleFile file;
    file.openWrite(path);
    EXPECT_THROW(file.readU8(), SX_Error_File);
    file.writeU8(1);
    file.close();
    file.openRead(path);
    EXPECT_THROW(file.writeU8(2), SX_Error_File);
    file.close();
    EXPECT_EQ(test::readWholeFile(path), Bytes{1});
}

// Every call to the hook is recorded here; the test clears it first because the vector outlives
// tests.
std::vector<bool> busyCalls;
void recordBusy(bool busy) {
    busyCalls.push_back(busy);
}

// The hook gets true when the first file opens and false only when none is left open, and
// openMemory counts as open. Closing first leaves second open, so only true has been recorded;
// leaving the block destroys second, which adds false.
TEST(ModuleFileWrite, BusyHookSpansTheOpenFiles) {
    test::ScratchFolder folder;
    busyCalls.clear();
    setFileBusyHook(&recordBusy);
    {
        ModuleFile first;
        ModuleFile second;
        first.openWrite(folder.file("a"));
        second.openMemory("b", Bytes{1, 2, 3});
        first.close();
        EXPECT_EQ(busyCalls, std::vector<bool>{true});
    }
    // The hook is removed before the check, so the false recorded came from the destructor inside
    // the block.
    setFileBusyHook(nullptr);
    EXPECT_EQ(busyCalls, (std::vector<bool>{true, false}));
}

// Wrapped files whose header or data lie.
struct LyingWrapper {
    const char* name;
    Bytes file;
};

// This is the inverse of littleEndian32: the lowest byte of value goes to at, the highest to at+3.
void putLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Every case starts from one valid wrapping of 50,000 patterned bytes and changes either the
// header lengths or the packed data, so the failure comes from that single change.
std::vector<LyingWrapper> lyingWrappers() {
    const Bytes content = test::patternedBytes(50'000, 13);
    // wrapCompress's result is dereferenced without a check, so the wrapping must succeed for this
    // content.
    const Bytes valid = *wrapCompress(content);
    // The valid packed length is read back from the header, so the cases below can set it exactly,
    // one more or half.
    const std::uint32_t packed = littleEndian32(valid, 16);
    std::vector<LyingWrapper> cases;
    const auto withLengths = [&](const char* name, std::uint32_t unpackedLength,
                                 std::uint32_t packedLength) {
        Bytes file = valid;
        putLittleEndian32(file, 12, unpackedLength);
        putLittleEndian32(file, 16, packedLength);
        cases.push_back({name, file});
    };
    withLengths("UnpackedLengthFourGigabytes", 0xFFFFFFFF, packed);
    withLengths("UnpackedLengthBeyondWhatThePackedDataCanHold", packed * 256 + 1, packed);
    // The true unpacked length is 50,000, so being one off in either direction must fail too.
    withLengths("UnpackedLengthOneTooLong", 50'001, packed);
    withLengths("UnpackedLengthOneTooShort", 49'999, packed);
    // This claims one packed byte more than the file holds.
    withLengths("PackedLengthBeyondTheFile", 50'000, packed + 1);
    withLengths("PackedLengthZero", 50'000, 0);
    withLengths("PackedLengthShort", 50'000, packed / 2);

    Bytes corrupted = valid;
    // Every 97th byte from ten bytes past the header is XORed with 0x5A; the header stays valid.
    for (std::size_t at = kWrapperHeaderSize + 10; at < corrupted.size(); at += 97)
        corrupted[at] ^= 0x5A;
    cases.push_back({"CorruptedPackedData", corrupted});

    // Fifteen bytes stop inside the unpacked-length field that starts at offset 12.
    cases.push_back({"HeaderCutShort", Bytes(valid.begin(), valid.begin() + 15)});
    // Only the last packed byte is dropped.
    cases.push_back({"DataCutShort", Bytes(valid.begin(), valid.end() - 1)});
    return cases;
}

class WrapperLies : public ::testing::TestWithParam<LyingWrapper> {};

// Each lying file is opened both from disk and from memory. Both must throw "Decompression
// failed!" from the open itself and leave the object closed.
TEST_P(WrapperLies, EndInDecompressionFailed) {
    test::ScratchFolder folder;
    const std::string path = folder.file("lying.srx");
    test::writeWholeFile(path, GetParam().file);
    for (const bool fromDisk : {true, false}) {
        ModuleFile file;
        try {
            if (fromDisk) {
                file.openRead(path);
            } else {
                file.openMemory("lying.srx", GetParam().file);
            }
            FAIL() << "opened a lying wrapper";
        } catch (const SX_Error_File& error) {
            EXPECT_EQ(error.text(), "Decompression failed!");
        }
        EXPECT_FALSE(file.isOpen());
    }
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Files, WrapperLies, ::testing::ValuesIn(lyingWrappers()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sx
